// The controller loop's GPS, speed-camera, rear-camera and driver-assistance
// messages, in process: what kdscreen and kdcapture are sent, the prompts
// asked for, the clock set from satellite time, the recording stops of the
// rear cameras and the warnings with their end timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app_adas.h"
#include "app_loop_fixture.h"
#include "app_record.h"
#include "app_timer.h"
#include "clock_service.h"
#include "gps.h"
#include "hw_gps.h"
#include "hw_rearcam.h"
#include "led.h"
#include "platform_util.h"
#include "rearcam.h"
#include "settings_getters.h"
#include "settings_store.h"

namespace {

using apptest::AppLoop;

// Milliseconds handed to the GPS driver in place of the system clock. The value outlives a test,
// so a test that uses it must seed it first.
int64_t stepped = 0;
int64_t SteppedClock()
{
    return stepped;
}

// Tests create the global GPS, rear-camera and LED drivers themselves when they need them, and a
// null driver is a tested state too. The helpers set up a recording state and build the data
// blocks that messages carry.
class KdmainGpsMessages : public AppLoop {
protected:
    // Drivers go before the base fixture is taken down, and the pointers are nulled so that the
    // next test starts without a device. Deleting a null pointer does nothing, so tests that made
    // no driver need no special case. The hand-stepped switches are static and would otherwise
    // leak into later tests.
    void TearDown() override
    {
        delete gpsDrv;
        gpsDrv = nullptr;
        delete rearCamDrv;
        rearCamDrv = nullptr;
        delete ledDrv;
        ledDrv = nullptr;
        CGps::SetHandStepped(0);
        CRearCam::SetHandStepped(0);
        AppLoop::TearDown();
    }
    // Mode 0 is drive recording and 1 is parked. The running state is held in two records,
    // appContext.info and appContext.recordInfo, and both are set so that they agree.
    void Recording(int mode)
    {
        appContext.info.recordStatus = 1;
        appContext.info.recordMode = mode;
        appContext.recordInfo.recordStatus = 1;
    }
    // Message data is passed as a block from bbMemAlloc, never as a pointer to a local. The tests
    // do not free or reuse a block once it has been dispatched, so each message needs a fresh one.
    void* Block(const void* data, int size)
    {
        void* block = bbMemAlloc(size);
        memcpy(block, data, size);
        return block;
    }
    // Builds a valid record from a full year. The year is kept in one byte as an offset from 2000,
    // so 2024 is stored as 24 and 2040 as 40. Years before 2000 would wrap.
    static GPS_GPRMC Record(int year, int month, int day, int hour, int minute, int second)
    {
        GPS_GPRMC r;
        // Fields not set below must be zero, because the whole structure is copied byte for byte
        // into the message block.
        memset(&r, 0, sizeof r);
        r.year = static_cast<uint8_t>(year - 2000);
        r.month = static_cast<uint8_t>(month);
        r.day = static_cast<uint8_t>(day);
        r.hour = static_cast<uint8_t>(hour);
        r.minute = static_cast<uint8_t>(minute);
        r.second = static_cast<uint8_t>(second);
        r.valid = 1;
        return r;
    }
    int DispatchRecord(int id, const GPS_GPRMC& r)
    {
        return Dispatch(id, 0, sizeof r, Block(&r, sizeof r));
    }
};

// 244 sounds "GPS found" once per connection while drive recording; losing
// the receiver (242) sounds "GPS lost" and lets the next fix sound again.
TEST_F(KdmainGpsMessages, TheReceiverStateReachesTheScreenWithItsPromptsOncePerConnection)
{
    Recording(0);
    // The rows are one sequence, and each depends on the state left by those before it. The second
    // fix is silent because the first was announced; the disconnect re-arms the prompt, so the
    // fifth row sounds. Power-off sends the same screen message as a disconnect but neither sounds
    // nor re-arms, so the last fix is silent.
    struct Step {
        int id;
        int status;
        int screen;
        const char* prompt;   // expected in the log, or null for none of 30 and 31
    } steps[] = {
        {APP_MSG_ID_UI_GPS_CONNECT, 1, IPC_MSG_ID_KDSCREEN_GPS_CONNECT, nullptr},
        {APP_MSG_ID_UI_GPS_RECEIVE_OK, 2, IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK, "AppPlayWav(30, 0)"},
        {APP_MSG_ID_UI_GPS_RECEIVE_OK, 2, IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK, nullptr},
        {APP_MSG_ID_UI_GPS_DISCONNECT, 0, IPC_MSG_ID_KDSCREEN_GPS_DISCONNECT, "AppPlayWav(31, 0)"},
        {APP_MSG_ID_UI_GPS_RECEIVE_OK, 2, IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK, "AppPlayWav(30, 0)"},
        {APP_MSG_ID_UI_GPS_POWEROFF, 0, IPC_MSG_ID_KDSCREEN_GPS_DISCONNECT, nullptr},
        {APP_MSG_ID_UI_GPS_RECEIVE_OK, 2, IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK, nullptr},
    };
    // The log covers the latest dispatch alone: row two logs prompt 30, and row three can still
    // demand its absence.
    for (const Step& s : steps) {
        EXPECT_EQ(Dispatch(s.id), 0);
        EXPECT_TRUE(InLog(std::string("app Ui msg : ") + AppMsgName(s.id))) << log;
        EXPECT_EQ(+appContext.info.gpsStatus, s.status) << AppMsgName(s.id);
        // Comparing the whole list also catches an extra or repeated screen message, not just a
        // missing one.
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{s.screen}) << AppMsgName(s.id);
        if (s.prompt != nullptr) {
            EXPECT_TRUE(InLog(s.prompt)) << AppMsgName(s.id) << ": " << log;
        } else {
            EXPECT_FALSE(InLog("AppPlayWav(30, 0)") || InLog("AppPlayWav(31, 0)")) << AppMsgName(s.id) << ": " << log;
        }
    }

