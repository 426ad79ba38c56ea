// The screen saver and display off: the clock saver after the display-off
// delay, the display requests to kdmain in their order, a touch waking the
// live view, and the automatic LCD off.
#include "live_fixture.h"

namespace {

using kdscreen_test::Pixel;
using live_test::DriveInfo;
using live_test::LiveScreen;

// The display requests among what kdmain received, in order.
std::vector<int> DisplayRequests(const std::vector<int>& all)
{
    std::vector<int> out;
    for (int id : all)
        if (id == IPC_MSG_ID_KDMAIN_LCD_ON || id == IPC_MSG_ID_KDMAIN_LCD_OFF || id == IPC_MSG_ID_KDMAIN_PREVIEW_ON ||
            id == IPC_MSG_ID_KDMAIN_PREVIEW_OFF || id == IPC_MSG_ID_KDMAIN_SCREENSAVER_ON ||
            id == IPC_MSG_ID_KDMAIN_SCREENSAVER_OFF)
            out.push_back(id);
    return out;
}

class LiveSaver : public LiveScreen {
protected:
    // The requests once the UI request thread has passed them on.
    std::vector<int> Display(size_t count)
    {
        kdtest::WaitUntil([&] { return DisplayRequests(Requests()).size() >= count; });
        return DisplayRequests(Requests());
    }
};

TEST_F(LiveSaver, TheClockSaverFollowsTheDelayAndATouchWakesTheLiveView)
{
    Drive();   // shipped settings: the clock after one minute
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    ASSERT_NE(IsTimerStart(GUI_TIMER_ID_LCD_OFF), 0);
    main->Clear();
    Tick(GUI_TIMER_ID_LCD_OFF);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SCREEN_SAVER);
    Dump("saver");
    EXPECT_EQ(Mark(283, 79), 153) << "the day picture (10:25 UTC in March, with a fix)";
    EXPECT_EQ(Mark(491, 156), 94) << "hour 1(0)";
    EXPECT_EQ(Mark(547, 156), 93);
    EXPECT_EQ(Mark(484, 282), 132) << "Saturday";
    EXPECT_EQ(Mark(484, 320), 170) << "March";
    EXPECT_EQ(Mark(77, 213), 103 + 8) << "the speed 87 in two digits";
    EXPECT_EQ(Mark(112 + 35, 213), 103 + 7);
    EXPECT_EQ(Pixel(Screen(), 700, 450), Colour(17)) << "the saver's ground";
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SCREENSAVER_OFF), 0) << "with a saver type set it stays until touched";
    EXPECT_EQ(Display(2), (std::vector<int>{IPC_MSG_ID_KDMAIN_SCREENSAVER_ON, IPC_MSG_ID_KDMAIN_PREVIEW_OFF}));
    // The 500-ms refresh redraws only what changed.
    Tick(GUI_TIMER_ID_DATETIME);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SCREEN_SAVER);
    EXPECT_EQ(Mark(283, 79), 153);

    main->Clear();
    Tap(400, 240);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    EXPECT_EQ(Mark(8, 366), 64) << "the bar";
    EXPECT_EQ(Pixel(Screen(), 400, 240) >> 24, 0u) << "the video again";
    EXPECT_EQ(Display(2), (std::vector<int>{IPC_MSG_ID_KDMAIN_SCREENSAVER_OFF, IPC_MSG_ID_KDMAIN_PREVIEW_ON}));
}

TEST_F(LiveSaver, WithoutASaverTheDelayTurnsTheDisplayOffAndATouchTurnsItOn)
{
    SaveSettingValue(110, 0);   // the screen off after one minute
    KDMAIN_INFO info = DriveInfo();
    info.lcdAutoOff = 1;        // kdmain asks for the automatic LCD off; the delay stays the user's
    Drive(info);
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    main->Clear();
    Tick(GUI_TIMER_ID_LCD_OFF);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LCD_OFF);
    EXPECT_EQ(Pixel(Screen(), 400, 240), Colour(1)) << "the video hidden";
    EXPECT_EQ(Display(2), (std::vector<int>{IPC_MSG_ID_KDMAIN_LCD_OFF, IPC_MSG_ID_KDMAIN_PREVIEW_OFF}));
    main->Clear();
    Tap(400, 240);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    EXPECT_EQ(Display(2), (std::vector<int>{IPC_MSG_ID_KDMAIN_PREVIEW_ON, IPC_MSG_ID_KDMAIN_LCD_ON}));
    // A second display-off while dark is refused.
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    Tick(GUI_TIMER_ID_LCD_OFF);
    main->Clear();
    Tick(GUI_TIMER_ID_LCD_OFF);
    EXPECT_TRUE(DisplayRequests(Requests()).empty());
}

TEST_F(LiveSaver, TheAutomaticLcdOffDarkensAfterAMinuteAndTheFirstPressOnlyWakes)
{
    SaveSettingValue(110, 0);   // no saver, a delay: the automatic LCD off takes over the delay
    Drive();
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT), 0);
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_LCD_OFF), 0) << "the normal display-off timer is not used";
    main->Clear();
    Tick(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT);
    EXPECT_EQ(Display(1), std::vector<int>{IPC_MSG_ID_KDMAIN_LCD_OFF});
    main->Clear();
    Press(400, 240);
    Sync();
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE) << "the press is ignored";
    Release(400, 240);
    Sync();
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << "its release shows the menu";
    std::vector<int> r = Display(2);
    EXPECT_NE(std::find(r.begin(), r.end(), IPC_MSG_ID_KDMAIN_LCD_ON), r.end());
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT), 0) << "a minute again";
    // A warning while dark lights the LCD for a moment.
    SaveSettingValue(67, 1);
    Tick(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT);
    main->Clear();
    Command(IPC_MSG_ID_KDSCREEN_FCWS, DriveInfo());
    r = Display(1);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], IPC_MSG_ID_KDMAIN_LCD_ON);
    EXPECT_EQ(Mark(140, 150), 916);
}

TEST_F(LiveSaver, AfterASleepInParkTheLiveScreenStartsDarkWithoutAskingForTheLcd)
{
    Bare(IPC_MSG_ID_KDSCREEN_ENTER_SLEEP);   // woken from sleep
    main->Clear();
    Command(IPC_MSG_ID_KDSCREEN_PARK_START_SLEEP, live_test::ParkInfo());
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LCD_OFF);
    EXPECT_EQ(Pixel(Screen(), 400, 240), Colour(1));
    std::vector<int> r = Display(2);
    EXPECT_EQ(r, (std::vector<int>{IPC_MSG_ID_KDMAIN_LCD_OFF, IPC_MSG_ID_KDMAIN_PREVIEW_OFF})) << "no LCD on first";
    // A touch brings the parking notice back with the LCD.
    main->Clear();
    Tap(400, 240);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    EXPECT_EQ(Display(1), std::vector<int>{IPC_MSG_ID_KDMAIN_LCD_ON});
}

}  // namespace
