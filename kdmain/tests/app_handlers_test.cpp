// The controller loop's handlers in process, without devices: recorder start
// reports and their re-post, the card format, impact events and the parking
// impact analysis, ignition changes through the stop and its continuation,
// low voltage and the parking time-out, the power-off policy, the card-error
// repeats and the recorder's watchdogs and error reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include "app_loop_fixture.h"
#include "app_power.h"
#include "app_record.h"
#include "app_timer.h"
#include "mic.h"
#include "platform_util.h"
#include "settings_getters.h"

namespace {

using apptest::AppLoop;
using apptest::Posted;

const int kParkOff = 208;
const int kParkLowPower = 55;

class KdmainHandlers : public AppLoop {
protected:
    void Recording(int mode)
    {
        appContext.info.recordStatus = 1;
        appContext.info.recordMode = mode;
        appContext.info.eventStatus = 0;
        appContext.recordInfo.sdRatio[0].evtEnable = 1;
        appContext.recordInfo.sdRatio[0].parkEnable = 1;
        appContext.recordInfo.sdRatio[0].userEnable = 1;
        appContext.recordInfo.sdRatio[0].ujpegEnable = 1;
    }
    // Waits for the loop message a timer expiry posts.
    bool WaitForExpiry(int timerId, int timeoutMs = kdtest::kPatienceMs)
    {
        SYSTEM_MESSAGE message;
        return kdtest::WaitUntil(
            [&] {
                while (SystemMessageReceive(&message, APP_MSG_TYPE_UI, 1) > 0)
                    if (message.id == APP_MSG_ID_UI_TIMER && message.param1 == timerId) return true;
                return false;
            },
            timeoutMs);
    }
    // The resend timer's expiry as the loop takes it: the reports it handed
    // in again, {id, param1} in order.
    std::vector<std::pair<int, int>> ResendAtExpiry()
    {
        std::vector<std::pair<int, int>> reports;
        EXPECT_TRUE(WaitForExpiry(APP_TIMER_ID_START_RESEND));
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_START_RESEND), 0);
        for (const Posted& p : PostedMessages()) reports.emplace_back(p.id, p.param1);
        return reports;
    }
    static void* Block(const void* data, int size)
    {
        void* block = bbMemAlloc(size);
        memcpy(block, data, size);
        return block;
    }
    static bool Has(const std::vector<int>& ids, int id)
    {
        for (int i : ids)
            if (i == id) return true;
        return false;
    }
};

}  // namespace

// A start report that comes before the settings are applied is handled again
// after a short one-shot timer, not re-posted straight back into the queue.
TEST_F(KdmainHandlers, EarlyStartReportWaitsForTheResendTimer)
{
    appContext.info.settingApplied = 0;
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 5), 0);
    EXPECT_TRUE(InLog("[Wake-up Error] Encoder inited too fast. resend it.")) << log;
    EXPECT_TRUE(PostedMessages().empty()) << "re-posted at once: the loop would spin on it";
    EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_START_RESEND));
    EXPECT_TRUE(SentIds(IPC_MSG_TYPE_KDSCREEN).empty());

    EXPECT_EQ(ResendAtExpiry(), (std::vector<std::pair<int, int>>{{APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 5}}));
    EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_START_RESEND)) << "one-shot";

    // Once applied, the report is taken: drive recording is shown.
    appContext.info.settingApplied = 1;
    StartTimer(APP_TIMER_ID_RECORD_START_WAIT, 60000);
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 5), 0);
    EXPECT_TRUE(InLog("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED(returnMute:0)")) << log;
    EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_RECORD_START_WAIT));
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_DRIVE_START});
}

// Two early reports are both handled again, in the order they came.
TEST_F(KdmainHandlers, EarlyStartReportsAreAllHandledAgainInOrder)
{
    appContext.info.settingApplied = 0;
    Dispatch(APP_MSG_ID_UI_ENCODING_STARTED, 1);
    Dispatch(APP_MSG_ID_UI_ENCODING_PARK_STARTED, 2);
    EXPECT_TRUE(PostedMessages().empty());
    EXPECT_EQ(ResendAtExpiry(), (std::vector<std::pair<int, int>>{{APP_MSG_ID_UI_ENCODING_STARTED, 1},
                                                                  {APP_MSG_ID_UI_ENCODING_PARK_STARTED, 2}}));
}

// A report still waiting when its run ended (the run's timers were killed)
// belongs to that run: the next run's expiry hands in only its own.
TEST_F(KdmainHandlers, EarlyStartReportOfARunThatEndedIsNotHandledInTheNext)
{
    appContext.info.settingApplied = 0;
    Dispatch(APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 7);
    ASSERT_TRUE(IsTimerStart(APP_TIMER_ID_START_RESEND));
    KillAllTimer();
    AppThreadReset();

    Dispatch(APP_MSG_ID_UI_ENCODING_PARK_STARTED, 8);
    EXPECT_EQ(ResendAtExpiry(), (std::vector<std::pair<int, int>>{{APP_MSG_ID_UI_ENCODING_PARK_STARTED, 8}}));
}