    // Parked: the fix is noted as announced, but nothing sounds.
    Recording(1);
    // The sequence above leaves the flag set. Clearing it makes the next check prove that a parked
    // fix sets it again even without a sound.
    appContext.gpsAnnounceSkip = 0;
    Dispatch(APP_MSG_ID_UI_GPS_RECEIVE_OK);
    EXPECT_EQ(appContext.gpsAnnounceSkip, 1);
    EXPECT_FALSE(InLog("AppPlayWav(30, 0)")) << log;
    Dispatch(APP_MSG_ID_UI_GPS_DISCONNECT);
    EXPECT_FALSE(InLog("AppPlayWav(31, 0)")) << "parked: " << log;
}

// gpsAnnounceSkip normally silences a fix that was already announced. Here it is set by hand
// before both fixes, so the only difference between the silent and the sounding one is the time
// spent without a fix.
TEST_F(KdmainGpsMessages, AFixAfterFiveMinutesWithoutOneSoundsAgain)
{
    CGps::SetHandStepped(1);
    // The device stamps its first times on its own clock when it is made: the
    // stepped clock goes on from there, whatever the host's uptime.
    stepped = Clock_GetSystemElapseMSEC();
    gpsDrv = new CGps(3, "GPS Driver");
    gpsDrv->SetClock(SteppedClock);
    // A 3D fix followed by position, speed and date: 10:15:00 on 15 June 2024 at 10.0 knots. Both
    // sentences are needed in this order by the feed below, which splits the text at its first
    // newline.
    std::string fix = hw::NmeaSentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") +
                      hw::NmeaSentence("GPRMC,101500.00,A,3723.2475,N,12658.3416,E,10,10.0,150624,,,A");
    // Hands the driver one sentence per call. GpsProcess gets a writable copy with a closing null
    // character, while the length passed leaves that character out.
    auto feed = [&](const std::string& text) {
        for (const std::string& line : {text.substr(0, text.find('\n') + 1), text.substr(text.find('\n') + 1)}) {
            std::vector<char> copy(line.begin(), line.end());
            copy.push_back('\0');
            gpsDrv->GpsProcess(1, copy.data(), static_cast<int>(line.size()));
        }
    };
    for (int i = 0; i < 4; i++) gpsDrv->GpsProcess(0, nullptr, 0);
    feed(fix);
    ASSERT_EQ(gpsDrv->GpsStatus(), 2);
    Recording(0);
    // The stepped clock has not moved yet, so a fix marked as announced must not count as one
    // after a long gap.
    appContext.gpsAnnounceSkip = 1;
    Dispatch(APP_MSG_ID_UI_GPS_RECEIVE_OK);
    EXPECT_FALSE(InLog("[GPS LONG TERM RECEIVE]")) << log;

    // Four rounds without data bring the status from 2 down to 0, which the next line confirms
    // before time is moved on.
    for (int i = 0; i < 4; i++) gpsDrv->GpsProcess(0, nullptr, 0);   // lost
    ASSERT_EQ(gpsDrv->GpsStatus(), 0);
    // 300 * 1000 ms is five minutes. The test moves the clock nowhere else, so this is the whole
    // gap between losing the fix and getting it back.
    stepped += 300 * 1000;
    feed(fix);
    // Set again so that the prompt can come only from the long gap, not from a flag that the loss
    // had cleared.
    appContext.gpsAnnounceSkip = 1;
    Dispatch(APP_MSG_ID_UI_GPS_RECEIVE_OK);
    EXPECT_TRUE(InLog("[GPS LONG TERM RECEIVE]")) << log;
    EXPECT_TRUE(InLog("AppPlayWav(30, 0)")) << log;
    float latitude = appContext.info.gpsLatitude;
    // The position keeps the degrees-and-minutes form of the sentence: 3723.2475 is 37 degrees
    // 23.2475 minutes, not decimal degrees.
    EXPECT_FLOAT_EQ(latitude, 3723.2475f) << "the position goes into the status record";
    // 10.0 knots is 18.52 km/h, and the status record holds it cut to the whole number 18.
    EXPECT_FLOAT_EQ(+appContext.info.gpsSpeed, 18.0f);
}

