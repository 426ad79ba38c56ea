// The live screen following kdmain's notices: event recordings turn the
// record-state icon red, ADAS warnings show their pictures until their end,
// the temperature hides the video and brings it back, and the alive tick
// announces the hour and the driving time.
#include "live_fixture.h"

namespace {

using kdscreen_test::Pixel;
using live_test::DriveInfo;
using live_test::LiveScreen;

// 1 when the screen at (dx, dy) holds the picture's pixels from (sx, sy), w x h.
bool ShowsRegion(SDL_Surface* screen, int index, int sx, int sy, int dx, int dy, int w, int h)
{
    // Starts as null so that a picture that did not load fails the check instead of being read
    // through a bad pointer.
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    if (image == nullptr) return false;
    int wrong = 0;
    // Every seventh pixel both ways is enough to tell pictures apart: a 640 x 220 region takes 92
    // x 32 = 2944 comparisons. Alpha is forced to opaque on both sides, so only the colours count.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7)
            wrong += (Pixel(screen, dx + x, dy + y) | 0xff000000u) != (Pixel(image, sx + x, sy + y) | 0xff000000u);
    // Mismatches are counted rather than returned at once, so the picture is freed on both
    // outcomes.
    GuiFreeSurface(image);
    return wrong == 0;
}

TEST_F(LiveScreen, EventRecordingsTurnTheRecordIconRedUntilTheirEnd)
{
    struct Case {
        int start, stop;
        int eventStatus;   // as kdmain's record has it during the event
        int manualKey;     // the manual key's picture during the event
    } cases[] = {
        {IPC_MSG_ID_KDSCREEN_GSENSOR_START, IPC_MSG_ID_KDSCREEN_GSENSOR_STOP, 1, 60},
        {IPC_MSG_ID_KDSCREEN_MOTION_START, IPC_MSG_ID_KDSCREEN_MOTION_STOP, 2, 60},
        {IPC_MSG_ID_KDSCREEN_MANUAL_START, IPC_MSG_ID_KDSCREEN_MANUAL_STOP, 3, 61},
    };
    // Each round begins with a fresh Drive() and checks for icon 4 first, so a red icon left by
    // the round before cannot pass for this one's.
    for (const Case& c : cases) {
        Drive();
        ASSERT_EQ(StateIcon(), 4);
        KDMAIN_INFO info = DriveInfo();
        info.eventStatus = c.eventStatus;
        Command(c.start, info);
        EXPECT_EQ(StateIcon(), 7) << "the red recording icon, event " << c.eventStatus;
        EXPECT_EQ(Mark(124, 366), c.manualKey) << c.eventStatus;
        Dump("event");
        // The stop notice carries the cleared status, as the start carried the set one; the record
        // and the notice have to agree.
        info.eventStatus = 0;
        Command(c.stop, info);
        EXPECT_EQ(StateIcon(), 4) << "green again after " << c.eventStatus;
        EXPECT_EQ(Mark(124, 366), 60);
    }
    // With a rear camera the icons are the next pictures.
    KDMAIN_INFO info = DriveInfo();
    // The rear camera moves both icons up by one: 4 becomes 5 while driving, 7 becomes 8 during
    // the event.
    info.rearConnect = 1;
    info.rearNum = 1;
    Drive(info);
    EXPECT_EQ(StateIcon(), 5);
    Command(IPC_MSG_ID_KDSCREEN_GSENSOR_START, info);
    EXPECT_EQ(StateIcon(), 8);
}

TEST_F(LiveScreen, AdasWarningsShowTheirPictureUntilTheEndAndOnlyWhenSwitchedOn)
{
    // Both lane warnings share setting 65 and one end notice, and the last three rows share
    // picture 916, so those are told apart only by their setting and notices.
    struct Case {
        int setting;
        int start, end;
        int picture;
        bool region;   // the lane pictures are a region copy from y 155 to y 140
    } cases[] = {
        {65, IPC_MSG_ID_KDSCREEN_LDWS_LEFT, IPC_MSG_ID_KDSCREEN_LDWS_END, 914, true},
        {65, IPC_MSG_ID_KDSCREEN_LDWS_RIGHT, IPC_MSG_ID_KDSCREEN_LDWS_END, 915, true},
        {67, IPC_MSG_ID_KDSCREEN_FCWS, IPC_MSG_ID_KDSCREEN_FCWS_END, 916, false},
        {66, IPC_MSG_ID_KDSCREEN_STOP_GO, IPC_MSG_ID_KDSCREEN_STOP_GO_END, 916, false},
        {85, IPC_MSG_ID_KDSCREEN_RCWS, IPC_MSG_ID_KDSCREEN_RCWS_END, 916, false},
    };
    for (const Case& c : cases) {
        // Run with the bar shown and hidden, because the end of a warning must return to the step
        // it interrupted.
        for (bool menuShown : {true, false}) {
            SaveSettingValue(c.setting, 0);
            Drive();
            // The tick is delivered by hand, which hides the bar without waiting for its timer.
            if (!menuShown) Tick(GUI_TIMER_ID_LIVEMENU_OFF);
            int before = Live()->GetStep();
            Command(c.start, DriveInfo());
            EXPECT_EQ(Live()->GetStep(), before) << c.start << ": switched off, nothing shown";
            // The top byte is alpha; zero here means the layer is transparent and no warning
            // picture covers this point.
            EXPECT_EQ(Pixel(Screen(), 400, 250) >> 24, 0u) << c.start;

            // There is no new Drive() in between, so the switch has to take effect on a screen
            // that is already running.
            SaveSettingValue(c.setting, 1);
            Command(c.start, DriveInfo());
            EXPECT_EQ(Live()->GetStep(),
                      menuShown ? LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI : LIVE_GUI_STEP_WARNING_NOTI)
                << c.start;
            // The copy starts at (80, 155) inside the picture and leaves out its marked top-left
            // corner, so pixels are compared instead. Screen point (400, 250) shows the picture's
            // (400, 265).
            if (c.region)
                EXPECT_TRUE(ShowsRegion(Screen(), c.picture, 80, 155, 80, 140, 640, 220)) << c.start;
            else
                EXPECT_EQ(Mark(140, 150), c.picture) << c.start;
            Dump("warning");
            Command(c.end, DriveInfo());
            EXPECT_EQ(Live()->GetStep(), menuShown ? LIVE_GUI_STEP_LIVEMENU : LIVE_GUI_STEP_LIVE) << c.end;
            EXPECT_EQ(Pixel(Screen(), 400, 250) >> 24, 0u) << c.end << ": the video again";
        }
    }
    // A touch ends a warning too; a warning in a question is skipped.
    SaveSettingValue(67, 1);
    Drive();
    Command(IPC_MSG_ID_KDSCREEN_FCWS, DriveInfo());
    // Press and release are sent apart, with a Sync() after each, because each has its own effect:
    // the press clears the warning, the release then hides the bar.
    Press(400, 200);
    Sync();
    EXPECT_EQ(Live()->GetWarning(), 0) << "the press ends it";
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    Release(400, 200);
    Sync();
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE) << "the release is the bar's: a miss hides it";
    // The bar was just hidden, so one tap brings it back before the next can hit its settings key.
    Tap(100, 100);
    Tap(65, 423);   // the settings question
    ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_WAIT);
    Command(IPC_MSG_ID_KDSCREEN_FCWS, DriveInfo());
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_WAIT);
    EXPECT_EQ(Live()->GetWarning(), 0);
}

