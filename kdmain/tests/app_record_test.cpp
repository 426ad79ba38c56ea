// Recording control in process: the stop arbitration, every stop's
// continuation, the stop request itself, the re-label of a pending stop, the
// parking time-out, the recorder-info record sent with a start, and the
// settings apply.
#include <gtest/gtest.h>

#include <cstring>

#include "app_loop_fixture.h"
#include "app_record.h"
#include "app_setting.h"
#include "app_timer.h"
#include "kdcapture_info.h"
#include "settings_getters.h"

namespace {

using apptest::AppLoop;
using apptest::Posted;

class KdmainRecordControl : public AppLoop {};

// Setting ids the cases change.
const int kAutoPark = 3;
const int kParkRecordType = 44;
const int kParkLowPower = 55;
const int kParkCutoffTime = 2;
const int kDriveFileLength = 240;
const int kEventPreLength = 241;
const int kEventPostLength = 242;

int32_t Word(const IPC_MESSAGE& m, int offset)
{
    int32_t value;
    memcpy(&value, m.data + offset, sizeof(value));
    return value;
}

}  // namespace

// {pending stop, new command} -> the command runs or is left to the pending
// stop, and what the pending stop is afterwards (0: taken over, its
// continuation does nothing).
TEST_F(KdmainRecordControl, StopArbitrationRunsOrRefusesTheNewCommand)
{
    const struct {
        int pending;
        int command;
        int runs;
        int pendingAfter;
        const char* line;
    } cases[] = {
        {-1, 234, 1, -1, "Stop status is none(-1). Run command(234)"},
        {0, 201, 1, 0, "Stop status is none(0). Run command(201)"},
        // Power-off class: nothing takes over, the unit is about to switch off.
        {15, 234, 0, 15, "Stop status is power-off(15). Cancel command(234)"},
        {8, 238, 0, 8, "Stop status is power-off(8). Cancel command(238)"},
        {16, 200, 0, 16, "Stop status is power-off(16). Cancel command(200)"},
        {20, 222, 0, 20, "Stop status is power-off(20). Cancel command(222)"},
        // Reset class: only power-off commands take over.
        {9, 234, 1, 0, "Stop status is reset(9). Run power-off command(234)"},
        {9, 230, 1, 0, "Stop status is reset(9). Run power-off command(230)"},
        {9, 201, 0, 9, "Stop status is reset(9). Cancel command(201)"},
        {29, 238, 1, 0, "Stop status is reset(29). Run power-off command(238)"},
        {19, 236, 0, 19, "Stop status is reset(19). Cancel command(236)"},
        // Temp-off: power-off commands but not a second high temperature.
        {14, 234, 1, 0, "Stop status is temp-off(14). Run power-off command(234)"},
        {14, 230, 0, 14, "Stop status is temp-off(14). Cancel command(230)"},
        {14, 201, 0, 14, "Stop status is temp-off(14). Cancel command(201)"},
        // Other stops: power-off and reset commands take over, others wait.
        {7, 234, 1, 0, "Stop status is etc(7). Run power-off command(234)"},
        {7, 201, 1, 0, "Stop status is etc(7). Run reset command(201)"},
        {7, 399, 1, 0, "Stop status is etc(7). Run reset command(399)"},
        {2, 236, 1, 0, "Stop status is etc(2). Run reset command(236)"},
        {3, 268, 0, 3, "Stop command(268) is not clear. Run prev-stop command(3)"},
        {33, 343, 0, 33, "Stop command(343) is not clear. Run prev-stop command(33)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pending) + " / " + std::to_string(c.command));
        pendingStopType = c.pending;
        int runs = -1;
        Logged([&] { runs = AppRecordStopDuplicateCheck(c.command); });
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(pendingStopType, c.pendingAfter);
        EXPECT_TRUE(InLog(c.line)) << log;
        EXPECT_EQ(InLog("is cancel("), c.runs == 1 && c.pending > 0) << log;
    }
}

// What each stop type does once the recorder confirms the stop.
TEST_F(KdmainRecordControl, EachContinuationPostsItsMessageOrEndsTheRun)
{
    const struct {
        int type;
        int posted;        // internal message, 0 none
        int param;
        int screen;        // IPC to kdscreen, 0 none
        int notice;        // notification value, 0 none
        POWER_OFF power;   // {0, 0}: the run goes on
    } cases[] = {
        {1, 266, 1, 0, 0, {0, 0}},      {2, 0, 0, 2027, 0, {0, 0}},     {3, 264, 1, 0, 0, {0, 0}},
        {4, 0, 0, 0, 0, {0, 0}},        {5, 0, 0, 2030, 0, {0, 0}},     {6, 264, 1, 0, 0, {0, 0}},
        {7, 271, 1, 0, 0, {0, 0}},      {8, 0, 0, 0, 0, {5, 0}},        {9, 0, 0, 0, 0, {7, 0}},
        {10, 338, 0, 0, 0, {0, 0}},     {11, 209, 0, 0, 0, {0, 0}},     {12, 209, 2, 0, 0, {0, 0}},
        {13, 209, 2, 0, 0, {0, 0}},     {14, 0, 0, 2083, 0, {10, 0}},   {15, 0, 0, 2086, 0, {8, 0}},
        {16, 0, 0, 2086, 0, {9, 0}},    {17, 0, 0, 0, 0, {0, 0}},       {18, 0, 0, 0, 0, {7, 2}},
        {19, 0, 0, 0, 0, {7, 1}},       {20, 0, 0, 0, 0, {4, 0}},       {21, 0, 0, 0, 0, {7, 3}},
        {22, 0, 0, 0, 44, {0, 0}},      {23, 266, 1, 0, 0, {0, 0}},     {24, 273, 1, 0, 0, {0, 0}},
        {25, 200, 0, 0, 0, {0, 0}},     {26, 0, 0, 0, 0, {7, 5}},       {27, 0, 0, 0, 0, {7, 6}},
        {28, 0, 0, 0, 0, {7, 7}},       {29, 0, 0, 0, 0, {7, 8}},       {30, 0, 0, 0, 0, {7, 9}},
        {31, 263, 0, 0, 0, {0, 0}},     {32, 0, 0, 0, 0, {7, 10}},      {33, 0, 0, 0, 0, {0, 0}},
        {34, 216, 0, 0, 0, {0, 0}},     {35, 264, 1, 0, 0, {0, 0}},     {0, 0, 0, 0, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("stop type " + std::to_string(c.type));
        Drain();
        pendingStopType = c.type;
        POWER_OFF out = {-1, -1};
        int filled = -1;
        Logged([&] { filled = AppRecordStopDone(&out); });
        bool ends = c.power.command != 0;
        EXPECT_EQ(filled, ends ? 1 : 0);
        EXPECT_EQ(out.command, c.power.command);
        EXPECT_EQ(out.subtype, c.power.subtype);
        EXPECT_EQ(pendingStopType, -1);

        std::vector<Posted> posted = PostedMessages();
        if (c.posted != 0) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].id, c.posted);
            EXPECT_EQ(posted[0].param1, c.param);
        } else {
            EXPECT_TRUE(posted.empty()) << posted[0].id;
        }
        std::vector<IPC_MESSAGE> screen = Sent(IPC_MSG_TYPE_KDSCREEN);
        std::vector<int> notices = Notices(screen);
        int commands = 0;
        for (const IPC_MESSAGE& m : screen) {
            if (m.id == IPC_MSG_ID_KDSCREEN_NOTIFICATION) continue;
            commands++;
            EXPECT_EQ(m.id, c.screen);
        }
        EXPECT_EQ(commands, c.screen != 0 ? 1 : 0);
        EXPECT_EQ(notices, c.notice != 0 ? std::vector<int>{c.notice} : std::vector<int>{});
    }
}