TEST_F(KdmainGpsMessages, ActivationSoundsOnceAndOnlyWhileRecording)
{
    appContext.info.recordStatus = 0;
    Dispatch(APP_MSG_ID_UI_GPS_ACTIVATE);
    EXPECT_EQ(+appContext.info.gpsActivated, 1);
    EXPECT_TRUE(SentIds(IPC_MSG_TYPE_KDSCREEN).empty()) << "set silently while stopped";
    // The silent activation above already set the flag. Without this reset the next dispatch would
    // count as a repeat and stay quiet, as the third one does.
    appContext.info.gpsActivated = 0;
    Recording(0);
    Dispatch(APP_MSG_ID_UI_GPS_ACTIVATE);
    EXPECT_TRUE(InLog("AppPlayWav(71, 0)")) << log;
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_GPS_ACTIVATE});
    Dispatch(APP_MSG_ID_UI_GPS_ACTIVATE);
    EXPECT_FALSE(InLog("AppPlayWav(71, 0)")) << log;
    Dispatch(APP_MSG_ID_UI_GPS_POWEROFF);
    EXPECT_EQ(+appContext.info.gpsActivated, 0);
}

TEST_F(KdmainGpsMessages, TheClockIsSetOncePerRunFromTheFirstUsableSatelliteTime)
{
    // Zone settings are table indexes, not hours: 24 is GMT, 6 is nine hours ahead and 34 is five
    // hours behind. The rows cross a date line on purpose: 20:15 plus 9 hours is 05:15 on the next
    // day, and 02:00 on 1 January minus 5 hours is 21:00 in the previous year.
    struct Case {
        const char* what;
        int syncSetting;
        int zoneIndex;
        GPS_GPRMC record;
        const char* logged;
        bool set;
    } cases[] = {
        {"a fix of 2024", 1, 24, Record(2024, 6, 15, 10, 15, 0),
         "GPS Time Update. GMT:2024/06/15-10:15:00 -> LocalTime:2024/06/15-10:15:00", true},
        {"nine hours east", 1, 6, Record(2024, 6, 15, 20, 15, 0),
         "GPS Time Update. GMT:2024/06/15-20:15:00 -> LocalTime:2024/06/16-05:15:00", true},
        {"five hours west", 1, 34, Record(2024, 1, 1, 2, 0, 0),
         "GPS Time Update. GMT:2024/01/01-02:00:00 -> LocalTime:2023/12/31-21:00:00", true},
        {"a year out of range", 1, 24, Record(2040, 1, 1, 0, 0, 0), "Year(2040) is out of range(2022~2037)", false},
        {"the clock not set from GPS", 0, 24, Record(2024, 6, 15, 10, 15, 0),
         "GPS Time Sync is cancel because option is disable.(0)", false},
    };
    for (const Case& c : cases) {
        SaveSettingValue(213, c.syncSetting);
        SaveSettingValue(146, c.zoneIndex);
        // Both the once-per-run flag and the timer survive a row. Left alone, the flag would block
        // the next case and an old timer would look like a clock that had been set.
        appContext.gpsTimeSynced = 0;
        KillTimer(APP_TIMER_ID_TIME_ADJUST);
        EXPECT_EQ(DispatchRecord(APP_MSG_ID_UI_GPS_TIME_SYNC, c.record), 0);
        EXPECT_TRUE(InLog(c.logged)) << c.what << ": " << log;
        // The flag is set even when the time is refused, so an out-of-range year or a disabled
        // option uses up the single attempt of the run.
        EXPECT_EQ(appContext.gpsTimeSynced, 1) << c.what;
        std::vector<int> told = SentIds(IPC_MSG_TYPE_KDSCREEN);
        EXPECT_EQ(told, c.set ? std::vector<int>{IPC_MSG_ID_KDSCREEN_GPS_TIME_SYNC} : std::vector<int>{}) << c.what;
        EXPECT_EQ(IsTimerStart(APP_TIMER_ID_TIME_ADJUST) != 0, c.set) << c.what;
        DispatchRecord(APP_MSG_ID_UI_GPS_TIME_SYNC, c.record);
        EXPECT_TRUE(InLog("Already GPS time is synched.")) << c.what << ": " << log;
    }
    appContext.gpsTimeSynced = 0;
    // A message without a record is the exception: it leaves the flag at 0, so a later message
    // with a record can still set the clock.
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_GPS_TIME_SYNC), 0);
    EXPECT_TRUE(InLog("app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC - data is invalid.")) << log;
    EXPECT_EQ(appContext.gpsTimeSynced, 0);
}