TEST_F(LiveScreen, TemperatureHidesTheVideoWithoutAskingForTheLcdAndClearBringsItBack)
{
    Drive();
    // Drops what Drive() caused, so the checks below see only requests made after the temperature
    // notice.
    main->Clear();
    Bare(IPC_MSG_ID_KDSCREEN_TEMP_LCD_OFF);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LCD_OFF);
    EXPECT_EQ(Pixel(Screen(), 400, 240), Colour(1)) << "the live area black";
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PREVIEW_OFF));
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LCD_OFF), 0u) << "kdmain switches the LCD itself";
    main->Clear();
    Bare(IPC_MSG_ID_KDSCREEN_TEMP_CLEAR);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    EXPECT_EQ(Mark(8, 366), 64) << "the bar again";
    EXPECT_EQ(Pixel(Screen(), 400, 240) >> 24, 0u);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PREVIEW_ON));
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LCD_ON), 0u);
}

TEST_F(LiveScreen, TheHourIsAnnouncedOnceWithAFixInTwelveHourForm)
{
    // The order of the rows matters. Noon and midnight both announce 12, so the spoken number
    // alone cannot decide what is a repeat. 13:00:03 stays silent because 13:00:00 was announced,
    // 14:00:04 because it comes too late after the hour, and 14:01:00 because the minute is not
    // zero.
    struct Case {
        int hour, minute, second;
        int announced;   // -1: nothing
    } cases[] = {
        {12, 0, 2, 12}, {0, 0, 1, 12}, {13, 0, 0, 1}, {13, 0, 3, -1}, {14, 0, 4, -1}, {14, 1, 0, -1}, {23, 0, 0, 11},
    };
    Drive();
    for (const Case& c : cases) {
        // The base is midnight UTC, so 13:00:03 becomes 1773446400 + 46803 = 1773493203.
        ASSERT_EQ(BoardSetWallTime(1773446400 + c.hour * 3600 + c.minute * 60 + c.second), 1);   // 2026-03-14
        main->Clear();
        Sync();
        if (c.announced < 0)
            EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_CLOCK_AUDIO_NOTI), 0u)
                << c.hour << ":" << c.minute << ":" << c.second;
        else
            EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_CLOCK_AUDIO_NOTI), c.announced) << c.hour;
    }
    // Without a fix nothing is announced.
    KDMAIN_INFO info = DriveInfo();
    info.gpsStatus = 1;
    Drive(info);
    // 15:00:00 would be announced as 3 with a fix, so only the GPS status can keep it silent.
    ASSERT_EQ(BoardSetWallTime(1773446400 + 15 * 3600), 1);
    main->Clear();
    Sync();
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_CLOCK_AUDIO_NOTI), 0u);
}