// The continuation of a park-key or ACC-off stop: a reset into parking only
// while parking is allowed at all.
TEST_F(KdmainRecordControl, AccOffStopResetsIntoParkingOnlyWhenParkingIsAllowed)
{
    const struct {
        int autoPark;
        int parkMode;
        POWER_OFF power;
    } cases[] = {{1, 0, {7, 1}}, {1, 1, {7, 1}}, {0, 0, {6, 0}}, {1, 2, {6, 0}}};
    for (const auto& c : cases) {
        SaveSettingValue(kAutoPark, c.autoPark);
        SaveSettingValue(kParkRecordType, c.parkMode);
        pendingStopType = RECORD_STOP_REQUEST_ACC_OFF;
        POWER_OFF out = {-1, -1};
        EXPECT_EQ(AppRecordStopDone(&out), 1);
        EXPECT_EQ(out.command, c.power.command) << c.autoPark << "/" << c.parkMode;
        EXPECT_EQ(out.subtype, c.power.subtype) << c.autoPark << "/" << c.parkMode;
    }
}

// A stop goes to the recorder once; power-off stops as 4006, the others as
// 4002; the start watchdogs give way to the stop watchdog.
TEST_F(KdmainRecordControl, StopIsAskedOnceAndPowerOffStopsAreFastStops)
{
    const struct {
        int type;
        int command;
    } cases[] = {{2, 4002}, {7, 4002}, {8, 4006}, {15, 4002}, {19, 4006}, {20, 4006}, {28, 4006}, {29, 4006},
                 {30, 4006}, {31, 4002}};
    for (const auto& c : cases) {
        SCOPED_TRACE("stop type " + std::to_string(c.type));
        Drain();
        pendingStopType = -1;
        appContext.info.recordStatus = 1;
        appContext.info.eventStatus = 1;
        StartTimer(APP_TIMER_ID_RECORD_START_WAIT, 60000);
        StartTimer(APP_TIMER_ID_ENCODER_ALIVE, 20000);
        EXPECT_EQ(AppRecordStop(0, 0, 1, c.type), 1);
        EXPECT_EQ(pendingStopType, c.type);
        EXPECT_EQ(appContext.info.recordStatus, 0);
        EXPECT_EQ(appContext.info.eventStatus, 0);
        EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_RECORD_START_WAIT));
        EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_ENCODER_ALIVE));
        EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_RECORD_STOP_WAIT));
        std::vector<IPC_MESSAGE> recorder = Sent(IPC_MSG_TYPE_KDCAPTURE);
        ASSERT_EQ(recorder.size(), 1u);
        EXPECT_EQ(recorder[0].id, c.command);
        EXPECT_EQ(recorder[0].size, 772);
        EXPECT_EQ(Notices(Sent(IPC_MSG_TYPE_KDSCREEN)), std::vector<int>{14});

        // A second stop while this one is pending reaches nobody.
        int second = -1;
        Logged([&] { second = AppRecordStop(1, 1, 1, 9); });
        EXPECT_EQ(second, 0);
        EXPECT_EQ(pendingStopType, c.type);
        EXPECT_TRUE(InLog(" Already stop is requested. but encoder is not stopped.(" + std::to_string(c.type) + ") "));
        EXPECT_TRUE(Sent(IPC_MSG_TYPE_KDCAPTURE).empty());
        KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    }
}