// A receiver time outside 2022-2037 gives way to the record's own time.
TEST_F(KdmainGpsMessages, AReceiverTimeOutOfRangeGivesWayToTheRecordsTime)
{
    CGps::SetHandStepped(1);
    gpsDrv = new CGps(3, "GPS Driver");
    // 2021 lies just below the accepted range, so the driver holds a time that must not be used.
    GPS_GPRMC old = Record(2021, 3, 1, 8, 0, 0);
    gpsDrv->SetGPSRMCInfo(&old);
    SaveSettingValue(213, 1);
    SaveSettingValue(146, 24);
    DispatchRecord(APP_MSG_ID_UI_GPS_TIME_SYNC, Record(2024, 5, 1, 12, 0, 0));
    // Old already shows the message's 2024 time rather than the driver's 2021 one, and New equals
    // it because zone index 24 adds nothing.
    EXPECT_TRUE(InLog("GPS Time. Old:2024/05/01-12:00:00 -> New:2024/05/01-12:00:00")) << log;
}

TEST_F(KdmainGpsMessages, SpeedCameraRecordsGoToTheScreenUnchanged)
{
    SPEEDCAM_INFO camera = {4, {0, 0, 0}, 50, 61, 0, 218};
    struct Case {
        int id;
        int screen;
    } cases[] = {{APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_SHOW},
                 {APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE, IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_UPDATE},
                 {APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK, IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_BLINK}};
    for (const Case& c : cases) {
        Dispatch(c.id, 0, sizeof camera, Block(&camera, sizeof camera));
        std::vector<IPC_MESSAGE> sent = Sent(IPC_MSG_TYPE_KDSCREEN);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, c.screen);
        // An assertion that stops the test, since the comparison below reads 20 bytes from the
        // message.
        ASSERT_EQ(sent[0].size, 20);
        EXPECT_EQ(memcmp(sent[0].data, &camera, 20), 0);
        Dispatch(c.id);
        EXPECT_TRUE(Sent(IPC_MSG_TYPE_KDSCREEN).empty()) << "without its record the message is dropped";
    }
    Dispatch(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
    std::vector<IPC_MESSAGE> sent = Sent(IPC_MSG_TYPE_KDSCREEN);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
    EXPECT_NE(sent[0].size, 20) << "a plain command, no camera record";
    Dispatch(APP_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND);
    EXPECT_TRUE(InLog("AppPlayWav(132, 0)")) << log;
}

