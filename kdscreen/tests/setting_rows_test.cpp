// Every value row of every settings page: a tap steps the row through its
// values in order (the row's picture shows the value), and leaving the page
// writes the row's store ids with the value. Rows whose steps ask first, or
// that need a format or a restart, are shown with their questions.
#include "setting_fixture.h"

namespace {

using namespace setting_test;

Stores Plain(int store, int value)
{
    return {{store, value}};
}

// One row as the table test drives it. The pictures of a row's values must be consecutive: value v
// is picture normal + v. The corner of the rectangle is where Mark looks and its centre is where
// the tap goes. Where stores is a lambda that writes several ids, store is ignored and given as 0.
struct RowCase {
    const char* name;
    std::vector<std::pair<int, int>> path;   // taps from the main menu to the page
    int x, y, w, h;                          // the row's rectangle
    int count;                               // values, stepped 0, 1, ... count - 1, 0
    int normal;                              // picture of value 0
    Stores (*stores)(int store, int value);  // the store ids a value is written as
    int store;
    int (*notice)(int value);                // the notice a step to `value` opens first, 0 none
};

int NoNotice(int)
{
    return 0;
}

// Must stay above kRows, which copies these pairs: objects in one source file are initialised in
// the order they are defined.
const std::pair<int, int> kCamera = Tile(0, 0), kAdas = Tile(1, 0), kRecord = Tile(0, 1), kSystem = Tile(2, 1);

// Zoom packs two stores into one row: v % 2 is the front and v >= 2 the rear, so 0 to 3 mean
// neither, front, rear, both, and value 2 writes front 0 and rear 1. A notice is given for the
// value stepped to: the zoom row asks at 1, 2 and 3 but not on the wrap to 0.
const RowCase kRows[] = {
    {"zoom", {kCamera}, 152, 0, 216, 240, 4, 244,
     [](int, int v) { return Stores{{STORE_FRONT_ZOOM, v % 2}, {STORE_REAR_ZOOM, v >= 2 ? 1 : 0}}; }, 0,
     [](int v) { return v >= 1 ? 924 : 0; }},
    {"rear flip", {kCamera}, 368, 0, 216, 240, 2, 252, Plain, STORE_REAR_FLIP, [](int v) { return v == 1 ? 925 : 0; }},
    {"speed unit", {kCamera}, 368, 240, 216, 240, 2, 279, Plain, STORE_SPEED_UNIT, NoNotice},
    {"speed in the video", {kCamera}, 584, 240, 216, 240, 2, 283, Plain, STORE_OSD_SPEED, NoNotice},
    {"cut-off voltage", {kRecord}, 152, 240, 432, 240, 10, 613, Plain, STORE_PARK_CUTOFF_VOLTAGE, NoNotice},
    {"cut-off time", {kRecord}, 584, 240, 216, 240, 7, 643, Plain, STORE_PARK_CUTOFF_TIME, NoNotice},
    {"drive impact", {kRecord, Tile(2, 0)}, 152, 0, 216, 240, 4, 570, Plain, STORE_DRIVE_IMPACT_SENSE, NoNotice},
    {"park impact", {kRecord, Tile(2, 0)}, 368, 0, 216, 240, 3, 578, Plain, STORE_PARK_IMPACT_SENSE, NoNotice},
    {"front motion", {kRecord, Tile(2, 0)}, 584, 0, 216, 240, 4, 584, Plain, STORE_FRONT_MOTION_SENSE, NoNotice},
    {"rear motion", {kRecord, Tile(2, 0)}, 152, 240, 216, 240, 4, 592, Plain, STORE_REAR_MOTION_SENSE, NoNotice},
    {"screen after a minute", {kSystem}, 152, 0, 216, 240, 3, 394, Plain, STORE_LCD_OFF_MODE,
     [](int v) { return v == 1 ? 922 : v == 2 ? 921 : 0; }},
    {"brightness", {kSystem}, 368, 0, 216, 240, 4, 400, Plain, STORE_LCD_BRIGHTNESS, NoNotice},
    {"menu always shown", {kSystem}, 584, 0, 216, 240, 2, 418, Plain, STORE_MENU_ALWAYS_ON, NoNotice},
    {"security light", {kSystem}, 152, 240, 216, 240, 2, 408, Plain, STORE_DRIVE_SECURITY_LED, NoNotice},
    {"summer time", {kSystem, Tile(1, 1)}, 329, 387, 294, 70, 2, 486, Plain, STORE_SUMMER_TIME, NoNotice},
    {"lane departure", {kAdas}, 152, 0, 216, 240, 4, 293,
     [](int, int v) {
         // Value 0 switches the warning off yet still writes a speed of 60, and value 2 writes 1
         // and 80. The speed unit is part of the row's stores because the pictures from 293 hold
         // for km/h alone; with mph the row shows others.
         const int speeds[] = {60, 60, 80, 100};
         return Stores{{STORE_ADAS_LDWS, v > 0 ? 1 : 0}, {STORE_LDWS_SPEED, speeds[v]}, {STORE_SPEED_UNIT, 0}};
     },
     0, NoNotice},
    {"stop and go", {kAdas}, 368, 0, 216, 240, 2, 309, Plain, STORE_ADAS_STOP_GO, NoNotice},
    {"speed cameras", {kAdas}, 584, 0, 216, 240, 2, 313, Plain, STORE_SPEEDCAM_ALERT, NoNotice},
    {"mobile cameras", {kAdas}, 584, 240, 216, 240, 2, 287, Plain, STORE_MOBILE_CAM_ALERT, NoNotice},
    {"warning sound", {kAdas, Tile(1, 1)}, 152, 0, 216, 240, 2, 342,
     [](int, int v) { return Stores{{STORE_ADAS_SOUND_1, v}, {STORE_ADAS_SOUND_2, v}, {STORE_ADAS_SOUND_3, v}}; }, 0,
     NoNotice},
    {"hourly time", {kAdas, Tile(1, 1)}, 368, 0, 216, 240, 2, 350, Plain, STORE_CLOCK_NOTICE, NoNotice},
    {"rest reminder", {kAdas, Tile(1, 1)}, 584, 0, 216, 240, 2, 346, Plain, STORE_DRIVE_TIME_NOTICE, NoNotice},
};

TEST_F(SettingScreen, EveryRowStepsInOrderShowsItsValueAndIsWrittenOnLeaving)
{
    for (const RowCase& row : kRows) {
        SCOPED_TRACE(row.name);
        Store(row.stores(row.store, 0));
        Enter();
        Taps(row.path);
        ASSERT_EQ(Mark(row.x, row.y), row.normal) << "opens at the stored value 0";
        // count + 1 steps: every value in order, the wrap to 0, and 1 again.
        for (int step = 1; step <= row.count + 1; step++) {
            // With count 4 the steps give 1, 2, 3, 0, 1. The last step past the wrap leaves the
            // row at 1, different from the stored 0, so that leaving has something to write.
            int value = step % row.count;
            Tap(row.x + row.w / 2, row.y + row.h / 2);
            // OK has to be tapped before the row is compared: the screen-after-a-minute row keeps
            // its old value if its notice is left to time out.
            if (int notice = row.notice(value)) {
                ASSERT_EQ(Mark(58, 53), notice) << "step to " << value << " asks first";
                Tap(kOkX, kAnswerY);
            }
            ASSERT_EQ(Mark(row.x, row.y), row.normal + value) << "step " << step;
        }
        int expected = 1 % row.count;
        size_t loads = main->Count(IPC_MSG_ID_KDMAIN_LOADSETTING);
        Tap(kLiveX, kLiveY);
        ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_LOADSETTING, loads + 1)) << "saved and loaded";
        ASSERT_TRUE(LeftForLive());
        for (const auto& s : row.stores(row.store, expected))
            EXPECT_EQ(Stored(s.first), s.second) << "store " << s.first;
        // Otherwise this row's exit request would satisfy LeftForLive for the next row.
        ClearRequests();
    }
}

