// The live screen as the controller starts it: the live-menu bar and the
// status area for drive, park and no GPS, the requests of a start, the
// speed/voltage toggle, the camera-view cycle and park mode's test taps.
#include "live_fixture.h"

namespace {

using live_test::DriveInfo;
using live_test::kWallTime;
using live_test::LiveScreen;
using live_test::ParkInfo;
using kdscreen_test::Pixel;

// Picture indexes of the status area.
const int kClock0 = 19, kDate0 = 31, kDash = 30, kClockDot = 29;

class LiveView : public LiveScreen {
protected:
    // The time the screen shows, read from the clock digits.
    std::string ShownTime()
    {
        std::string text;
        for (int x : {286, 306, 339, 359}) text += static_cast<char>('0' + Mark(x, 428) - kClock0);
        return text;
    }
    std::string ShownDate()
    {
        std::string text;
        for (int x : {327, 342, 370, 385, 413, 428, 443, 458}) text += static_cast<char>('0' + Mark(x, 397) - kDate0);
        return text;
    }
};

TEST_F(LiveView, DriveStartShowsTheBarTheRecordingIconAndTheTime)
{
    Drive();
    Dump("drive");
    EXPECT_EQ(GetAppID(), 1);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    // The bar: settings, manual recording, the status area, volume 3, microphone on.
    EXPECT_EQ(Mark(8, 366), 64);
    EXPECT_EQ(Mark(124, 366), 60);
    EXPECT_EQ(Mark(241, 364), 59);
    EXPECT_EQ(Mark(562, 366), 75);
    EXPECT_EQ(Mark(678, 366), 69);
    EXPECT_EQ(Pixel(Screen(), 400, 200) >> 24, 0u) << "the video shows through the live area";
    EXPECT_EQ(StateIcon(), 4) << "the green recording icon";
    // The wall clock's time and date (the test started at 10:25:30).
    time_t now = BoardWallTime();
    struct tm t;
    gmtime_r(&now, &t);
    char hhmm[32], date[48];
    snprintf(hhmm, sizeof(hhmm), "%02d%02d", t.tm_hour, t.tm_min);
    snprintf(date, sizeof(date), "%02d%02d%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    EXPECT_EQ(ShownTime(), hhmm);
    EXPECT_EQ(ShownDate(), date);
    // The speed with a fix: 87.6 km/h shows 087, the GPS-on icon and km/h.
    EXPECT_EQ(Mark(448, 428), kClock0 + 0);
    EXPECT_EQ(Mark(468, 428), kClock0 + 8);
    EXPECT_EQ(Mark(488, 428), kClock0 + 7);
    EXPECT_EQ(Mark(413, 428), 17);
    EXPECT_EQ(Mark(448, 459), 43);
    // The requests of a start: the LCD on, then the recorder's live layer.
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PREVIEW_ON));
    std::vector<int> r = Requests();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], IPC_MSG_ID_KDMAIN_LCD_ON);
    EXPECT_EQ(r[1], IPC_MSG_ID_KDMAIN_PREVIEW_ON);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_DATETIME), 0) << "the status refresh runs";
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_LIVEMENU_OFF), 0) << "the bar hides by itself";
    // The bar hides: the status area stays, the buttons go.
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_LCD_OFF), 0) << "the display-off delay starts";
}

TEST_F(LiveView, StatusAreaShowsSpeedDashesOrVoltageByTheGpsState)
{
    struct Case {
        int gps;
        int voltageFlag;
        std::vector<int> marks;   // at x 448, 468, 488 (speed) or 442, 462, 482, 491 (voltage)
        int icon;                 // at (413, 428)
        int unit;                 // at (448, 459)
    } cases[] = {
        {2, 0, {kClock0 + 0, kClock0 + 8, kClock0 + 7}, 17, 43},
        {1, 0, {kDash, kDash, kDash}, 16, 43},
        {0, 0, {kClock0 + 1, kClock0 + 2, kClockDot, kClock0 + 5}, 46, 45},
        {2, 1, {kClock0 + 1, kClock0 + 2, kClockDot, kClock0 + 5}, 46, 45},
    };
    for (const Case& c : cases) {
        SaveSettingValue(209, c.voltageFlag);
        KDMAIN_INFO info = DriveInfo();
        info.gpsStatus = c.gps;
        Drive(info);
        bool voltage = c.marks.size() == 4;
        std::vector<int> xs = voltage ? std::vector<int>{442, 462, 482, 491} : std::vector<int>{448, 468, 488};
        for (size_t i = 0; i < xs.size(); i++)
            EXPECT_EQ(Mark(xs[i], 428), c.marks[i]) << "gps " << c.gps << " flag " << c.voltageFlag << " at " << xs[i];
        EXPECT_EQ(Mark(413, 428), c.icon) << c.gps;
        EXPECT_EQ(Mark(448, 459), c.unit) << c.gps;
    }
}