TEST_F(KdmainGpsMessages, ARearCameraComingOrGoingStopsRecordingOrEndsTheRun)
{
    // While recording, a change asks for a stop (21 or 22) and the run goes on. When stopped, the
    // run ends at once with command 7 and subtype 3 or 4. A different camera uses the prompt and
    // stop type of an arrival but the subtype of a removal. In the last row a stop of type 8 is
    // outstanding, so it is kept and the run waits for it.
    struct Case {
        int id;
        bool recording;
        int pending;      // a stop already outstanding (-1 none)
        const char* prompt;
        int stopType;     // the stop asked for, -1 none
        int ended;
        POWER_OFF result;
    } cases[] = {
        {APP_MSG_ID_UI_REAR_IN, true, -1, "AppPlayWav(32, 0)", 21, 0, {-1, -1}},
        {APP_MSG_ID_UI_REAR_OUT, true, -1, "AppPlayWav(33, 0)", 22, 0, {-1, -1}},
        {APP_MSG_ID_UI_REAR_DIFFERENT, true, -1, "AppPlayWav(32, 0)", 21, 0, {-1, -1}},
        {APP_MSG_ID_UI_REAR_IN, false, -1, "AppPlayWav(32, 0)", -1, 1, {7, 3}},
        {APP_MSG_ID_UI_REAR_OUT, false, -1, "AppPlayWav(33, 0)", -1, 1, {7, 4}},
        {APP_MSG_ID_UI_REAR_DIFFERENT, false, -1, "AppPlayWav(32, 0)", -1, 1, {7, 4}},
        {APP_MSG_ID_UI_REAR_OUT, false, 8, "AppPlayWav(33, 0)", 8, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        // Empties what earlier rows left queued, so that the notices read below belong to this
        // row.
        Drain();
        appContext.info.recordStatus = c.recording ? 1 : 0;
        appContext.info.recordMode = 0;
        pendingStopType = c.pending;
        int ended = Dispatch(c.id);
        EXPECT_EQ(ended, c.ended) << AppMsgName(c.id);
        EXPECT_TRUE(InLog(c.prompt)) << AppMsgName(c.id) << ": " << log;
        EXPECT_EQ(pendingStopType, c.stopType) << AppMsgName(c.id);
        if (ended) {
            EXPECT_EQ(result.command, c.result.command);
            EXPECT_EQ(result.subtype, c.result.subtype);
        }
        if (c.pending >= 0) {
            EXPECT_TRUE(InLog(">>>>> wait for stopping(APP_MSG_ID_UI_REAR_OUT) <<<<<")) << log;
        }
        // Notice 30 belongs to a camera removed during recording. The check works both ways: it
        // must appear in that case and be absent in the others.
        std::vector<int> notices = Notices(Sent(IPC_MSG_TYPE_KDSCREEN));
        bool removedWhileRecording = c.recording && c.id == APP_MSG_ID_UI_REAR_OUT;
        EXPECT_EQ(std::find(notices.begin(), notices.end(), 30) != notices.end(), removedWhileRecording)
            << AppMsgName(c.id);
    }
    // The last row leaves type 8 outstanding, which would spoil the factory-mode check for -1 at
    // the end.
    pendingStopType = -1;

    // In factory mode a camera coming or going only enables the device again.
    CRearCam::SetHandStepped(1);
    rearCamDrv = new CRearCam(15, "RearCam Driver");
    // Disabled first, so that finding the device enabled later proves the dispatch did it.
    // Recording is on for the same reason: outside factory mode this message would ask for stop
    // 21.
    rearCamDrv->Disable();
    appContext.factoryMode = 1;
    appContext.info.recordStatus = 1;
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_REAR_IN), 0);
    EXPECT_TRUE(InLog("APP_MSG_ID_UI_REAR_IN - Factory Mode")) << log;
    EXPECT_FALSE(InLog("AppPlayWav(")) << log;
    EXPECT_EQ(rearCamDrv->IsEnable(), 1);
    EXPECT_EQ(pendingStopType, -1);
}