// A format that fails leaves the run going, reported as a mount error; the
// screen's heartbeat, stopped for the format, is watched again.
TEST_F(KdmainHandlers, FailedFormatWatchesTheScreenAgain)
{
    const struct {
        int request;
    } cases[] = {{0}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        StartTimer(APP_TIMER_ID_GUI_ALIVE, 60000);
        appContext.info.recordStatus = 0;
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, c.request), 0);
        std::vector<Posted> posted = PostedMessages();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_SD_MOUNT_ERROR);
        EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_GUI_ALIVE)) << "the screen is no longer watched";
        EXPECT_FALSE(InLog("Format OK")) << log;
    }
}

// While recording the format only stops; the stop's continuation formats.
TEST_F(KdmainHandlers, FormatWhileRecordingStopsFirst)
{
    const struct {
        int request;
        int stopType;
    } cases[] = {{0, 11}, {2, 13}};
    for (const auto& c : cases) {
        pendingStopType = -1;
        Recording(0);
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, c.request), 0);
        EXPECT_EQ(pendingStopType, c.stopType);
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDCAPTURE), std::vector<int>{IPC_MSG_ID_KDCAPTURE_ENCODING_STOP});
        EXPECT_TRUE(PostedMessages().empty());
        KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    }
}

// The parking impact analysis: each counted result lands in the row of its
// kind (row 0 for a low confidence) and the column of its strength, which is
// taken before a low confidence clears the result bytes.
TEST_F(KdmainHandlers, ImpactAnalysisCountsInTheRowOfItsKindAndTheColumnOfItsStrength)
{
    const struct {
        unsigned char result[4];
        int alarmPending;
        int counted;
        int row;
        int column;
        bool sent;
        unsigned char sentBytes[4];
    } cases[] = {
        {{3, 2, 50, 40}, 0, 1, 3, 1, true, {3, 2, 50, 40}},
        {{3, 2, 10, 40}, 0, 1, 0, 1, true, {0, 0, 0, 0}},
        {{1, 1, 19, 7}, 0, 1, 0, 0, true, {0, 0, 0, 0}},
        {{8, 3, 100, 9}, 0, 1, 8, 2, true, {8, 3, 100, 9}},
        {{9, 1, 50, 9}, 0, 0, 0, 0, true, {9, 1, 50, 9}},
        {{2, 2, 50, 9}, 1, 0, 0, 0, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.result[0]) + "/" + std::to_string(c.result[1]) + "/" + std::to_string(c.result[2]));
        Drain();
        Recording(1);
        appContext.info.eventStatus = 1;
        appContext.improveAlarm = static_cast<unsigned char>(c.alarmPending);
        appContext.parkEventDisable = 0;
        appContext.parkEventGsensorCount = 0;
        appContext.parkEventMotionCount = 0x11223344;
        memset(appContext.improveEventCount, 0, sizeof(appContext.improveEventCount));

        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_GSENSOR_IMPROVE, 5, 4, Block(c.result, 4)), 0);
        EXPECT_EQ(appContext.parkEventMotionCount, 0x11223344) << "written before the count array";
        EXPECT_EQ(appContext.parkEventGsensorCount, c.counted);
        for (int row = 0; row < 9; row++) {
            for (int column = 0; column < 3; column++) {
                int expected = c.counted && row == c.row && column == c.column ? 1 : 0;
                EXPECT_EQ(appContext.improveEventCount[row][column], expected) << row << "," << column;
            }
        }
        std::vector<IPC_MESSAGE> recorder = Sent(IPC_MSG_TYPE_KDCAPTURE);
        ASSERT_EQ(recorder.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(recorder[0].id, IPC_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI);
            ASSERT_EQ(recorder[0].size, 4);
            EXPECT_EQ(memcmp(recorder[0].data, c.sentBytes, 4), 0);
        }
    }
}

// The accelerometer's own post of an analysed impact reaches the handler
// whole: the strength value (its fourth byte) is logged and sent on.
TEST_F(KdmainHandlers, ImpactResultFromTheAccelerometersPostKeepsItsStrengthValue)
{
    Recording(1);
    appContext.info.eventStatus = 1;
    appContext.improveAlarm = 0;
    appContext.parkEventDisable = 0;
    Drain();
    AppUiCatM1GPSCommand(APP_MSG_ID_UI_GSENSOR_IMPROVE, 5, 3, 2, 50, 64, "");
    SYSTEM_MESSAGE message;
    ASSERT_GT(SystemMessageReceive(&message, APP_MSG_TYPE_UI, 1), 0);
    EXPECT_EQ(Dispatch(message.id, message.param1, message.param2, message.data), 0);
    EXPECT_TRUE(InLog("Improve info save. kind:3, strength:2, conf:50, strength_value:64, filename:NULL")) << log;
    std::vector<IPC_MESSAGE> recorder = Sent(IPC_MSG_TYPE_KDCAPTURE);
    ASSERT_EQ(recorder.size(), 1u);
    const unsigned char sent[4] = {3, 2, 50, 64};
    ASSERT_EQ(recorder[0].size, 4);
    EXPECT_EQ(memcmp(recorder[0].data, sent, 4), 0);
}

