// Screen switching over the screen table: which screen's Exit and which
// Reload each switch calls, the GPS-sensitivity stand-in for the live screen,
// and the refusal of ids that name no screen.
#include <gtest/gtest.h>

#include <string>

#include "gui_apps.h"
#include "gui_ipc.h"
#include "kdscreen_test_util.h"

using kdscreen_test::GuiBoard;

namespace {

// Drives the table of screens through its switch calls and judges each call by the text the
// screens print. Log captures standard output around a single step, and Has looks for a fragment
// in the result. The order of calls within a test matters, because the screen one call leaves
// active is the one whose Exit the next call prints. SetUp clears the IPC copies before it
// initialises the screens.
class KdscreenSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        GuiIpcClearCopies();
        GuiAppInit();
    }
    void TearDown() override
    {
        // This also runs after a failed assertion in SetUp, and then the screens were never
        // initialised and must not be destroyed.
        if (gui.ok) GuiAppDestroy();
    }
    // What the screens logged while `step` ran.
    template <typename F>
    std::string Log(F step)
    {
        // Only one capture of standard output can be open at a time, so a step must not start its
        // own.
        testing::internal::CaptureStdout();
        step();
        return testing::internal::GetCapturedStdout();
    }
    static bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

    GuiBoard gui;
};

TEST_F(KdscreenSwitch, TheFirstSwitchExitsNothingAndASwitchToTheSameScreenExitsAndReloadsIt)
{
    std::string first = Log([] { SetAppID(1); });
    EXPECT_TRUE(Has(first, "Active App ID Changed. -1 -> 1\n"));
    EXPECT_TRUE(Has(first, "[Recording App] Start. menuOn:0"));
    // The fragment leaves out the screen's name, so an exit line from any screen tagged "... App]"
    // would fail this.
    EXPECT_FALSE(Has(first, "App] Exit\n"));

    std::string again = Log([] { SetAppID(1); });
    size_t exit = again.find("[Recording App] Exit\n");
    size_t reload = again.find("[Recording App] Start. menuOn:0");
    ASSERT_NE(exit, std::string::npos);
    ASSERT_NE(reload, std::string::npos);
    // Both offsets lie in the same captured text, so the smaller one was printed first.
    EXPECT_LT(exit, reload);

    std::string other = Log([] { SetAppID(6); });
    EXPECT_TRUE(Has(other, "[Recording App] Exit\n"));
    EXPECT_TRUE(Has(other, "[Setting App] Setting App ------> Enter Setting Request.\n"));
    EXPECT_EQ(GetAppID(), 6);
}

TEST_F(KdscreenSwitch, OnlyTheNotificationLiveAndIntegrityScreensTakeTheLoadType)
{
    // The rows run in order without a reset: the second switches from screen 0 to 0, the third
    // from 0 to 1. The Exit lines this adds do no harm, since only the expected fragment is looked
    // for.
    struct Case {
        const char* name;
        void (*call)();
        const char* expected;
    } cases[] = {
        {"notice with its parameter", [] { SetAppIDParam(0, 8, 3); }, "[Notification App] Reload(type:8, param:3)\n"},
        {"notice without one", [] { SetAppID(0, 5); }, "[Notification App] Reload(type:5, param:0)\n"},
        {"live screen", [] { SetAppID(1, 1); }, "[Recording App] Start. menuOn:1"},
        {"integrity report", [] { SetAppID(9, 2); }, "[KS Integrity App] Reload. type:2\n"},
        {"play list ignores both", [] { SetAppIDParam(4, 8, 0); }, "[PlaylistApp] Reload\n"},
        {"settings ignore the load type", [] { SetAppID(6, 3); },
         "[Setting App] Setting App ------> Enter Setting Request.\n"},
        {"sleep start of the live screen", [] { SetAppIDSleep(1); }, "[Recording App] SetSleepMode(1)\n"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Has(Log(c.call), c.expected)) << c.name;
}

TEST_F(KdscreenSwitch, WhileTheGpsServiceFlagIsSetTheReceptionPageStandsInForTheLiveScreen)
{
    // Set once for all four calls. From the second call on, the page being left is already 10, and
    // it must still print its Reload.
    GetBlackBoxAppInfo()->gpsSenseShow = 1;
    struct Case {
        const char* name;
        void (*call)();
    } cases[] = {{"SetAppID(1)", [] { SetAppID(1); }},
                 {"SetAppID(1, 1)", [] { SetAppID(1, 1); }},
                 {"SetAppIDParam(1, a, b)", [] { SetAppIDParam(1, 2, 3); }},
                 {"SetAppIDSleep(1)", [] { SetAppIDSleep(1); }}};
    for (const auto& c : cases) {
        std::string log = Log(c.call);
        EXPECT_TRUE(Has(log, "[GPSSense App] Reload\n")) << c.name;
        EXPECT_FALSE(Has(log, "[Recording App] Start.")) << c.name;
        EXPECT_FALSE(Has(log, "SetSleepMode")) << c.name;
        EXPECT_EQ(GetAppID(), 10) << c.name;
    }
}

TEST_F(KdscreenSwitch, AnIdThatNamesNoScreenIsRefusedAndChangesNothing)
{
    // Gives the refused calls a known screen to leave alone; a wrong exit would show up as the
    // play list's line.
    SetAppID(4);
    // -1 is what the first switch logs as the previous id, yet it is no valid target.
    for (int id : {11, 13, -1, 99}) {
        std::string log = Log([id] { SetAppID(id); });
        EXPECT_TRUE(Has(log, "no screen with id " + std::to_string(id) + ". Refused")) << id;
        EXPECT_FALSE(Has(log, "[PlaylistApp] Exit")) << id;
        EXPECT_EQ(GetAppID(), 4);
        EXPECT_EQ(SetAppIDParam(id, 1, 1), 0);
        EXPECT_EQ(SetAppIDSleep(id), 0);
    }
}

}  // namespace