TEST_F(KdmainGpsMessages, ReverseGearSwitchesThePictureOnlyWithARearCamera)
{
    // No rear-camera driver exists yet, so the gear message must be refused and nothing sent to
    // the screen.
    Dispatch(APP_MSG_ID_UI_REAR_GEAR_ON);
    EXPECT_TRUE(InLog("[ERROR] Can't change front pip.(0, 0)")) << log;
    EXPECT_TRUE(SentIds(IPC_MSG_TYPE_KDSCREEN).empty());
    CRearCam::SetHandStepped(1);
    ASSERT_TRUE(hw::SetRearCamera(0, 1920));
    rearCamDrv = new CRearCam(15, "RearCam Driver");
    rearCamDrv->HDThreadStart(0);
    Dispatch(APP_MSG_ID_UI_REAR_GEAR_OFF);
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_REAR_GEAR_OFF});
}

// A warning starts (screen, sound, lights, a 3 s end timer) only while drive
// recording with its function on; a second kind replaces the first.
TEST_F(KdmainGpsMessages, WarningsStartEndAndReplaceOneAnother)
{
    ledDrv = new CLed(5, "Led Driver");
    SaveSettingValue(65, 1);   // lane departure on
    SaveSettingValue(70, 3);   // tone then voice
    Recording(0);
    appContext.info.eventStatus = 2;

    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_LDWS_LEFT), 0);
    EXPECT_TRUE(InLog("app Ui msg : APP_MSG_ID_UI_LDWS_LEFT audio:3, display:1, led:1")) << log;
    EXPECT_TRUE(InLog("AppPlayWavs(20, 21, -1, 1)")) << log;
    EXPECT_EQ(+appContext.info.adasWarning, 1);
    EXPECT_EQ(ledDrv->GetStatusMode(), 16);
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_LDWS_LEFT});
    EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_LDWS_END));

    // Left and right count as the same kind. While one is showing, the other is skipped as a
    // repeat, with no new sound or screen message.
    Dispatch(APP_MSG_ID_UI_LDWS_RIGHT);
    EXPECT_TRUE(InLog("[ERROR] Already LDWS is started. repeat warning skip.")) << log;
    EXPECT_FALSE(InLog("AppPlayWavs(")) << log;
    EXPECT_TRUE(SentIds(IPC_MSG_TYPE_KDSCREEN).empty());

    Dispatch(APP_MSG_ID_UI_FCWS);
    EXPECT_TRUE(InLog("[ERROR] Already LDWS is started. stop LDWS and start FCWS.")) << log;
    // Left running, the old timer could deliver its end while the new warning is still showing.
    EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_LDWS_END)) << "the replaced warning's end is killed";
    EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_FCWS_END));
    EXPECT_EQ(+appContext.info.adasWarning, 2);
    EXPECT_EQ(ledDrv->GetStatusMode(), 15);
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_FCWS});

    // The end message is dispatched by hand instead of waiting 3 seconds, which is why the timer
    // itself still has to be killed afterwards.
    Dispatch(APP_MSG_ID_UI_FCWS_END);
    EXPECT_EQ(+appContext.info.adasWarning, 0);
    EXPECT_EQ(ledDrv->GetStatusMode(), 12) << "the light of the running event (type 2) comes back";
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_FCWS_END});
    KillTimer(APP_TIMER_ID_FCWS_END);

    // Refused: stopped, parked, switched off.
    struct Refusal {
        int recordStatus, recordMode, setting;
        const char* line;
    } refusals[] = {
        {0, 0, 1, "[ERROR] Already record is stopped. STOP&GO warning is cancel."},
        {1, 1, 1, "[ERROR] Record mode is Park. park record did not support STOP&GO."},
        {1, 0, 0, "[ERROR] STOP&GO is turned-off. repeat warning skip."},
    };
    for (const Refusal& r : refusals) {
        appContext.info.recordStatus = r.recordStatus;
        appContext.info.recordMode = r.recordMode;
        SaveSettingValue(66, r.setting);
        Dispatch(APP_MSG_ID_UI_STOP_GO);
        EXPECT_TRUE(InLog(r.line)) << log;
        // A refusal must leave no trace: no active warning, no screen message and no end timer.
        EXPECT_EQ(+appContext.info.adasWarning, 0);
        EXPECT_TRUE(SentIds(IPC_MSG_TYPE_KDSCREEN).empty());
        EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_STOP_GO_END));
    }
}