TEST_F(KdmainRecordControl, RelabelKeepsProtectedStops)
{
    const struct {
        int pending;
        int requested;
        int after;
    } cases[] = {{16, 3, 16}, {7, 3, 3}, {-1, 3, 3}, {9, 7, 9}, {14, 3, 14}, {19, 7, 19}, {32, 7, 32},
                 {17, 7, 7},  {31, 3, 3}, {0, 7, 7}};
    for (const auto& c : cases) {
        pendingStopType = c.pending;
        AppRecordStopRequestTypeChange(c.requested);
        EXPECT_EQ(pendingStopType, c.after) << c.pending << " -> " << c.requested;
    }
}

// The parking time-out: a service override wins, the sleep setting gives a
// minute, else the limit setting; "no limit" leaves timer 17 unarmed.
TEST_F(KdmainRecordControl, ParkingTimeoutFollowsOverrideSleepAndLimit)
{
    const struct {
        int overrideMs;
        int sleep;
        int limitIndex;    // 0-5: 3 to 48 hours, 6: none
        int value;
        bool armed;
    } cases[] = {
        {0, 0, 6, 0, false},
        {0, 0, 0, 3 * 3600 * 1000, true},
        {0, 0, 5, 48 * 3600 * 1000, true},
        {0, 1, 6, 60000, true},
        {0, 1, 0, 60000, true},
        {5000, 1, 0, 5000, true},
        {5000, 0, 6, 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.overrideMs) + "/" + std::to_string(c.sleep) + "/" + std::to_string(c.limitIndex));
        appContext.parkTimeout = 0;
        appContext.parkTimeoutOverride = c.overrideMs;
        SaveSettingValue(kParkLowPower, c.sleep);
        SaveSettingValue(kParkCutoffTime, c.limitIndex);
        Logged([] { AppStartParkTimeout(1); });
        EXPECT_EQ(appContext.parkTimeoutValue, c.value);
        EXPECT_EQ(IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT) != 0, c.armed);
        // A second park start keeps the running time-out.
        Logged([] { AppStartParkTimeout(1); });
        EXPECT_TRUE(InLog("[Park Record] - Continue Park Time Out. Value - " + std::to_string(c.value))) << log;
        AppStartParkTimeout(0);
        EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT));
        EXPECT_EQ(appContext.parkTimeout, 0);
    }
}

