// The time page (the edited time reaches the board's clock, never the
// host's) and the pages over the live picture: the guide lines and the
// mounting angle, with the preview started and stopped through kdmain.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "board.h"
#include "clock_service.h"
#include "setting_fixture.h"

namespace {

using namespace setting_test;

// Keys of the time page (centres).
const std::pair<int, int> kTimeTab = {314, 42}, kDateTab = {638, 42};
// The upper key lowers the zone index and the lower key raises it. The list runs from +12:00 at
// index 0 to -12:00 at index 48, so the upper key moves the offset east.
const std::pair<int, int> kZoneUpper = {284, 138}, kZoneLower = {284, 341};
const std::pair<int, int> kHourUp = {455, 138}, kHourDown = {455, 341};
const std::pair<int, int> kMinuteUp = {669, 138}, kMinuteDown = {669, 341};
const std::pair<int, int> kDayUp = {241, 168}, kDayDown = {241, 391};
const std::pair<int, int> kMonthUp = {422, 168}, kMonthDown = {422, 391};
const std::pair<int, int> kYearUp = {659, 168}, kYearDown = {659, 391};

// Takes calendar numbers as people write them: the year in full, the month 1-12. timegm reads the
// fields as UTC whatever TZ says, while mktime would shift them by the local zone and break the
// first test, which sets TZ. March 2030 becomes tm_year 130, tm_mon 2.
time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

class SettingTime : public SettingScreen {
protected:
    void OpenTimePage()
    {
        Enter();
        Tap(Tile(2, 1));
        Tap(Tile(1, 1));
        ASSERT_STREQ(WindowName(), "Time Setting");
    }
    // The digits shown in a field: `count` pictures from (x, y), `w` apart.
    int Shown(int x, int y, int count, int w = 57)
    {
        int value = 0;
        for (int i = 0; i < count; i++) {
            int mark = Mark(x + i * w, y);
            // Pictures 464 to 473 are the digits 0 to 9. Pictures 467 and 465 give 3, then 3 * 10
            // + 1 = 31. Another picture in the field gives -1, which no expected value equals, so
            // a missing or misplaced digit fails the comparison.
            if (mark < 464 || mark > 473) return -1;
            value = value * 10 + mark - 464;
        }
        return value;
    }
    std::string Journal() { return gui.board.Journal(); }
};

TEST_F(SettingTime, TheEditedTimeSetsTheBoardClockAndKdmainIsTold)
{
    // The page edits UTC: a process running in another zone sets the same clock.
    setenv("TZ", "KST-9", 1);
    // The POSIX sign is reversed: KST-9 is nine hours ahead of UTC. A page that used local time
    // would show 19 for the hour below instead of 10.
    tzset();
    ASSERT_EQ(Clock_SetSystemTime(Utc(2030, 3, 31, 10, 20, 45)), 1);
    time_t hostBefore = time(nullptr);
    OpenTimePage();
    EXPECT_EQ(Shown(398, 184, 2), 10);
    EXPECT_EQ(Shown(612, 184, 2), 20);
    EXPECT_EQ(Mark(216, 242), 492) << "UTC+";
    Tap(kDateTab);
    EXPECT_EQ(Mark(0, 0), 225) << "the date title";
    EXPECT_EQ(Shown(184, 227, 2), 31);
    EXPECT_EQ(Shown(365, 227, 2), 3);
    EXPECT_EQ(Shown(545, 227, 4), 2030);
    Tap(kMonthDown);
    EXPECT_EQ(Shown(365, 227, 2), 2);
    EXPECT_EQ(Shown(184, 227, 2), 28) << "31 February is cut to the month";
    Tap(kYearUp);
    EXPECT_EQ(Shown(545, 227, 4), 2031);
    Shot("setting-date");
    Tap(kTimeTab);
    Tap(kHourUp);
    Tap(kHourUp);
    Tap(kMinuteDown);
    EXPECT_EQ(Shown(398, 184, 2), 12);
    EXPECT_EQ(Shown(612, 184, 2), 19);
    Shot("setting-time");
    // The tolerance covers the clock running on during the taps. The edited date lies about eleven
    // months away, so a premature write could not pass.
    EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(Utc(2030, 3, 31, 10, 20, 45)), 30.0)
        << "nothing set yet";