TEST_F(SettingScreen, RowsMapStoredValuesTheyCannotShowOntoTheirOwn)
{
    // The picture follows from the value the row falls back to: for lane departure 293 + 3 = 296
    // stands for 100 km/h, 295 for 80, and 293 for off whatever speed is stored.
    struct Case {
        const char* name;
        Stores stored;
        std::pair<int, int> page;
        int x, y, picture;
    } cases[] = {
        // Rear zoom alone is "rear"; lane departure at 70 km/h is the fastest row value.
        {"rear zoom", {{STORE_FRONT_ZOOM, 0}, {STORE_REAR_ZOOM, 1}}, kCamera, 152, 0, 246},
        {"lane speed 70", {{STORE_ADAS_LDWS, 1}, {STORE_LDWS_SPEED, 70}}, kAdas, 152, 0, 296},
        {"lane speed 80", {{STORE_ADAS_LDWS, 1}, {STORE_LDWS_SPEED, 80}}, kAdas, 152, 0, 295},
        {"lane off at 100", {{STORE_ADAS_LDWS, 0}, {STORE_LDWS_SPEED, 100}}, kAdas, 152, 0, 293},
        // A security light mode the page cannot show opens as the default.
        {"security light 2", {{STORE_DRIVE_SECURITY_LED, 2}}, kSystem, 152, 240, 408 + 1},
        {"low-power parking", {{STORE_PARK_LOW_POWER, 1}, {STORE_PARK_RECORD_TYPE, 1}}, kRecord, 368, 0, 602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.stored);
        Enter();
        Tap(c.page);
        EXPECT_EQ(Mark(c.x, c.y), c.picture);
        Tap(kBackX, kBackY);
        Tap(kBackX, kBackY);
    }
    // Leaving without a step writes nothing: 70 km/h stays 70.
    Store({{STORE_ADAS_LDWS, 1}, {STORE_LDWS_SPEED, 70}});
    // The checks below count LOADSETTING and wait for an exit, and the exits of the loop's visits
    // are still in the record.
    ClearRequests();
    Enter();
    Tap(kAdas);
    Tap(kLiveX, kLiveY);
    ASSERT_TRUE(LeftForLive());
    // Had the row written the value it shows, 100 would be stored here.
    EXPECT_EQ(Stored(STORE_LDWS_SPEED), 70);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LOADSETTING), 0u);
}