// The start sends the whole record; its durations are milliseconds of the
// configured lengths, and the start watchdogs run.
TEST_F(KdmainRecordControl, StartSendsTheRecorderRecordWithDurationsInMilliseconds)
{
    SaveSettingValue(kDriveFileLength, 10);
    SaveSettingValue(kEventPreLength, 4);
    SaveSettingValue(kEventPostLength, 6);
    const struct {
        int recordMode;
        int startType;
        int mute;
        int command;
    } cases[] = {{0, 0, 0, 4001}, {0, 1, 1, 4004}, {1, 1, 0, 4005}, {1, 0, 16, 4001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Drain();
        appContext.info.recordMode = c.recordMode;
        EXPECT_EQ(AppRecordStart(c.startType, c.mute), 1);
        std::vector<IPC_MESSAGE> recorder = Sent(IPC_MSG_TYPE_KDCAPTURE);
        ASSERT_FALSE(recorder.empty());
        const IPC_MESSAGE& start = recorder.back();
        EXPECT_EQ(start.id, c.command);
        ASSERT_EQ(start.size, 772);
        EXPECT_EQ(Word(start, 12), c.recordMode);                       // recordMode
        EXPECT_EQ(Word(start, 376), 10000);                             // driveDuration
        EXPECT_EQ(Word(start, 384), 4000);                              // eventPreDuration
        EXPECT_EQ(Word(start, 388), 6000);                              // eventDuration
        EXPECT_EQ(Word(start, 184), 1920);                              // captureWidth[0]
        EXPECT_GE(static_cast<uint32_t>(Word(start, 280)), 10u * 7000000 / 8);  // fixedDrv[0] holds ten seconds
        EXPECT_EQ(static_cast<uint8_t>(start.data[426]), 1);            // fixedEnable
        EXPECT_EQ(static_cast<uint8_t>(start.data[720]), c.mute);       // returnMute
        EXPECT_EQ(static_cast<uint8_t>(start.data[36]), 0);             // rearTotal
        EXPECT_EQ(Word(start, 44), -1);                                 // rearResolution[0]
        EXPECT_EQ(static_cast<uint8_t>(start.data[428 + 33]), 1);       // sdRatio[0].evtEnable
        EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_RECORD_START_WAIT));
        EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_ENCODER_ALIVE));
    }
}

TEST_F(KdmainRecordControl, OffReasonPatchesTheRecordAndTellsTheRecorder)
{
    appContext.recordInfo.recordMode = 1;
    AppSetRecordOffReason(8);
    std::vector<IPC_MESSAGE> recorder = Sent(IPC_MSG_TYPE_KDCAPTURE);
    ASSERT_EQ(recorder.size(), 1u);
    EXPECT_EQ(recorder[0].id, IPC_MSG_ID_KDCAPTURE_ENCODING_OFFREASON_UPDATE);
    EXPECT_EQ(static_cast<uint8_t>(recorder[0].data[518]), 8);
    EXPECT_EQ(Word(recorder[0], 12), 1) << "the rest of the record travels as it is";
    // The next rebuild starts from no reason again.
    AppRecordInfoInit(0, 0);
    EXPECT_EQ(appContext.recordInfo.offReason, 0);
}

// The apply rewrites the record mode from the ignition (or the forced-park
// option), clears the status words and marks the settings applied.
TEST_F(KdmainRecordControl, SettingsApplySetsTheModeAndMarksItselfDone)
{
    const struct {
        int forcedPark;
        int recordMode;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        appContext.forcedPark = c.forcedPark;
        appContext.info.settingApplied = 0;
        appContext.info.recordStatus = 1;
        appContext.info.eventStatus = 2;
        appContext.info.adasWarning = 3;
        appContext.info.recordMode = 1 - c.recordMode;
        Logged([] { AppNewSettingApply(0); });
        EXPECT_EQ(appContext.info.recordMode, c.recordMode);
        EXPECT_EQ(appContext.info.realParkMode, c.recordMode);
        EXPECT_EQ(appContext.info.recordStatus, 0);
        EXPECT_EQ(appContext.info.eventStatus, 0);
        EXPECT_EQ(appContext.info.adasWarning, 0);
        EXPECT_EQ(appContext.info.settingApplied, 1);
        EXPECT_EQ(InLog("Forced Park Recording."), c.forcedPark == 1) << log;
    }
}