TEST_F(LiveView, StatusTapTogglesSpeedAndVoltageOnlyWithGps)
{
    Drive();
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    Tap(400, 440);   // the status area, the menu hidden
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_VOLTAGE_DISPLAY_CHANGE), 1);
    EXPECT_EQ(Mark(442, 428), kClock0 + 1) << "12.5V";
    EXPECT_EQ(Mark(482, 428), kClockDot);
    EXPECT_EQ(GetSettingValue(209), 1) << "kept as the setting";
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE) << "a status tap does not open the menu";
    // With the bar shown its status area is the voltage key.
    Tap(100, 100);
    ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    main->Clear();
    Tap(400, 440);
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_VOLTAGE_DISPLAY_CHANGE), 0);
    EXPECT_EQ(Mark(448, 428), kClock0 + 0) << "the speed again";

    // Without GPS the tap only restarts the display-off delay.
    KDMAIN_INFO info = DriveInfo();
    info.gpsStatus = 0;
    Drive(info);
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    KillTimer(GUI_TIMER_ID_LCD_OFF);
    main->Clear();
    Tap(400, 440);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_VOLTAGE_DISPLAY_CHANGE), 0u);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_LCD_OFF), 0);
}

TEST_F(LiveView, TapsOnTheVideoCycleTheCameraViewsByTheRearCameras)
{
    struct Case {
        int rearNum;
        std::vector<int> layouts;   // the picture-in-picture type sent per tap
    } cases[] = {
        {1, {3, 2, 3}},
        {2, {3, 7, 2}},
    };
    for (const Case& c : cases) {
        KDMAIN_INFO info = DriveInfo();
        info.rearConnect = 1;
        info.rearNum = static_cast<uint8_t>(c.rearNum);
        Drive(info);
        for (size_t i = 0; i < c.layouts.size(); i++) {
            main->Clear();
            Tap(400, 200);
            EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_START_LIVE_CHANGE), c.layouts[i]) << c.rearNum << " tap " << i;
            EXPECT_EQ(Live()->GetPipType(), c.layouts[i]);
            EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << "the bar stays";
        }
        // Back at the front view before the next case.
        for (int i = 0; i < 8 && Live()->GetStartLive() != 0; i++) Tap(400, 200);
    }
    // Without a rear camera the tap hides the bar and sends nothing.
    Drive();
    main->Clear();
    Tap(400, 200);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_START_LIVE_CHANGE), 0u);
}

TEST_F(LiveView, ParkModeShowsOnlyTheNoInputNoticeAndSixTapsAskForTheQuadrant)
{
    Park();
    Dump("park");
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    ASSERT_NE(Live()->GetNoinputParkWindow(), nullptr);
    EXPECT_EQ(Mark(0, 0), 1032) << "the first frame of the parking animation";
    EXPECT_NE(Mark(8, 366), 64) << "no live-menu bar";
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_TEMP_LCD_OFF_NOTI), 0);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_NOINPUT_PARK_NOTI), 0);
    // The start counts as the first tap: five more within 5 s, upper left.
    for (int i = 0; i < 4; i++) Tap(100, 100);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_AI_EVENT_TEST_NOTI), 0u);
    Tap(100, 100);
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_AI_EVENT_TEST_NOTI), 1);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE) << "a touch never opens the menu";
    // The count starts again: six taps, each quadrant by the last one.
    struct Quadrant {
        int x, y, expected;
    } quadrants[] = {{700, 100, 2}, {100, 400, 3}, {700, 400, 4}};
    for (const Quadrant& q : quadrants) {
        main->Clear();
        for (int i = 0; i < 6; i++) Tap(q.x, q.y);
        EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_AI_EVENT_TEST_NOTI), q.expected) << q.x << "," << q.y;
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_AI_EVENT_TEST_NOTI), 1u);
    }
    // The notice animates for 20 ticks, then the display goes off.
    for (int i = 0; i < 20; i++) Tick(GUI_TIMER_ID_NOINPUT_PARK_NOTI);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    main->Clear();
    Tick(GUI_TIMER_ID_NOINPUT_PARK_NOTI);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LCD_OFF);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_LCD_OFF));
    EXPECT_EQ(Pixel(Screen(), 400, 240), Colour(1)) << "the video hidden";
    // A touch brings the notice back with the LCD, no menu.
    main->Clear();
    Tap(400, 240);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_LCD_ON));
    EXPECT_EQ(Mark(0, 0), 1032);
}

TEST_F(LiveView, ParkingStandbyTapsAreSkipped)
{
    SaveSettingValue(55, 1);   // low-power parking
    Park();
    for (int i = 0; i < 6; i++) Tap(100, 100);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_AI_EVENT_TEST_NOTI), 0u);
}

TEST_F(LiveView, InputWhileTheModeChangesIsDroppedUntilTheNextNotice)
{
    Drive();
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    Command(IPC_MSG_ID_KDSCREEN_MODE_CHANGE, DriveInfo());
    Tap(100, 100);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE) << "dropped";
    Command(IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK, DriveInfo());
    Tap(100, 100);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << "input again after a notice";
}

}  // namespace