TEST_F(SettingScreen, WithMphTheLaneRowShowsMphSpeeds)
{
    Store({{STORE_SPEED_UNIT, 1}, {STORE_ADAS_LDWS, 1}, {STORE_LDWS_SPEED, 80}});
    Enter();
    Tap(kAdas);
    EXPECT_EQ(Mark(152, 0), 303) << "80 km/h is shown as 50 mph";
}

TEST_F(SettingScreen, TheBrightnessRowPreviewsEachStep)
{
    Store({{STORE_LCD_BRIGHTNESS, 2}});
    Enter();
    Tap(kSystem);
    Tap(Tile(1, 0));
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_LIVE_BRIGHTNESS_TEST), 3);
    Tap(Tile(1, 0));
    // Waits for the second preview, as LastWord would otherwise be content with the first and
    // return 3. The step from 3 wraps to 0.
    ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_LIVE_BRIGHTNESS_TEST, 2));
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_LIVE_BRIGHTNESS_TEST), 0);
    // The preview is not a change until the page is left.
    EXPECT_EQ(GetSettingValue(STORE_LCD_BRIGHTNESS), 2);
}

TEST_F(SettingScreen, NoticesOfTheCameraAndScreenRowsTimeOutWithoutUndoingTheStep)
{
    struct Case {
        const char* name;
        std::pair<int, int> page, row;
        // The two camera rows keep the step, 244 + 1 and 252 + 1. The screen row shows 394 after
        // its time-out, its picture of value 0: there the step takes effect with OK and not
        // before.
        int x, y, notice, after;   // the row's picture once the notice is gone
    } cases[] = {
        {"zoom", kCamera, Tile(0, 0), 152, 0, 924, 245},
        {"rear flip", kCamera, Tile(1, 0), 368, 0, 925, 253},
        {"screen after a minute", kSystem, Tile(0, 0), 152, 0, 922, 394},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store({{STORE_FRONT_ZOOM, 0}, {STORE_REAR_ZOOM, 0}, {STORE_REAR_FLIP, 0}, {STORE_LCD_OFF_MODE, 0}});
        Enter();
        Tap(c.page);
        Tap(c.row);
        ASSERT_EQ(Mark(58, 53), c.notice);
        EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT), 0);
        Tick(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        EXPECT_EQ(Mark(c.x, c.y), c.after);
        EXPECT_EQ(Screen()->GetPopupKind(), -1);
        EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0);
        Tap(kBackX, kBackY);
        Tap(kBackX, kBackY);
    }
}