    ClearRequests();
    Tap(kBackX, kBackY);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_TIME_CHANGE));
    EXPECT_STREQ(WindowName(), "System");
    // The seconds come out as 0, not carried on from the 45 the clock started with; 3 seconds of
    // slack allow for it running on.
    EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(Utc(2031, 2, 28, 12, 19, 0)), 3.0);
    EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(hostBefore), 30.0) << "the host clock stays";
    EXPECT_NE(Journal().find("clock: wall time set to"), std::string::npos) << Journal();
    // TZ and the C library's zone state belong to the whole process, so later tests would
    // otherwise inherit the nine hours.
    unsetenv("TZ");
    tzset();
}

TEST_F(SettingTime, DateArrowsWrapAndFollowTheMonthLengths)
{
    // The year keys wrap between 2022 and 2037. A clock in 2020 lies below that range and opens at
    // 1 January 2015, from where a step up gives 2016 and not 2022. Month and day wrap without a
    // carry: December up stays in 2030, and 30 April up is 1 April.
    struct Case {
        const char* name;
        time_t clock;
        std::vector<std::pair<int, int>> taps;   // on the date tab
        int year, month, day;
    } cases[] = {
        {"2037 up is 2022", Utc(2037, 6, 15, 8, 0, 0), {kYearUp}, 2022, 6, 15},
        {"2022 down is 2037", Utc(2022, 6, 15, 8, 0, 0), {kYearDown}, 2037, 6, 15},
        {"an unset clock opens at 2015", Utc(2020, 6, 15, 8, 0, 0), {}, 2015, 1, 1},
        {"and goes up to 2016", Utc(2020, 6, 15, 8, 0, 0), {kYearUp}, 2016, 1, 1},
        {"31 March down, common year", Utc(2030, 3, 31, 8, 0, 0), {kMonthDown}, 2030, 2, 28},
        {"31 March down, leap year", Utc(2028, 3, 31, 8, 0, 0), {kMonthDown}, 2028, 2, 29},
        {"29 February to a common year", Utc(2028, 2, 29, 8, 0, 0), {kYearUp}, 2029, 2, 28},
        {"December up is January", Utc(2030, 12, 5, 8, 0, 0), {kMonthUp}, 2030, 1, 5},
        {"January down is December", Utc(2030, 1, 5, 8, 0, 0), {kMonthDown}, 2030, 12, 5},
        {"last day up is the first", Utc(2030, 4, 30, 8, 0, 0), {kDayUp}, 2030, 4, 1},
        {"first day down is the last", Utc(2030, 2, 1, 8, 0, 0), {kDayDown}, 2030, 2, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Clock_SetSystemTime(c.clock), 1);
        OpenTimePage();
        Tap(kDateTab);
        Taps(c.taps);
        struct tm t = Screen()->GetEditTime();
        EXPECT_EQ(t.tm_year + 1900, c.year);
        EXPECT_EQ(t.tm_mon + 1, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(Shown(184, 227, 2), c.day);
        EXPECT_EQ(Shown(545, 227, 4), c.year);
        EXPECT_EQ(t.tm_sec, 0);
        Tap(kLiveX, kLiveY);
    }
}

TEST_F(SettingTime, HourAndMinuteWrapAroundTheDay)
{
    ASSERT_EQ(Clock_SetSystemTime(Utc(2030, 5, 5, 23, 59, 0)), 1);
    OpenTimePage();
    Tap(kHourUp);
    Tap(kMinuteUp);
    // No carry between the fields: hour 23 wraps to 0 first, and minute 59 wrapping to 0 leaves it
    // there instead of making it 1. The way down borrows nothing either, so 0:00 becomes 23:59.
    EXPECT_EQ(Shown(398, 184, 2), 0);
    EXPECT_EQ(Shown(612, 184, 2), 0);
    Tap(kHourDown);
    Tap(kMinuteDown);
    EXPECT_EQ(Shown(398, 184, 2), 23);
    EXPECT_EQ(Shown(612, 184, 2), 59);
    // Back at 23:59, yet still marked as changed: the flag tells that arrows were used, not that
    // the time differs.
    EXPECT_EQ(Screen()->IsTimeChanged(), 1);
}

TEST_F(SettingTime, AReopenedPageSetsTheClockAgainFromAFreshReading)
{
    ASSERT_EQ(Clock_SetSystemTime(Utc(2030, 5, 5, 8, 30, 40)), 1);
    OpenTimePage();
    Tap(kHourUp);
    Tap(kBackX, kBackY);
    EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(Utc(2030, 5, 5, 9, 30, 0)), 3.0);
    // Moves the clock while the page is closed. Had the page kept its earlier edit, leaving it
    // again would give 9:30 and not 14:10.
    ASSERT_EQ(Clock_SetSystemTime(Utc(2030, 5, 5, 14, 10, 50)), 1);
    Tap(Tile(1, 1));   // the time page again, no arrow touched
    Tap(kBackX, kBackY);
    EXPECT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_TIME_CHANGE, 2));
    EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(Utc(2030, 5, 5, 14, 10, 0)), 3.0)
        << "the seconds are dropped";
}

