// The unit on a fresh simulated board: the real kdmain, kdcapture and avimend
// as processes, kdscreen's threads in this process with their real timers
// (the board's kdscreen program only stands by). The unit starts, the live
// view shows recording with the current time, a knock shows the event, the
// ignition off shows parking. Each state's screenshot, taken by kdscreen's
// screenshot writer, is kept under the build's test-artifacts folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board.h"
#include "gui.h"
#include "gui_apps.h"
#include "gui_dev.h"
#include "gui_ipc.h"
#include "guiapi.h"
#include "harness.h"
#include "hw_sim.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "kdscreen_test_util.h"
#include "media_sim.h"
#include "recording.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "test_main.h"
#include "timer_service.h"

namespace {

using kdscreen_test::MarkAt;
using Clock = std::chrono::steady_clock;

class LiveOnTheUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        std::string error;
        ASSERT_TRUE(kdscreen_test::LayMarkedPictures(board.Root(), &error)) << error;
        for (const char* name : {"kdmain", "kdcapture", "avimend"})
            if (!board.HasProgram(name)) GTEST_SKIP() << "SKIPPED LOUDLY: " << name << " is not built";
        // Short recordings of a small picture, and no setup question.
        SettingSetDebeg(0, "KP4410", "test");
        SaveSettingValue(240, 10);
        SaveSettingValue(243, 2);
        SaveSettingValue(211, 2);
        ASSERT_EQ(SettingSave(1), 1);
        // kdmain starts the board's kdscreen: here it only stands by.
        std::filesystem::copy_file(KDSCREEN_STANDIN_KDREPLAY, board.Path("/mnt/blackbox/bin/kdscreen"),
                                   std::filesystem::copy_options::overwrite_existing);
        mkdir(board.Path("/mnt/mmc/SCREENSHOT").c_str(), 0755);
        artifacts = std::string(KDSCREEN_ARTIFACTS) + "/live_scenario";
        std::filesystem::create_directories(artifacts);

        setenv("SDL_VIDEODRIVER", "dummy", 1);
        GuiDebugInit();
        ASSERT_EQ(SDLInit(), 1);
        sdl = true;
        ASSERT_EQ(IPCMessageInit(0, "KdScreen"), 1);
        SettingBackupLoad();
        screens = std::make_unique<kdscreen_test::ScreenThreads>();
        ASSERT_TRUE(screens->Start(0));

        ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc 4294967296"));
        kdmain = std::make_unique<kdtest::Program>(board, "kdmain", std::vector<std::string>{},
                                                   std::vector<std::string>{"BB_DEBUG_APP=1"});
        ASSERT_TRUE(kdmain->Start()) << kdmain->Error();
    }
    void TearDown() override
    {
        if (kdmain) kdmain->Stop(15000);
        screens.reset();
        if (sdl) SDLDestroy();
    }
    static bool Eventually(int timeoutMs, const std::function<bool()>& ok) { return kdtest::WaitUntil(ok, timeoutMs); }
    int Mark(int x, int y) { return MarkAt(GuiGetOriginSurface(), x, y); }
    // The live screen is up with its status area: what the unit runs is read
    // off the screen, which the receive thread keeps drawing meanwhile.
    bool LiveShown() { return GetAppID() == GUI_APP_RECORDING && Mark(241, 364) == 59; }
    bool ParkingShown() { return GetAppID() == GUI_APP_RECORDING && Mark(0, 0) >= 1032 && Mark(0, 0) <= 1041; }
    // The time the status area shows, as "HHMM".
    std::string ShownTime()
    {
        std::string text;
        for (int x : {286, 306, 339, 359}) {
            int m = Mark(x, 428) - 19;
            if (m < 0 || m > 9) return "";
            text += static_cast<char>('0' + m);
        }
        return text;
    }
    static std::string TimeNow()
    {
        time_t now = BoardWallTime();
        struct tm t;
        gmtime_r(&now, &t);
        char text[32];
        snprintf(text, sizeof(text), "%02d%02d", t.tm_hour, t.tm_min);
        return text;
    }
    // kdscreen's own screenshot of the state, kept under a name of its own:
    // the screen over the camera's picture, as the display shows them.
    void Keep(const std::string& state)
    {
        std::string folder = board.Path("/mnt/mmc/SCREENSHOT");
        for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
        SaveSreenToBMPFile();
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            std::string to = artifacts + "/" + state + ".bmp";
            std::filesystem::copy_file(e.path(), to, std::filesystem::copy_options::overwrite_existing);
            printf("screenshot of %s: %s\n", state.c_str(), to.c_str());
            return;
        }
        ADD_FAILURE() << "no screenshot of " << state;
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::Program> kdmain;
    std::unique_ptr<kdscreen_test::ScreenThreads> screens;
    bool sdl = false;
    std::string artifacts;
};

TEST_F(LiveOnTheUnit, StartKnockAndIgnitionOffShowRecordingTheEventAndParking)
{
    // The unit starts recording; the live view shows it with the current time.
    ASSERT_TRUE(Eventually(60000, [this] { return LiveShown(); })) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("APP_MSG_ID_UI_ENCODING_STARTED", 30000)) << kdmain->Log();
    EXPECT_TRUE(Eventually(kdtest::kPatienceMs, [this] { return ShownTime() == TimeNow(); }))
        << ShownTime() << " vs " << TimeNow();
    EXPECT_TRUE(Eventually(kdtest::kPatienceMs, [this] { return Mark(16, 25) == 4; })) << "the green recording icon";
    EXPECT_EQ(Mark(241, 364), 59) << "the status area";
    Keep("1-recording");

    // A knock: the event recording turns the icon red. The G-sensor reads
    // once the recording has enabled it; a knock before then is lost.
    ASSERT_TRUE(kdmain->WaitForLine("\\[Gsensor Driver\\] thread enable$")) << kdmain->Log();
    ASSERT_TRUE(hw::WriteKnock(3.0, 0.0, 0.0));
    EXPECT_TRUE(Eventually(15000, [this] { return Mark(16, 25) == 7; })) << "the red event icon\n" << kdmain->Log();
    Keep("2-event");

    // The ignition off: the unit parks and the live view shows the parking notice.
    ASSERT_TRUE(hw::SetIgnition(false));
    ASSERT_TRUE(Eventually(40000, [this] { return ParkingShown(); })) << "the parking notice\n" << kdmain->Log();
    Keep("3-parking");
}

}  // namespace