TEST_F(SettingScreen, HdrIsWrittenAtOnceWithTheCameraRowsAndRestartsTheUnit)
{
    Store({{STORE_FRONT_HDR, 1}, {STORE_OSD_SPEED, 1}});
    Enter();
    Tap(kCamera);
    Tap(Tile(2, 1));   // speed in the video: off (a cached change)
    // The list compared below must hold just what the HDR tap causes.
    ClearRequests();
    Tap(Tile(2, 0));   // HDR: off
    // The reset request is the later of the two, so once it has come the list is complete. The
    // order checked is the reload of the saved values, then the restart.
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_SETTING_RESET));
    std::vector<int> ids = Requests();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], IPC_MSG_ID_KDMAIN_LOADSETTING);
    EXPECT_EQ(ids[1], IPC_MSG_ID_KDMAIN_SETTING_RESET);
    EXPECT_EQ(Mark(58, 53), 877) << "the restart notice";
    EXPECT_EQ(Stored(STORE_FRONT_HDR), 0);
    EXPECT_EQ(Stored(STORE_OSD_SPEED), 0) << "the page's other rows go with it";
}

TEST_F(SettingScreen, TheCutOffTimeIsRefusedWhileParkingSleeps)
{
    Store({{STORE_PARK_LOW_POWER, 0}, {STORE_PARK_RECORD_TYPE, 1}, {STORE_PARK_CUTOFF_TIME, 3}});
    Enter();
    Tap(kRecord);
    Tap(Tile(1, 0));   // park type: time-lapse -> low power
    EXPECT_EQ(Mark(368, 0), 602);
    EXPECT_EQ(Mark(584, 240), 663) << "no time limit shown";
    // The screen's threads run in this process, so their output is caught. Tap returns after the
    // release was handled, which puts the log line inside the capture.
    testing::internal::CaptureStdout();
    Tap(Tile(2, 1));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Event : SETTING_RECORD_ID_BAT_CUT_TIME. skip. low power mode"), std::string::npos) << log;
    EXPECT_EQ(GetQ27RecordSetting(SETTING_RECORD_ID_BAT_CUT_TIME), 3);
}

TEST_F(SettingScreen, DriveOnlyMemoryDimsTheParkingTiles)
{
    Store({{STORE_MEMORY_ASSIGN, 3}, {STORE_PARK_CUTOFF_VOLTAGE, 2}, {STORE_PARK_CUTOFF_TIME, 1}});
    Enter();
    Tap(kRecord);
    EXPECT_EQ(Mark(368, 0), 606);
    // The dimmed tiles still show their values, from base pictures 633 and 657 in place of the
    // usual 613 and 643.
    EXPECT_EQ(Mark(152, 240), 633 + 2);
    EXPECT_EQ(Mark(584, 240), 657 + 1);
    // The middle pair is the centre of the cut-off voltage row, two tiles wide: 152 + 432 / 2 and
    // 240 + 240 / 2, which Tile does not give.
    for (auto row : {Tile(1, 0), std::make_pair(368, 360), Tile(2, 1)}) Tap(row);
    EXPECT_EQ(GetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE), 0) << "dead tiles";
    EXPECT_EQ(GetQ27RecordSetting(SETTING_RECORD_ID_BAT_CUT_VOLT), 2);
    EXPECT_EQ(GetQ27RecordSetting(SETTING_RECORD_ID_BAT_CUT_TIME), 1);
    Tap(Tile(0, 0));   // drive mode still answers
    EXPECT_EQ(Mark(152, 0), 556);
}

}  // namespace