TEST_F(SettingTime, TheZoneStepsThroughHalfHoursAndIsASettingNotAClockChange)
{
    // The offset in hours is (24 - index) / 2: index 24 is +00:00, 23 is +00:30, 25 is -00:30.
    // Zero is shown with the plus sign.
    Store({{STORE_TIME_ZONE_INDEX, 24}});
    OpenTimePage();
    struct Step {
        std::pair<int, int> key;
        int index;
        int sign;        // 491 '-' or 492 '+'
        int digits[4];   // hh mm
    } steps[] = {
        {kZoneUpper, 23, 492, {0, 0, 3, 0}}, {kZoneLower, 24, 492, {0, 0, 0, 0}}, {kZoneLower, 25, 491, {0, 0, 3, 0}},
        {kZoneUpper, 24, 492, {0, 0, 0, 0}},
    };
    for (const Step& s : steps) {
        Tap(s.key);
        EXPECT_EQ(GetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE), s.index);
        EXPECT_EQ(Mark(216, 242), s.sign);
        const int x[4] = {242, 263, 294, 315};
        // The zone digits are a different picture set, from 494 for 0, than the 464 set Shown
        // reads. For index 23 the four are 494, 494, 497, 494, and picture 493 between hours and
        // minutes does not change.
        for (int i = 0; i < 4; i++) EXPECT_EQ(Mark(x[i], 242), 494 + s.digits[i]) << s.index << " digit " << i;
        EXPECT_EQ(Mark(284, 242), 493);
    }
    // The ends of the list wrap: 0 (+12:00) and 48 (-12:00).
    for (int i = 0; i < 24; i++) Tap(kZoneUpper);
    EXPECT_EQ(GetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE), 0);
    EXPECT_EQ(Mark(242, 242), 494 + 1);
    Tap(kZoneUpper);
    EXPECT_EQ(GetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE), 48);
    Tap(kZoneLower);
    EXPECT_EQ(GetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE), 0);
    Tap(kZoneUpper);   // 48
    // Zone steps do not raise the flag that the hour and minute arrows set, so leaving has no
    // clock to write.
    EXPECT_EQ(Screen()->IsTimeChanged(), 0);
    Tap(kLiveX, kLiveY);
    ASSERT_TRUE(LeftForLive());
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_TIME_CHANGE), 0u) << "the clock was not touched";
    EXPECT_EQ(Stored(STORE_TIME_ZONE_INDEX), 48);
}

// ---- guide lines ----------------------------------------------------------------