// The counts stop growing at 99.
TEST_F(KdmainHandlers, ImpactAnalysisCountStopsAt99)
{
    Recording(1);
    appContext.info.eventStatus = 1;
    appContext.improveEventCount[4][2] = 99;
    const unsigned char result[4] = {4, 3, 80, 1};
    Dispatch(APP_MSG_ID_UI_GSENSOR_IMPROVE, 5, 4, Block(result, 4));
    EXPECT_EQ(appContext.improveEventCount[4][2], 99);
    EXPECT_EQ(appContext.parkEventGsensorCount, 1);
}

TEST_F(KdmainHandlers, ImpactEventIsRefusedOrRecordedAndEndsWhenItsFileCloses)
{
    const struct {
        const char* what;
        int recordStatus;
        int eventStatus;
        int evtEnable;
        int highTemp;
        int protect;
        int command;      // 0: refused
        const char* line;
    } cases[] = {
        {"stopped", 0, 0, 1, 0, 0, 0, "[ERROR] Already record is stopped. gsensor event record reqeust is cancel."},
        {"impact running", 1, 1, 1, 0, 0, 0, "[ERROR] Already event(1) record is started."},
        {"manual running", 1, 3, 1, 0, 0, 0, "[ERROR] Already event(3) record is started."},
        {"protected", 1, 0, 1, 0, 1, 0, "[ERROR] Gsensor event is protected."},
        {"disabled on the card", 1, 0, 0, 0, 0, 0, "[ERROR] Event is disable. gsensor event is cancel."},
        {"overheating", 1, 0, 1, 1, 0, 0, "[ERROR] High temp power off. gsensor event record reqeust is cancel."},
        {"recording", 1, 0, 1, 0, 0, IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR, "SetStatusMode"},
        {"over a motion event", 1, 2, 1, 0, 0, IPC_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR,
         "[WARNING] Gsensor event is occurred During Motion event."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drain();
        Recording(0);
        appContext.info.recordStatus = c.recordStatus;
        appContext.info.eventStatus = c.eventStatus;
        appContext.recordInfo.sdRatio[0].evtEnable = static_cast<uint8_t>(c.evtEnable);
        appContext.info.highTempOffPending = static_cast<uint8_t>(c.highTemp);
        appContext.gsensorEventProtect = c.protect;
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_GSENSOR), 0);
        std::vector<int> recorder = SentIds(IPC_MSG_TYPE_KDCAPTURE);
        std::vector<int> screen = SentIds(IPC_MSG_TYPE_KDSCREEN);
        if (c.command == 0) {
            EXPECT_TRUE(InLog(c.line)) << log;
            EXPECT_TRUE(recorder.empty());
            EXPECT_TRUE(screen.empty());
            EXPECT_EQ(appContext.info.eventStatus, c.eventStatus);
            continue;
        }
        if (c.eventStatus == 2) {
            EXPECT_TRUE(InLog(c.line)) << log;
        }
        EXPECT_EQ(recorder, std::vector<int>{c.command});
        EXPECT_EQ(screen, std::vector<int>{IPC_MSG_ID_KDSCREEN_GSENSOR_START});
        EXPECT_EQ(appContext.info.eventStatus, 1);

        // The recorder closes the event file: the event ends.
        const char name[] = "/mnt/mmc/Event/20240501-12h00m00s_E.avi";
        Dispatch(APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, 0, static_cast<int>(strlen(name)), Block(name, sizeof(name)));
        EXPECT_TRUE(InLog(std::string("APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED(") + name + ")")) << log;
        std::vector<Posted> posted = PostedMessages();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_GSENSOR_END);
        Dispatch(APP_MSG_ID_UI_GSENSOR_END);
        EXPECT_EQ(appContext.info.eventStatus, 0);
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_GSENSOR_STOP});
    }
}

