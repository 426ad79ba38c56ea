// The notification screen: every notice type builds its window (probed on
// the screen surface), and its questions answer a fake kdmain on the real
// queue, from their keys or from their time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app_list.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_resource.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "kdscreen_test_util.h"
#include "notification.h"
#include "popup.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "test_main.h"
#include "timer_service.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;

namespace {

// Installed as the sleeper, it returns at once, so any pause taken through it costs the tests no
// time.
void NoSleep(int) {}

// Drives one CNotification directly, without queue or threads. For each type it reloads the
// notice, then compares the window's name and a picture mark read back from the screen surface.
TEST(KdscreenNotification, EveryNoticeTypeBuildsItsWindow)
{
    GuiBoard gui;
    ASSERT_TRUE(gui.ok) << gui.board.Error();
    GuiComSetSleeper(NoSleep);
    SDL_Surface* screen = GuiGetOriginSurface();
    // Types in one row share the same expectation. Together the rows name every type from 1 to 60
    // once, so a type that gains or loses its window needs its row moved.
    struct Case {
        std::vector<int> types;
        const char* window;   // null: no window
        int x, y, picture;    // a corner mark on the screen, picture -1 for none
    } cases[] = {
        {{1}, "Power On", 0, 0, 1110},
        {{2, 3, 16, 17}, "Popup Base", 0, 0, 831},
        {{4}, "No SD", 0, 0, 826},
        {{5}, "SD Error", 0, 0, 826},
        {{6}, "Mount Error", 0, 0, 826},
        {{7}, "Not Support", 0, 0, 826},
        {{8}, "Popup Base", 58, 53, 887},
        {{9, 12, 53, 54, 55, 56, 57, 58}, "dummy ui", 0, 0, -1},
        {{10}, "Popup Base", 58, 53, 877},
        {{13}, "Popup Base", 58, 53, 913},
        {{14}, "Popup Base", 58, 53, 911},
        {{21}, "Popup Base", 58, 126, 905},
        {{22, 25}, "Firm Up", 323, 156, 868},
        {{24}, "Firm Up", 0, 0, 1114},
        {{27, 28, 29, 32, 33, 34, 35}, "Popup Base", 58, 53, 877},
        {{30, 31}, "Rear Out", 0, 0, 880},
        {{42}, "NoinputPark", 0, 0, 1032},
        {{43}, "NoinputPark", 0, 0, -1},
        {{44}, "Popup Base", 58, 53, 879},
        {{45}, "Popup Base", 58, 53, 885},
        {{46}, "Popup Base", 0, 0, 1111},
        {{47}, "Popup Base", 58, 53, 886},
        {{48}, "Popup Base", 58, 53, 899},
        {{49}, "Popup Base", 58, 53, 900},
        {{50, 51}, "SD", 0, 0, -1},
        {{52}, "Popup Base", 58, 53, 897},
        {{11, 15, 18, 19, 20, 23, 26, 36, 37, 38, 39, 40, 41, 59, 60}, nullptr, 0, 0, -1},
    };
    // The same object takes all the types in turn, so each Reload also has to replace the window
    // that the type before it left behind.
    CNotification notice(0, "Notification App", GuiGetSurface(), GuiGetFont());
    for (const Case& c : cases) {
        for (int type : c.types) {
            // Wiped and pushed to the screen before each type; otherwise a mark left by the
            // previous notice could pass for this one, as many rows expect the same picture at the
            // same corner.
            GuiDirectDrawClear(GuiGetSurface(), UI_RECT{0, 0, 800, 480}, 1);
            GuiUpdateRect(GuiGetSurface(), UI_RECT{0, 0, 800, 480});
            ASSERT_EQ(notice.Reload(type, 0), 1) << type;
            EXPECT_EQ(notice.GetType(), type);
            EXPECT_EQ(notice.IsExited(), 0) << type;
            CWindowBase* w = notice.GetWindow();
            // A type without a window is still accepted: Reload has returned 1 and the type is
            // stored, only GetWindow() is null.
            if (c.window == nullptr) {
                EXPECT_EQ(w, nullptr) << type;
                continue;
            }
            ASSERT_NE(w, nullptr) << type;
            EXPECT_STREQ(w->GetName(), c.window) << type;
            // With -1 only the window's name is checked, as the row gives no mark to look for.
            if (c.picture >= 0) {
                EXPECT_EQ(MarkAt(screen, c.x, c.y), c.picture) << type;
            }
        }
    }
    // The clear notice blacks the screen; an error strip lies red across its middle.
    notice.Reload(26, 0);
    EXPECT_EQ(Pixel(screen, 400, 240), GetGuiColorByIndex(GuiGetSurface(), 1));
    notice.Reload(36, -5);
    EXPECT_EQ(Pixel(screen, 5, 240), GetGuiColorByIndex(GuiGetSurface(), 2));
    EXPECT_EQ(Pixel(screen, 5, 100) >> 24, 0u) << "the rest is cleared to transparent";
    // Counts the pixels in rows 215 to 264 that differ from the strip's own colour. The band holds
    // 800 x 50 = 40000 pixels, and more than 200 must differ for the text to count as written.
    int ink = 0;
    for (int x = 0; x < 800; x++)
        for (int y = 215; y < 265; y++) ink += Pixel(screen, x, y) != GetGuiColorByIndex(GuiGetSurface(), 2);
    EXPECT_GT(ink, 200) << "the error text is written in the strip";
    // Types outside the table change nothing; the screen stays as it was.
    notice.Exit();
    // 0 and 61 lie just outside the accepted range 1 to 60. Reload refuses both with 0, and the
    // notice stays exited as Exit() left it.
    EXPECT_EQ(notice.Reload(0, 0), 0);
    EXPECT_EQ(notice.Reload(61, 0), 0);
    EXPECT_EQ(notice.IsExited(), 1);
    GuiComSetSleeper(nullptr);
}

// kdscreen's receive, request and timer threads with a fake kdmain.
class KdscreenNotificationQuestions : public ::testing::Test {
protected:
    // The fake kdmain is set up before the screen threads start, and no test body runs until their
    // alive message has come in, so notices are sent only to running threads.
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        GuiComSetSleeper(NoSleep);
        main.reset(new kdtest::FakePeer(1000, "fake kdmain"));
        ASSERT_TRUE(main->Ok());
        ASSERT_TRUE(threads.Start(0));
        ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GUI_ALIVE)) << "kdscreen runs";
    }
    void TearDown() override { GuiComSetSleeper(nullptr); }
    // Sends the type as one 32-bit word, plus a second word when a parameter is given. Notice(8)
    // makes a 4-byte payload and Notice(8, 1) an 8-byte one; a negative parameter cannot be sent,
    // since it means none.
    void Notice(int type, int param = -1)
    {
        std::vector<int32_t> words = {type};
        if (param >= 0) words.push_back(param);
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_NOTIFICATION, words.data(), 4 * words.size()));
        Settle();
    }
    // Presses and releases at the same point, then settles, so the key's effect on the screen can
    // be checked as soon as this returns.
    void Tap(int x, int y)
    {
        int32_t at[3] = {x, y, 0};
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at)));
        at[2] = 120;
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at)));
        Settle();
    }
    // Sends the timer's message by hand, so a time-out is handled at once instead of after its
    // real delay.
    void Tick(int timer)
    {
        int32_t id = timer;
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_TIMER, &id, sizeof(id)));
        Settle();
    }
    // Everything sent before has been handled: a release off any key answers with 1053.
    void Settle()
    {
        // Counted before the release is sent, because earlier answers stay in the peer's record:
        // with 4 there already, only the fifth shows that this release was reached.
        size_t before = main->Count(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE);
        int32_t off[3] = {1, 1, 0};
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_UP, off, sizeof(off)));
        ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE, before + 1));
    }
    // The payload word of the last record with this id kdmain received, -1000 when none.
    int LastWord(int id, int timeoutMs = 2000)
    {
        if (!main->WaitFor(id, timeoutMs)) return -1000;
        int32_t word = -1000;
        for (auto& r : main->Messages())
            if (r.message.id == id) {
                word = r.message.size >= 4 ? *reinterpret_cast<const int32_t*>(r.message.data) : -1;
            }
        return word;
    }
    // The cast is unchecked: it relies on slot 0 of the application list holding the notification
    // screen.
    CNotification* Screen() { return static_cast<CNotification*>(appList.app[0]); }

    GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> main;
    kdscreen_test::ScreenThreads threads;   // after the board: stopped before it goes
};