class SettingLive : public SettingScreen {
protected:
    // The guide-line page, with kdmain's answer that the preview runs.
    void OpenGuideLines()
    {
        Enter();
        Tap(Tile(1, 0));
        ClearRequests();
        Tap(Tile(0, 1));
        ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_ON));
        ASSERT_EQ(Mark(58, 53), 912) << "waiting for the preview";
        // The test plays kdmain here: the page holds the notice with picture 912 until told that
        // the preview runs, and then opens its window.
        Tell(IPC_MSG_ID_KDSCREEN_LIVE_START);
        ASSERT_STREQ(WindowName(), "warning live");
    }
    // Reads the lines as the page is editing them. The store can hold other values until the page
    // is left by SAVE or BACK, which is why the tests compare both.
    int Bonnet()
    {
        int horizon, bonnet, center;
        Screen()->GetGuideLines(&horizon, &bonnet, &center);
        return bonnet;
    }
    int Center()
    {
        int horizon, bonnet, center;
        Screen()->GetGuideLines(&horizon, &bonnet, &center);
        return center;
    }
};

// The bonnet line is a display y, so its up key lowers the number; the centre line is an x and its
// right key raises it.
const std::pair<int, int> kBonnetUp = {753, 184}, kBonnetDown = {753, 317};
const std::pair<int, int> kCenterLeft = {47, 184}, kCenterRight = {47, 317};
const std::pair<int, int> kLiveBack = {55, 37}, kLiveInit = {628, 37}, kLiveSave = {745, 37};

TEST_F(SettingLive, ArrowsMoveTheLinesInFivesUpToTheirLimits)
{
    // A step is 5, cut at the limits: the bonnet line stays within 240 to 427 and the centre line
    // within 200 to 600. So 244 goes to 240 and not 239, 424 to 427 and not 429, and a line on its
    // limit does not move.
    struct Case {
        int bonnet, center;
        std::pair<int, int> key;
        int bonnetAfter, centerAfter;
    } cases[] = {
        {244, 400, kBonnetUp, 240, 400},   {240, 400, kBonnetUp, 240, 400},   {300, 400, kBonnetUp, 295, 400},
        {424, 400, kBonnetDown, 427, 400}, {427, 400, kBonnetDown, 427, 400}, {300, 400, kBonnetDown, 305, 400},
        {300, 597, kCenterRight, 300, 600}, {300, 600, kCenterRight, 300, 600},
        {300, 203, kCenterLeft, 300, 200}, {300, 200, kCenterLeft, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bonnet) + "/" + std::to_string(c.center));
        ClearRequests();
        Store({{STORE_ADAS_BONNET, c.bonnet}, {STORE_ADAS_CENTER, c.center}});
        OpenGuideLines();
        EXPECT_EQ(Mark(0, c.bonnet), 336) << "the bonnet line where it is stored";
        EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0) << "no idle time-out over the preview";
        Tap(c.key);
        EXPECT_EQ(Bonnet(), c.bonnetAfter);
        EXPECT_EQ(Center(), c.centerAfter);
        EXPECT_EQ(Mark(0, c.bonnetAfter), 336);
        EXPECT_EQ(PixelAt(c.centerAfter, 100), GetGuiColorByIndex(GuiGetSurface(), 36)) << "the red centre line";
        // Taken 40 pixels left of the centre line, where nothing is drawn: a top byte of 0 is a
        // fully transparent pixel.
        EXPECT_EQ(PixelAt(c.centerAfter - 40, 100) >> 24, 0u) << "the live picture shows through";
        EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0) << "touches do not start it";
        Shot("setting-guide-lines");
        // SAVE: written, the preview stopped, and on kdmain's answer the live view.
        Tap(kLiveSave);
        EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_OFF));
        EXPECT_STREQ(WindowName(), "ADAS");
        // OpenGuideLines cleared the record, so exits of earlier cases do not count. The exit must
        // wait for LIVE_STOP, told next.
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 0u) << "not before the preview stops";
        Tell(IPC_MSG_ID_KDSCREEN_LIVE_STOP);
        ASSERT_TRUE(LeftForLive());
        EXPECT_EQ(Stored(STORE_ADAS_BONNET), c.bonnetAfter);
        EXPECT_EQ(Stored(STORE_ADAS_CENTER), c.centerAfter);
    }
}