// Manual over an impact pre-empts it; motion is a parking event only.
TEST_F(KdmainHandlers, ManualAndMotionEventsFollowTheModeAndTheRunningEvent)
{
    const struct {
        int id;
        int mode;
        int eventStatus;
        int command;    // 0: refused
        int eventAfter;
    } cases[] = {
        {APP_MSG_ID_UI_MANUAL, 0, 0, IPC_MSG_ID_KDCAPTURE_ENCODING_MANUAL, 3},
        {APP_MSG_ID_UI_MANUAL, 0, 1, IPC_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL, 3},
        {APP_MSG_ID_UI_MANUAL, 0, 3, 0, 3},
        {APP_MSG_ID_UI_MOTION_START, 1, 0, IPC_MSG_ID_KDCAPTURE_ENCODING_MOTION, 2},
        {APP_MSG_ID_UI_MOTION_START, 0, 0, 0, 0},
        {APP_MSG_ID_UI_MOTION_START, 1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.mode) + "/" + std::to_string(c.eventStatus));
        Drain();
        Recording(c.mode);
        appContext.info.eventStatus = c.eventStatus;
        appContext.parkEventMotionCount = 0;
        Dispatch(c.id);
        std::vector<int> recorder = SentIds(IPC_MSG_TYPE_KDCAPTURE);
        EXPECT_EQ(recorder, c.command != 0 ? std::vector<int>{c.command} : std::vector<int>{});
        EXPECT_EQ(appContext.info.eventStatus, c.eventAfter);
        if (c.id == APP_MSG_ID_UI_MOTION_START) {
            EXPECT_EQ(appContext.parkEventMotionCount, c.command != 0 ? 1 : 0);
        }
    }
}

// Ignition off while driving stops for parking; the recorder's confirmation
// starts the park recording. Ignition on while parked does the reverse.
TEST_F(KdmainHandlers, IgnitionChangesGoThroughTheStopAndItsContinuation)
{
    const struct {
        int id;
        int modeBefore;
        int notice;
        int stopType;
        int continuation;
        int startCommand;
        int modeAfter;
    } cases[] = {
        {APP_MSG_ID_UI_BATTERY_ACC_OUT, 0, 42, 7, APP_MSG_ID_UI_PARK_START, IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_START, 1},
        {APP_MSG_ID_UI_BATTERY_ACC_IN, 1, 43, 3, APP_MSG_ID_UI_DRIVE_START, IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Drain();
        pendingStopType = -1;
        Recording(c.modeBefore);
        EXPECT_EQ(Dispatch(c.id), 0);
        EXPECT_EQ(pendingStopType, c.stopType);
        std::vector<IPC_MESSAGE> screen = Sent(IPC_MSG_TYPE_KDSCREEN);
        EXPECT_EQ(Notices(screen), std::vector<int>{c.notice});
        std::vector<int> recorder = SentIds(IPC_MSG_TYPE_KDCAPTURE);
        ASSERT_FALSE(recorder.empty());
        EXPECT_EQ(recorder.back(), IPC_MSG_ID_KDCAPTURE_ENCODING_STOP);
        EXPECT_EQ(appContext.parkEventDisable, c.modeAfter == 1 ? 1 : 0);
        EXPECT_EQ(IsTimerStart(APP_TIMER_ID_PARK_EVENT_ENABLE) != 0, c.modeAfter == 1);

        // The recorder confirms: the continuation asks for the new mode's start.
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED), 0);
        EXPECT_TRUE(InLog("app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(" + std::to_string(c.stopType) + ")")) << log;
        EXPECT_EQ(pendingStopType, -1);
        std::vector<Posted> posted = PostedMessages();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, c.continuation);
        EXPECT_EQ(posted[0].param1, 1);
        EXPECT_EQ(Dispatch(posted[0].id, posted[0].param1), 0);
        EXPECT_EQ(appContext.info.recordMode, c.modeAfter);
        EXPECT_EQ(appContext.info.recordStatus, 1);
        recorder = SentIds(IPC_MSG_TYPE_KDCAPTURE);
        ASSERT_FALSE(recorder.empty());
        EXPECT_EQ(recorder.back(), c.startCommand);
        KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
    }
}

// Ignition changes that do not stop a recording.
TEST_F(KdmainHandlers, IgnitionChangesWithoutARunningRecording)
{
    // Into the mode already active: only an error line.
    appContext.info.recordMode = 0;
    Dispatch(APP_MSG_ID_UI_BATTERY_ACC_IN);
    EXPECT_TRUE(InLog("tried to change park to drive. but now drive mode. What?")) << log;

    // Stopped with a drive stop pending: the pending stop is re-labelled, so
    // its completion starts parking.
    appContext.info.recordStatus = 0;
    pendingStopType = RECORD_STOP_REQUEST_DRIVE_STOP;
    Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT);
    EXPECT_EQ(appContext.info.recordMode, 1);
    EXPECT_EQ(pendingStopType, RECORD_STOP_REQUEST_DRIVE_TO_PARK);
    EXPECT_TRUE(InLog(">>>>> Stop Request Type Changed. [2] ==> [7] <<<<<")) << log;

    // Parking switched off by the user: the quick road stops for a power-off.
    Drain();
    pendingStopType = -1;
    Recording(0);
    SaveSettingValue(kParkOff, 1);
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_ACC_OUT), 0);
    EXPECT_TRUE(InLog("Quick Power Off - Noti:1, Record:1, Type:19")) << log;
    EXPECT_EQ(pendingStopType, RECORD_STOP_REQUEST_ACC_OFF);
    std::vector<int> recorder = SentIds(IPC_MSG_TYPE_KDCAPTURE);
    ASSERT_FALSE(recorder.empty());
    EXPECT_EQ(recorder.back(), IPC_MSG_ID_KDCAPTURE_ENCODING_POWEROFF_STOP);
    KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
}