// The card number arrives with the notice and must come back with YES, while NO sends only the
// cancel.
TEST_F(KdscreenNotificationQuestions, FormatQuestionSendsTheStoredCardOrTheCancel)
{
    Notice(8, 1);
    Tap(571, 371);   // YES
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SD_FORMAT), 1);
    EXPECT_EQ(Screen()->GetType(), 10) << "the format wait is shown";
    main->Clear();
    // Comes after a notice for card 1, so it also shows that a missing parameter resets the card
    // to 0 rather than keeping the old one.
    Notice(8);   // no parameter: card 0
    Tap(571, 371);
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SD_FORMAT), 0);
    Notice(8, 1);
    // Drops the format requests of the two YES taps above; they would otherwise break the zero
    // count below.
    main->Clear();
    Tap(229, 371);   // NO
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_SD_FORMAT_CANCEL));
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_SD_FORMAT), 0u);
}

// Each question is answered in two ways, first by its timer message and then by its keys. Either
// way the timer must no longer be running afterwards.
TEST_F(KdscreenNotificationQuestions, QuestionsAnswerOnTheirTimeOutsAndTheirKeysStopThem)
{
    struct Case {
        int type;
        int timer;       // its time-out
        int answer;      // kdmain's id
        int word;        // payload word, -1: none
    } cases[] = {
        {44, 30, IPC_MSG_ID_KDMAIN_1CH_RECORD_CHECK_POPUP, 1},
        {45, 31, IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP, -1},
        {48, 34, IPC_MSG_ID_KDMAIN_FORMAT_SUCCESS_CHECK_POPUP, -1},
        {49, 35, IPC_MSG_ID_KDMAIN_FORMAT_FAIL_CHECK_POPUP, -1},
        {56, 50, IPC_MSG_ID_KDMAIN_NETWORK_WIFI_MODULE_OFF, -1},
    };
    for (const Case& c : cases) {
        // Rounds can share an answer id, so the record is emptied first; an answer from an earlier
        // round would otherwise satisfy the wait.
        main->Clear();
        Notice(c.type);
        EXPECT_NE(IsTimerStart(c.timer), 0) << c.type << " starts timer " << c.timer;
        Tick(c.timer);
        int word = LastWord(c.answer);
        EXPECT_NE(word, -1000) << c.type << ": answered on its time-out";
        if (c.word >= 0) {
            EXPECT_EQ(word, c.word) << c.type;
        }
        EXPECT_EQ(IsTimerStart(c.timer), 0) << c.type << ": a one-shot";
    }
    // Answered by a key first: the time-out is stopped.
    struct Key {
        int type, timer, x, y, answer, word;
    } keys[] = {
        {44, 30, 229, 371, IPC_MSG_ID_KDMAIN_1CH_RECORD_CHECK_POPUP, 0},
        {44, 30, 571, 371, IPC_MSG_ID_KDMAIN_1CH_RECORD_CHECK_POPUP, 1},
        {45, 31, 400, 371, IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP, -1},
        {47, 44, 229, 371, IPC_MSG_ID_KDMAIN_NONFORMATFREE_FORMAT_CHECK_POPUP, 0},
        {47, 44, 571, 371, IPC_MSG_ID_KDMAIN_NONFORMATFREE_FORMAT_CHECK_POPUP, 1},
        {48, 34, 400, 371, IPC_MSG_ID_KDMAIN_FORMAT_SUCCESS_CHECK_POPUP, -1},
        {49, 35, 400, 371, IPC_MSG_ID_KDMAIN_FORMAT_FAIL_CHECK_POPUP, -1},
    };
    for (const Key& k : keys) {
        main->Clear();
        Notice(k.type);
        Tap(k.x, k.y);
        int word = LastWord(k.answer);
        EXPECT_NE(word, -1000) << k.type;
        if (k.word >= 0) {
            EXPECT_EQ(word, k.word) << k.type;
        }
        EXPECT_EQ(IsTimerStart(k.timer), 0) << k.type << ": its time-out is stopped";
        // Exactly one record: the key must not send its answer twice, nor the time-out add a
        // second.
        EXPECT_EQ(main->Count(k.answer), 1u) << k.type;
    }
}