TEST_F(SettingLive, BackWritesTheLinesAndStaysOnTheDriverAssistancePage)
{
    Store({{STORE_ADAS_BONNET, 300}});
    OpenGuideLines();
    Tap(kBonnetDown);
    Tap(kLiveBack);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_OFF));
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_STOP);
    EXPECT_STREQ(WindowName(), "ADAS");
    EXPECT_EQ(Screen()->GetLiveKind(), 0);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0) << "the idle time-out runs again";
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 0u);
    EXPECT_EQ(GetSettingValue(STORE_ADAS_BONNET), 305);
}

TEST_F(SettingLive, InitShowsTheDefaultsWithoutWritingThem)
{
    Store({{STORE_ADAS_BONNET, 300}, {STORE_ADAS_CENTER, 250}});
    OpenGuideLines();
    Tap(kLiveInit);
    EXPECT_EQ(Bonnet(), GetSettingDefaultValue(STORE_ADAS_BONNET));
    EXPECT_EQ(Center(), GetSettingDefaultValue(STORE_ADAS_CENTER));
    EXPECT_EQ(Mark(0, Bonnet()), 336);
    EXPECT_EQ(GetSettingValue(STORE_ADAS_BONNET), 300);
    EXPECT_EQ(GetSettingValue(STORE_ADAS_CENTER), 250);
}

TEST_F(SettingLive, StoredLinesOutsideTheirRangesAreCorrectedWhenThePageOpens)
{
    // A bonnet line at 100 sends the horizon and bonnet lines back to their defaults, while a
    // centre line at 700, past its limit of 600, becomes 400 and leaves the other two alone.
    struct Case {
        Stores stored;
        // The bonnet line must be the second entry of each list: the check of the saved value
        // reads after[1].
        Stores after;
    } cases[] = {
        {{{STORE_ADAS_HORIZON, 200}, {STORE_ADAS_BONNET, 100}, {STORE_ADAS_CENTER, 400}},
         {{STORE_ADAS_HORIZON, GetSettingDefaultValue(STORE_ADAS_HORIZON)},
          {STORE_ADAS_BONNET, GetSettingDefaultValue(STORE_ADAS_BONNET)}}},
        {{{STORE_ADAS_HORIZON, 200}, {STORE_ADAS_BONNET, 300}, {STORE_ADAS_CENTER, 700}},
         {{STORE_ADAS_HORIZON, 200}, {STORE_ADAS_BONNET, 300}, {STORE_ADAS_CENTER, 400}}},
    };
    for (const Case& c : cases) {
        Store(c.stored);
        Enter();
        // Opening the driver assistance page is enough for the correction; the guide-line page is
        // not opened.
        Tap(Tile(1, 0));
        EXPECT_EQ(Screen()->IsSettingChanged(), 1) << "the correction is saved with the page";
        for (const auto& s : c.after) EXPECT_EQ(GetSettingValue(s.first), s.second) << "store " << s.first;
        Tap(kBackX, kBackY);
        Tap(kBackX, kBackY);
        EXPECT_TRUE(LeftForLive());
        EXPECT_EQ(Stored(STORE_ADAS_BONNET), c.after[1].second);
        // Without this the next case's LeftForLive would find this case's exit and return at once.
        ClearRequests();
    }
}

// ---- mounting angle -------------------------------------------------------------