// Low voltage and the end of the parking time: at once when nothing records
// and no stop is pending, after the stop otherwise.
TEST_F(KdmainHandlers, LowVoltageAndParkTimeoutEndTheRun)
{
    const struct {
        int id;
        int recording;
        int pending;
        int ends;
        POWER_OFF power;
        const char* line;
    } cases[] = {
        {APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, 0, -1, 1, {8, 0}, "Stop status is none(-1). Run command(234)"},
        {APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, 0, -1, 1, {9, 0}, "Stop status is none(-1). Run command(235)"},
        {APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, 0, 15, 0, {-1, -1},
         ">>>>> wait for stopping(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE) <<<<<"},
        {APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, 0, 7, 1, {9, 0}, "Stop status is etc(7). Run power-off command(235)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Drain();
        appContext.info.recordStatus = c.recording;
        pendingStopType = c.pending;
        EXPECT_EQ(Dispatch(c.id), c.ends);
        EXPECT_TRUE(InLog(c.line)) << log;
        EXPECT_EQ(result.command, c.power.command);
        EXPECT_EQ(result.subtype, c.power.subtype);
        EXPECT_TRUE(Has(SentIds(IPC_MSG_TYPE_KDSCREEN), IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE));
    }
}

// Low voltage while parked: one last motion recording, the stop, and the
// stop's confirmation ends the run as a low-voltage power-off.
TEST_F(KdmainHandlers, LowVoltageWhileParkedRecordsOnceMoreThenEndsAfterTheStop)
{
    Recording(1);
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE), 0);
    EXPECT_EQ(pendingStopType, RECORD_STOP_REQUEST_LOW_VOLT_OFF);
    std::vector<IPC_MESSAGE> recorder = Sent(IPC_MSG_TYPE_KDCAPTURE);
    ASSERT_EQ(recorder.size(), 3u);
    EXPECT_EQ(recorder[0].id, IPC_MSG_ID_KDCAPTURE_ENCODING_OFFREASON_UPDATE);
    EXPECT_EQ(static_cast<uint8_t>(recorder[0].data[518]), 4);
    EXPECT_EQ(recorder[1].id, IPC_MSG_ID_KDCAPTURE_ENCODING_MOTION);
    EXPECT_EQ(recorder[2].id, IPC_MSG_ID_KDCAPTURE_ENCODING_STOP);

    // The last recording is a motion event: its end, which the recorder
    // reports as the stop closes it, is taken like any other.
    Drain();
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_MOTION_END), 0);
    EXPECT_FALSE(InLog("[ERROR] Already event record is stopped")) << log;
    EXPECT_TRUE(Has(SentIds(IPC_MSG_TYPE_KDSCREEN), IPC_MSG_ID_KDSCREEN_MOTION_STOP));
    EXPECT_EQ(appContext.info.eventStatus, 0);

    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED), 1);
    EXPECT_EQ(result.command, 8);
    EXPECT_EQ(result.subtype, 0);
    EXPECT_TRUE(InLog("Quick Power Off - Noti:0, Record:0, Type:15")) << log;
    EXPECT_TRUE(Has(SentIds(IPC_MSG_TYPE_KDSCREEN), IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE));
}