TEST_F(KdmainGpsMessages, TheWarningSoundFollowsItsSetting)
{
    Recording(0);
    SaveSettingValue(66, 1);
    // 1 plays wav 23 alone, 2 plays wav 22 alone, 3 plays 22 and then 23, and 0 is silent.
    struct Case {
        int audio;
        const char* call;
    } cases[] = {{1, "AppPlayWav(23, 1)"}, {2, "AppPlayWav(22, 1)"}, {3, "AppPlayWavs(22, 23, -1, 1)"}, {0, nullptr}};
    for (const Case& c : cases) {
        SaveSettingValue(70, c.audio);
        // A warning still marked active from the previous row would make this one a skipped
        // repeat.
        appContext.info.adasWarning = 0;
        Dispatch(APP_MSG_ID_UI_STOP_GO);
        if (c.call != nullptr) {
            EXPECT_TRUE(InLog(c.call)) << c.audio << ": " << log;
        } else {
            // The text without its bracket matches both AppPlayWav and AppPlayWavs, so neither
            // form may be logged.
            EXPECT_FALSE(InLog("AppPlayWav")) << log;
        }
        KillTimer(APP_TIMER_ID_STOP_GO_END);
    }
}

TEST_F(KdmainGpsMessages, NetworkSettingsRebuildTheAnalysisAndColdStartReachesTheReceiver)
{
    SaveSettingValue(65, 1);
    SaveSettingValue(72, 80);
    Recording(0);
    Dispatch(APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE);
    // The limit comes from setting 72, saved above as 80; the update message makes the saved
    // values take effect.
    EXPECT_EQ(AppGetAdasLimitSpeed(1), 80);
    EXPECT_EQ(AppGetAdasInfo()->ldwsEnable, 1);
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDCAPTURE), std::vector<int>{IPC_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP})
        << "the running analysis (none yet) is sent again";

    // Sent first without a GPS driver: the message is logged and must not rely on the device being
    // there.
    Dispatch(APP_MSG_ID_UI_GPS_COLD_START);
    EXPECT_TRUE(InLog("app Ui msg : APP_MSG_ID_UI_GPS_COLD_START")) << log;
    CGps::SetHandStepped(1);
    gpsDrv = new CGps(3, "GPS Driver");
    // Set beforehand so that the final check shows the cold start clearing it, which lets the next
    // fix be announced again.
    appContext.gpsAnnounceSkip = 1;
    Dispatch(APP_MSG_ID_UI_GPS_COLD_START);
    EXPECT_TRUE(InLog("SetColdStart")) << log;
    EXPECT_EQ(appContext.gpsAnnounceSkip, 0);
}

}  // namespace