TEST_F(LiveScreen, LongDrivesBringTheRestNoticeAndItsRequestEveryTwoHours)
{
    Drive();
    // Shifts add up: 7100 seconds is short of the 7200 limit, and the further 101 below makes
    // 7201.
    Live()->ShiftDriveStart(7100);
    main->Clear();
    Sync();
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_DRIVE_TIME_AUDIO_NOTI), 0u) << "not before two hours";
    Live()->ShiftDriveStart(101);
    Sync();
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_DRIVE_TIME_AUDIO_NOTI), 2);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SYSTEM_ERROR_NOTI);
    EXPECT_EQ(Live()->GetSystemNotice(), 417);
    EXPECT_EQ(Mark(0, 333), 932) << "the two-hour notice";
    Dump("drive_time");
    // The drive is still past two hours and the records were not cleared, so a repeated request
    // would raise the count to 2.
    Sync();
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_DRIVE_TIME_AUDIO_NOTI), 1u) << "once per stage";
    // A touch closes the notice; the next stage comes at four hours.
    Tap(400, 200);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    // Brings the total to 14401 seconds, just over the four-hour limit of 14400.
    Live()->ShiftDriveStart(7200);
    Sync();
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_DRIVE_TIME_AUDIO_NOTI), 4);
    EXPECT_EQ(Mark(0, 333), 933);

    // With the rest reminder off only the request goes.
    SaveSettingValue(59, 0);
    // Drive() starts the driving time and its stages again, which is why 7200 seconds gives stage
    // 2 here and not a later one.
    Drive();
    Live()->ShiftDriveStart(7200);
    main->Clear();
    Sync();
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_DRIVE_TIME_AUDIO_NOTI), 2);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
}

TEST_F(LiveScreen, SensorErrorsAreNoticesOfTheirOwnOnlyWhileDriving)
{
    Drive();
    Bare(IPC_MSG_ID_KDSCREEN_FRONT_SENSOR_ERROR);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SYSTEM_ERROR_NOTI);
    EXPECT_EQ(Live()->GetSystemNotice(), 410);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SYSTEM_NOTI), 0);
    // Stands for the notice timer running out. The screen goes to the plain live step, whereas a
    // touch on the driving-time notice returns to the bar.
    Tick(GUI_TIMER_ID_SYSTEM_NOTI);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    Park();
    // Taken after Park(), since parking may itself change the step.
    int step = Live()->GetStep();
    Bare(IPC_MSG_ID_KDSCREEN_REAR_SENSOR_ERROR);
    EXPECT_EQ(Live()->GetStep(), step) << "parked: only logged";
}

}  // namespace