// The policy's result and the notices it sends, by command.
TEST_F(KdmainHandlers, PowerOffPolicyMapsEachCommand)
{
    const struct {
        POWER_OFF request;
        int sleepSetting;
        int result;
        std::vector<int> notices;
        const char* line;
    } cases[] = {
        {{4, 0}, 0, 1, {2, 26}, "AppPlayWav(57, 0)"},
        {{5, 0}, 0, 1, {2, 26}, "AppPlayWav(57, 0)"},
        {{6, 0}, 0, 1, {2, 26}, "AppPlayWav(57, 0)"},
        {{7, 12}, 0, 2, {26}, "AppPlayWav(2, 0)"},
        {{7, 3}, 0, 2, {3, 29, 26}, "AppPlayWav(2, 0)"},
        {{7, 4}, 0, 2, {3, 30, 26}, "AppPlayWav(2, 0)"},
        {{7, 1}, 0, 2, {3, 26}, "AppPlayWav(34, 0)"},
        {{7, 2}, 0, 2, {3, 26}, "AppPlayWav(35, 0)"},
        {{7, 9}, 0, 2, {3, 26}, "AppPlayWav(2, 0)"},
        {{9, 0}, 0, 1, {16, 26}, "AppCheckEnterSleepCondition type:16. off"},
        {{9, 0}, 1, 3, {16, 26}, "AppCheckEnterSleepCondition type:16. sleep"},
        {{10, 0}, 0, 1, {17, 26}, "AppCheckEnterSleepCondition type:14. off"},
        {{10, 0}, 1, 3, {17, 26}, "AppCheckEnterSleepCondition type:14. sleep"},
        {{8, 0}, 1, 1, {16, 26}, "AppCheckEnterSleepCondition. RECORD_STOP_REQUEST_LOW_VOLT_OFF. off"},
        // The sleep setting off would sleep on low voltage, but not below the cut-off less 0.2 V.
        {{8, 0}, 0, 1, {16, 26}, "[LOW-VOLT-OFF Sleep Error] Too low voltage. Power-Off."},
        {{99, 0}, 0, 1, {}, "AppSystemPowerOff - command error : 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.request.command) + "/" + std::to_string(c.request.subtype) + " sleep " +
                     std::to_string(c.sleepSetting));
        Drain();
        appContext.info.powerStatus = 0;
        SaveSettingValue(kParkLowPower, c.sleepSetting);
        int mode = 0;
        Logged([&] { mode = AppSystemPowerOff(c.request); });
        EXPECT_EQ(mode, c.result);
        EXPECT_TRUE(InLog(c.line)) << log;
        EXPECT_EQ(Notices(Sent(IPC_MSG_TYPE_KDSCREEN)), c.notices);
        EXPECT_EQ(appContext.info.powerStatus, 2);
        if (c.result == 3) {
            EXPECT_EQ(AppGetSleepType(), c.request.command == 9 ? 2 : 3);
        }
    }
    // A second call while the first has run does nothing.
    int again = 0;
    Logged([&] { again = AppSystemPowerOff(POWER_OFF{7, 0}); });
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(InLog("AppSystemPowerOff - power status error : 2")) << log;
    EXPECT_TRUE(Sent(IPC_MSG_TYPE_KDSCREEN).empty());
}

// The card-error announcement: announced twice more, shown once more
// silently, then the unit starts again; a write-protected card in park mode
// powers off instead.
TEST_F(KdmainHandlers, CardErrorRepeatsThenEndsTheRun)
{
    const struct {
        int sdStatus;
        int mode;
        int notice;
        POWER_OFF end;
    } cases[] = {{2, 0, 5, {7, 0}}, {0, 0, 4, {7, 0}}, {8, 1, 5, {6, 0}}, {8, 0, 5, {7, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sdStatus) + "/" + std::to_string(c.mode));
        appContext.info.sdStatus = c.sdStatus;
        appContext.info.recordMode = c.mode;
        appContext.sdErrorCount = 1;
        for (int expiry = 1; expiry <= 3; expiry++) {
            Drain();
            EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_ERROR_ANNOUNCE), 0) << expiry;
            EXPECT_EQ(InLog("AppPlayWav(69, 0)"), expiry < 3) << expiry << ": " << log;
            EXPECT_EQ(Notices(Sent(IPC_MSG_TYPE_KDSCREEN)), std::vector<int>{c.notice}) << expiry;
        }
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_ERROR_ANNOUNCE), 1);
        EXPECT_EQ(result.command, c.end.command);
        EXPECT_EQ(result.subtype, c.end.subtype);
    }
    // A card that became usable is not announced.
    Drain();
    appContext.info.sdStatus = 1;
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, APP_TIMER_ID_ERROR_ANNOUNCE), 0);
    EXPECT_TRUE(Sent(IPC_MSG_TYPE_KDSCREEN).empty());
}

// The recorder's watchdogs end the run with their reset subtype; in the
// encoder test mode they are only shown.
TEST_F(KdmainHandlers, RecorderWatchdogsEndTheRun)
{
    const struct {
        int timer;
        int pending;
        int testMode;
        int ends;
        POWER_OFF power;
        const char* line;
    } cases[] = {
        {APP_TIMER_ID_RECORD_START_WAIT, -1, 0, 1, {7, 5},
         " Encoder start is requested. but encoder didn't response(61440). "},
        {APP_TIMER_ID_ENCODER_ALIVE, -1, 0, 1, {7, 9}, " Encoder heart beat is stopped. What?. Encoder process is dead. "},
        {APP_TIMER_ID_RECORD_STOP_WAIT, 7, 0, 1, {7, 6}, " Encoder stop is requested. but encoder didn't response(7). "},
        {APP_TIMER_ID_RECORD_STOP_WAIT, 31, 0, 1, {7, 6},
         " Stop is requested for re-start. but stop is failed. System reboot. "},
        {APP_TIMER_ID_ENCODER_ALIVE, -1, 1, 0, {-1, -1}, " Encoder Test Mode(1). Ignore encoder error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Drain();
        pendingStopType = c.pending;
        appContext.encoderTestMode = c.testMode;
        StartTimer(c.timer, 60000);
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, c.timer), c.ends);
        EXPECT_TRUE(InLog(c.line)) << log;
        EXPECT_EQ(result.command, c.power.command);
        EXPECT_EQ(result.subtype, c.power.subtype);
        EXPECT_FALSE(IsTimerStart(c.timer));
        if (c.pending == 31) {
            EXPECT_EQ(pendingStopType, 29);
            EXPECT_EQ(lastErrorCode, 48113);
        }
        if (c.testMode) {
            EXPECT_EQ(Notices(Sent(IPC_MSG_TYPE_KDSCREEN)), std::vector<int>{40});
        }
    }
    EXPECT_EQ(startFailCode, 61440);
}