// Timer 44 belongs to question 47 but outlives its window: after notice 14 has replaced it, the
// timer still runs and its tick still beeps. The counts are cumulative, two ticks and then a
// third.
TEST_F(KdscreenNotificationQuestions, TheFormatBeepRepeatsUntilAnsweredEvenUnderAnotherNotice)
{
    Notice(47);
    Tick(44);
    Tick(44);
    EXPECT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_BEEP_SOUND, 2));
    Notice(14);   // another notice does not stop the beeps
    EXPECT_NE(IsTimerStart(44), 0);
    Tick(44);
    EXPECT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_BEEP_SOUND, 3));
}

// Lets the real timer run instead of using Tick, so it takes several seconds. The 3.5 s sleeps
// outlast the 3 s time-out, long enough for a wrongly repeated answer to show up in the count.
TEST_F(KdscreenNotificationQuestions, FirmwareQuestionAnswersOnceAfterThreeSecondsOrAtOnce)
{
    Notice(45);
    EXPECT_FALSE(main->WaitFor(IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP, 2000)) << "not before 3 s";
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP));
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP), 1u) << "a one-shot";

    main->Clear();
    Notice(45);
    Tap(400, 371);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP));
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP), 1u) << "never both";
}

// Notice 54 marks the session connected and starts timer 48; that timer's message then switches
// the screen to type 58 and ends the timer.
TEST_F(KdscreenNotificationQuestions, WifiConnectShowsTheConnectedMessageAfterItsTimer)
{
    Notice(54);
    EXPECT_TRUE(IsWifiSessionConnected());
    EXPECT_NE(IsTimerStart(48), 0);
    Tick(48);
    EXPECT_EQ(Screen()->GetType(), 58);
    EXPECT_EQ(IsTimerStart(48), 0);
}

// Type 18 leaves no window, so the three redraw timers take their null-window branch and log it,
// while the tap must not log an event error.
TEST_F(KdscreenNotificationQuestions, WithoutAWindowTouchesDoNothingAndTheRedrawTimersComplain)
{
    Notice(18);
    EXPECT_EQ(Screen()->GetWindow(), nullptr);
    // The screen threads run in this process, so their output is captured too. Each Tick and Tap
    // settles before returning, so the lines are written before the log is read.
    testing::internal::CaptureStdout();
    Tick(1);
    Tick(2);
    Tick(37);
    Tap(400, 371);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("TIMER event : GUI_TIMER_ID_POWERONUPDATE. What!!! Null pointer Error"), std::string::npos);
    EXPECT_NE(log.find("TIMER event : GUI_TIMER_ID_UPGRADEUPDATE. What!!! Null pointer Error"), std::string::npos);
    EXPECT_NE(log.find("GUI_TIMER_ID_RECORD_START_REFRESH. What!!! Null pointer Error"), std::string::npos);
    EXPECT_EQ(log.find("Event ID Error"), std::string::npos);
}

}  // namespace