TEST_F(SettingLive, TheVehiclePictureAndItsGuideFollowTheTypeAndAreStored)
{
    Store({{STORE_CAR_TYPE, 0}});
    Enter();
    Tap(Tile(0, 0));
    ClearRequests();
    Tap(Tile(0, 1));   // ANGLE
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_ON));
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_START);
    ASSERT_STREQ(WindowName(), "angle live");
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_SETUPHELPER_INIT));
    // Types 0, 1 and 2 with their pictures and the height of the guide. The fourth row repeats the
    // first because the third tap wraps from 2 to 0.
    struct Type {
        int vehicle, guideY, guide;
    } types[] = {{265, 198, 271}, {267, 156, 272}, {269, 117, 273}, {265, 198, 271}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        if (i > 0) Tap(701, 432);
        EXPECT_EQ(Mark(620, 394), types[i].vehicle);
        EXPECT_EQ(Mark(0, types[i].guideY), types[i].guide);
        EXPECT_EQ(Mark(43, 383), 274);
        EXPECT_EQ(GetSettingValue(STORE_CAR_TYPE), i % 3) << "written at once";
        EXPECT_EQ(Screen()->GetPageState(), SETTING_PAGE_ANGLE);
        Shot((std::string("setting-angle-") + std::to_string(i)).c_str());
    }
    Tap(701, 432);   // SUV
    // BACK: the camera page at once; the preview stop changes nothing more.
    Tap(kLiveBack);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_OFF));
    EXPECT_STREQ(WindowName(), "Camera");
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_STOP);
    EXPECT_STREQ(WindowName(), "Camera");
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 0u);
    // LIVE: on to the live view once the preview has stopped.
    Tap(Tile(0, 1));
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_START);
    EXPECT_EQ(Mark(620, 394), 267) << "the stored type";
    Tap(kLiveSave);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 0u);
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_STOP);
    ASSERT_TRUE(LeftForLive());
    EXPECT_EQ(Stored(STORE_CAR_TYPE), 1);
}

TEST_F(SettingLive, WithoutThePreviewTheWaitNoticeStays)
{
    Enter();
    Tap(Tile(0, 0));
    Tap(Tile(0, 1));
    // Neither another message from kdmain nor a tap may stand in for LIVE_START: the notice has to
    // stay.
    Tell(IPC_MSG_ID_KDSCREEN_GPS_CONNECT);
    Tap(400, 240);
    EXPECT_EQ(Mark(58, 53), 912);
    EXPECT_EQ(Screen()->GetLiveKind(), 2);
    // kdmain ends settings mode meanwhile: nothing changed, nothing saved.
    Tell(IPC_MSG_ID_KDSCREEN_EXIT_SETTING);
    // LOADSETTING follows a save, so none means nothing was written.
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LOADSETTING), 0u);
}

TEST_F(SettingLive, TheSetupHelperLeavesAfterAMinuteEvenWhileTouched)
{
    Enter();
    Tap(kBackX, kBackY);   // back to the live view first
    ASSERT_TRUE(LeftForLive());
    // Drops the exit just seen, or the LeftForLive at the end would be satisfied by it.
    ClearRequests();
    // The live screen hands over to the setup helper without a new entry.
    GotoSetuphelperFromRecordingApp();
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_ON));
    EXPECT_EQ(Screen()->IsExited(), 0);
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_START);
    ASSERT_STREQ(WindowName(), "angle live");
    EXPECT_EQ(Mark(0, 0), 326);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0) << "the helper's minute runs";
    Tap(701, 432);
    Tick(GUI_TIMER_ID_SETTING_EXIT);
    // No LIVE_STOP is told here: on the time-out the screen leaves without kdmain's answer, while
    // the keys wait for it.
    EXPECT_TRUE(LeftForLive());
    EXPECT_EQ(Mark(0, 0), 829);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_FRONT_LIVE_OFF), 1u) << "the preview is stopped on the way";
    EXPECT_EQ(Stored(STORE_CAR_TYPE), 1);
}

TEST_F(SettingLive, TheSetupHelperKeysSaveAndLeaveOnThePreviewStop)
{
    GotoSetuphelperFromRecordingApp();
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_ON));
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_START);
    Tap(701, 432);
    Tap(kLiveSave);   // 613
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_FRONT_LIVE_OFF));
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_LOADSETTING)) << "saved before the preview stops";
    // Picture 913 stands while the stop is awaited, and the exit follows LIVE_STOP and not the
    // key.
    EXPECT_EQ(Mark(58, 53), 913);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 0u);
    Tell(IPC_MSG_ID_KDSCREEN_LIVE_STOP);
    EXPECT_TRUE(LeftForLive());
    EXPECT_EQ(Stored(STORE_CAR_TYPE), 1);
}

}  // namespace