// A service test timer arms itself again with its period; one of 0 or below
// (however far below) starts no timer and says so.
TEST_F(KdmainHandlers, TestTimersReArmOnlyWithAPeriod)
{
    const struct {
        int timer;
        int period;
        int recording;
        bool again;
        const char* line;
    } cases[] = {
        {APP_TIMER_ID_AUTO_EVENT, 30, 1, true, " Auto Event(recordStatus:1"},
        {APP_TIMER_ID_AUTO_EVENT, 0, 1, false, "Auto Event duration 0 sec: no timer"},
        {APP_TIMER_ID_AUTO_STARTSTOP, 30, 1, true, " Auto StartStop:Start -> Stop "},
        {APP_TIMER_ID_AUTO_STARTSTOP, INT_MIN, 1, false, "Auto Record startstop start duration -2147483648 sec: no timer"},
        {APP_TIMER_ID_AUTO_STARTSTOP, -4000000, 0, false, "Auto Record startstop stop duration -4000000 sec: no timer"},
        {APP_TIMER_ID_AUTO_PARK, -1, 1, false, "Auto Park Change duration -1 sec: no timer"},
        {APP_TIMER_ID_AUTO_TOUCH, 5, 0, true, " Auto Touch(recordStatus:0"},
        {APP_TIMER_ID_RANDOM_EVENT, INT_MIN, 1, false, "Random Event duration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Drain();
        appContext.info.recordStatus = c.recording;
        appContext.autoEventPeriod = c.period;
        appContext.autoStartStopOffTime = c.period;
        appContext.autoStartStopOnTime = c.period;
        appContext.autoParkPeriod = c.period;
        appContext.autoTouchPeriod = c.period;
        // From INT_MIN up to 0 the random range is wider than an int holds.
        appContext.randomEventMin = c.period;
        appContext.randomEventMax = 0;
        StartTimer(c.timer, 60000);
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIMER, c.timer), 0);
        EXPECT_TRUE(InLog(c.line)) << log;
        EXPECT_EQ(IsTimerStart(c.timer) != 0, c.again);
        KillTimer(c.timer);
    }
    Drain();
}

// The heartbeat counts only while recording.
TEST_F(KdmainHandlers, RecorderHeartbeatReArmsItsWatchdogOnlyWhileRecording)
{
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
    appContext.info.recordStatus = 0;
    Dispatch(APP_MSG_ID_UI_ENCODING_ALIVE);
    EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_ENCODER_ALIVE));
    appContext.info.recordStatus = 1;
    Dispatch(APP_MSG_ID_UI_ENCODING_ALIVE);
    EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_ENCODER_ALIVE));
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
}

// The screen's settings reload takes up the stored values and hands them to
// the devices either way; while the recorder runs, the recording keeps its
// mode and status, so its heartbeat and a manual event are still taken.
TEST_F(KdmainHandlers, SettingsReloadNeverTakesTheRunningRecordingForStopped)
{
    const struct {
        const char* name;
        int status, mode, event;            // before the reload
        int statusAfter, modeAfter, eventAfter;
        int manual;                         // what a manual key then asks the recorder, 0: refused
    } cases[] = {
        {"drive recording", 1, 0, 0, 1, 0, 0, IPC_MSG_ID_KDCAPTURE_ENCODING_MANUAL},
        {"park recording an impact", 1, 1, 1, 1, 1, 1, IPC_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL},
        // Stopped: the mode follows the ignition (no battery device: driving).
        {"stopped", 0, 1, 0, 0, 0, 0, 0},
    };
    micDrv = new CMic(DEVICE_ID_MIC, "Mic Driver");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drain();
        // Sound recording off on storage, still on in this process's memory.
        SetVoiceRecordValue(0);
        ASSERT_EQ(SettingSave(1), 1);
        SetVoiceRecordValue(1);
        micDrv->Unmute();
        Recording(c.mode);
        appContext.info.recordStatus = c.status;
        appContext.info.eventStatus = c.event;
        appContext.info.settingApplied = 0;

        Dispatch(APP_MSG_ID_UI_LOADSETTING);
        EXPECT_EQ(GetVoiceRecordValue(), 0) << "reloaded";
        EXPECT_EQ(micDrv->GetMute(), 1) << "applied";
        EXPECT_EQ(appContext.info.settingApplied, 1);
        EXPECT_EQ(appContext.info.recordStatus, c.statusAfter) << log;
        EXPECT_EQ(appContext.info.recordMode, c.modeAfter);
        EXPECT_EQ(appContext.info.eventStatus, c.eventAfter);

        KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
        Dispatch(APP_MSG_ID_UI_ENCODING_ALIVE);
        EXPECT_EQ(IsTimerStart(APP_TIMER_ID_ENCODER_ALIVE) != 0, c.status == 1) << "the heartbeat";
        KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
        Drain();
        Dispatch(APP_MSG_ID_UI_MANUAL);
        std::vector<int> recorder = SentIds(IPC_MSG_TYPE_KDCAPTURE);
        EXPECT_EQ(recorder, c.manual != 0 ? std::vector<int>{c.manual} : std::vector<int>{}) << log;
    }
    delete micDrv;
    micDrv = nullptr;
}

TEST_F(KdmainHandlers, RecorderErrorReportsEndTheRun)
{
    const struct {
        int id;
        int code;
        int recording;
        int pending;
        int ends;
        POWER_OFF power;
        int lastError;
    } cases[] = {
        {APP_MSG_ID_UI_ENCODING_ERROR_REPORT, 5, 1, -1, 1, {7, 8}, 8197},
        {APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR, 9, 1, -1, 1, {7, 7}, 9},
        {APP_MSG_ID_UI_ENCODING_ERROR, 3, 0, 7, 1, {7, 8}, 3},
        {APP_MSG_ID_UI_ENCODING_ERROR, 3, 1, -1, 0, {-1, -1}, 3},
        {APP_MSG_ID_UI_GUI_SIG_ERROR, 11, 1, -1, 1, {7, 10}, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.recording));
        Drain();
        Recording(0);
        appContext.info.recordStatus = c.recording;
        pendingStopType = c.pending;
        EXPECT_EQ(Dispatch(c.id, c.code), c.ends);
        EXPECT_EQ(result.command, c.power.command);
        EXPECT_EQ(result.subtype, c.power.subtype);
        EXPECT_EQ(lastErrorCode, c.lastError);
        if (!c.ends) {
            // An encoder error while recording stops with a power-off stop first.
            EXPECT_EQ(pendingStopType, RECORD_STOP_REQUEST_ENCODER_ERROR);
            std::vector<int> recorder = SentIds(IPC_MSG_TYPE_KDCAPTURE);
            ASSERT_FALSE(recorder.empty());
            EXPECT_EQ(recorder.back(), IPC_MSG_ID_KDCAPTURE_ENCODING_POWEROFF_STOP);
            KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
        }
    }
}

TEST_F(KdmainHandlers, FrontSensorErrorIsLatchedOncePerRun)
{
    Recording(0);
    Dispatch(APP_MSG_ID_UI_FRONT_SENSOR_ERROR);
    EXPECT_TRUE(InLog(" FRONT-SENSOR ERROR(1) ")) << log;
    EXPECT_EQ(appContext.info.recordStatus, 0);
    EXPECT_EQ(Notices(Sent(IPC_MSG_TYPE_KDSCREEN)), std::vector<int>{18});
    Dispatch(APP_MSG_ID_UI_FRONT_SENSOR_ERROR);
    EXPECT_TRUE(InLog("already FRONT-SENSOR ERROR is occurred.")) << log;
    EXPECT_TRUE(Sent(IPC_MSG_TYPE_KDSCREEN).empty());
}

// A card pulled while nothing records ends the run at once; with a reset
// stop pending it waits for that stop.
TEST_F(KdmainHandlers, CardRemovalResetsTheUnitOnceNothingRecords)
{
    const struct {
        int recording;
        int pending;
        int ends;
        const char* line;
    } cases[] = {
        {0, -1, 1, "Stop status is none(-1). Run command(201)"},
        {0, 9, 0, ">>>>> wait for stopping(APP_MSG_ID_UI_SD_REMOVE) <<<<<"},
        {1, -1, 0, "AppRecordStop start. audio:1, notification:1, record:0, type:9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Drain();
        appContext.info.sdStatus = 1;
        appContext.info.recordStatus = c.recording;
        pendingStopType = c.pending;
        EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_SD_REMOVE, 0), c.ends);
        EXPECT_TRUE(InLog(c.line)) << log;
        EXPECT_EQ(appContext.info.sdStatus, 0);
        EXPECT_EQ(Notices(Sent(IPC_MSG_TYPE_KDSCREEN)).front(), 51);
        if (c.ends) {
            EXPECT_EQ(result.command, 7);
            EXPECT_EQ(result.subtype, 0);
        }
        KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    }
}
