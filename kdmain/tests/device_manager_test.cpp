// The device manager against spy devices: creation order and hand-overs,
// the table, drive/park switching, restart, teardown and the wait functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio.h"
#include "battery.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "key.h"
#include "log.h"
#include "mic.h"
#include "powerctrl.h"
#include "rtc.h"
#include "speaker.h"
#include "watchdog.h"
#include "lcd.h"
#include "led.h"
#include "rearcam.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "spy_devices.h"
#include "temp.h"
#include "userdata.h"

// The controller functions the manager calls.
static int eventEnable = 1;
// -1 marks that AppSetSleepWakeupMode has not been called since SetUp, which is how the restart
// test tells no call from a call with mode 0.
static int sleepModeSet = -1;
static int sleepTypeSet = -1;
// A writable array, since GetModelName hands out a plain char*. The same text comes back in the
// creation test as "CSDcard.label:KP4410".
static char modelName[32] = "KP4410";
char* GetModelName() { return modelName; }
int AppIsEventEnable() { return eventEnable; }
void AppSetSleepWakeupMode(int mode, int type)
{
    sleepModeSet = mode;
    sleepTypeSet = type;
}

// A wall clock that moves only when the wait functions sleep.
static int64_t steppedNow;
static int sleeps;
static int64_t SteppedClock() { return steppedNow; }
// Moves the clock by the whole wait at once, so a ten-second timeout runs without real time
// passing. The clock stands still between sleeps, so a loop that polled without sleeping would
// never reach its timeout.
static void SteppedSleep(int ms)
{
    steppedNow += ms;
    sleeps++;
}

class KdmainDeviceManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The spies are reset before DeviceDrvInit, because the creation tests look up the calls
        // it records.
        SpyReset();
        eventEnable = 1;
        sleepModeSet = sleepTypeSet = -1;
        // Only differences from this start value matter to the tests.
        steppedNow = 1000000;
        sleeps = 0;
        // Installed ahead of DeviceDrvInit, so that a wait during creation would also use the
        // stepped clock and be counted in `sleeps`.
        DeviceDrvSetWaitClock(SteppedClock, SteppedSleep);
        SaveSettingValue(6, 0);   // rear cameras off while parked
        DeviceDrvInit();
    }
    // Only the clock functions are taken back; the devices made in SetUp are not destroyed here.
    void TearDown() override { DeviceDrvSetWaitClock(nullptr, nullptr); }

    // The calls made after `from`, in order.
    std::vector<std::string> CallsSince(size_t from) const
    {
        // `from` is a size of spyCalls noted earlier in the same test. It must not exceed the
        // present size, or the range would be invalid.
        return std::vector<std::string>(spyCalls.begin() + from, spyCalls.end());
    }
};

TEST_F(KdmainDeviceManager, CreatesTheDevicesInTheFixedOrderWithTheirHandOvers)
{
    // The number in brackets is the device id: "CRtc(10)" is the device the table test expects at
    // id 10. Only the relative order is checked, so other calls may come between these.
    const std::vector<std::string> order = {
        "CRtc(10)", "CBattery(1)", "CBattery.GetReady", "CGsensor(2)", "CTemp(8)", "CTemp.rtc:10,gsensor:2",
        "CLog(19)", "CLog.battery:1,temp:8", "CGsensor.SetLogDrv(19)", "CGps(3)", "CGps.SetLogDrv(19)",
        "CGps.SetGSensorDrv(2)", "CKey(4)", "CKey.keys:0", "CLed(5)", "CSDcard(7)", "CSDcard.label:KP4410",
        "CWatchdog(11)", "CLcd(12)", "CSpeaker(13)", "CMic(14)", "CAudio(0)", "CAudio.speaker:13", "CRearCam(15)",
        "CUserData(18)", "CLed.SetStatusMode(3)"};
    // -1 lets the first expected call sit at index 0.
    int last = -1;
    for (const std::string& call : order) {
        int at = SpyIndex(call);
        // A missing call ends the test here, since its index of -1 would also spoil the order
        // check of the calls after it.
        ASSERT_GE(at, 0) << call << " was not made";
        EXPECT_GT(at, last) << call << " out of order";
        last = at;
    }
    EXPECT_GE(SpyIndex("CBattery.micom:0,obd:0"), 0) << "no micom and no OBD adapter are handed to the battery";
    EXPECT_EQ(powerDrv, nullptr) << "the power device is made on first use only";
}

TEST_F(KdmainDeviceManager, TableHoldsEachDeviceAtItsIdAndNullElsewhere)
{
    // Filled in the test body, after SetUp has made the devices, so the pointers are the current
    // ones. The last rows probe ids outside the table: 19 is the highest id in use, 20 the first
    // past it.
    struct {
        int id;
        CDriverBase* expected;
    } cases[] = {
        {0, audioDrv}, {1, batteryDrv}, {2, gsensorDrv}, {3, gpsDrv}, {4, keyDrv}, {5, ledDrv}, {6, nullptr},
        {7, sdcardDrv}, {8, tempDrv}, {9, nullptr}, {10, rtcDrv}, {11, watchdogDrv}, {12, lcdDrv},
        {13, speakerDrv}, {14, micDrv}, {15, rearCamDrv}, {16, nullptr}, {17, nullptr}, {18, userDataDrv},
        {19, logDrv}, {-1, nullptr}, {20, nullptr}, {-100, nullptr}, {1000, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceDrvGetDrv(c.id), c.expected) << "id " << c.id;
        // The empty slots have no object to ask. For the others the device's own id must agree
        // with its slot.
        if (c.expected != nullptr) {
            EXPECT_EQ(DeviceDrvGetDrv(c.id)->GetId(), c.id);
        }
    }
    EXPECT_EQ(micomDrv, nullptr);
    EXPECT_EQ(schedulerDrv, nullptr);
}

TEST_F(KdmainDeviceManager, LogAndUserDataStartDisabledTheOthersEnabled)
{
    for (int id = 0; id < DEVICE_DRV_MAX; id++) {
        CDriverBase* device = DeviceDrvGetDrv(id);
        if (device == nullptr) continue;
        // The key device has no keys in this unit: its Enable is refused.
        int expected = (id == DEVICE_ID_LOG || id == DEVICE_ID_USERDATA || id == DEVICE_ID_KEY) ? 0 : 1;
        // Checked right after DeviceDrvInit, before a start or stop has switched anything.
        EXPECT_EQ(device->IsEnable(), expected) << "id " << id;
    }
}

TEST_F(KdmainDeviceManager, StartWithRecordSwitchesTheDevicesForEachModeInOrder)
{
    // In these cases the accelerometer, LED and temperature calls follow recordMode alone.
    // Battery, rear camera and GPS take their parked form only with recordMode 1 and parkMode 0.
    // There parkRearCamera decides the camera: 0 gives "CRearCam.Power(0)", 1 gives
    // "CRearCam.Power(1)", with the GPS calls unchanged.
    struct {
        int recordMode;
        int parkMode;
        int parkRearCamera;
        std::vector<std::string> calls;
        int rearEnabled;
    } cases[] = {
        {0, 1, 0,
         {"CGsensor.SetRecordMode(0)", "CLed.SetStatusMode(5)", "CLed.SetSecurityMode(1)", "CLed.SetRecordMode(0)",
          "CTemp.SetRecordMode(0)", "CBattery.SetRecordMode(0)", "CRearCam.Power(1)", "CGps.Power(1,2,0)",
          "CGps.SetSpeedCamEnable(1)", "CGps.SetPeloraEnable(1)"},
         1},
        {1, 0, 0,
         {"CGsensor.SetRecordMode(1)", "CLed.SetStatusMode(6)", "CLed.SetSecurityMode(0)", "CLed.SetRecordMode(1)",
          "CTemp.SetRecordMode(1)", "CBattery.SetRecordMode(1)", "CRearCam.Power(0)", "CGps.Power(0,3,0)",
          "CGps.SetSpeedCamEnable(0)", "CGps.SetPeloraEnable(0)"},
         0},
        {1, 0, 1,
         {"CGsensor.SetRecordMode(1)", "CLed.SetStatusMode(6)", "CLed.SetSecurityMode(0)", "CLed.SetRecordMode(1)",
          "CTemp.SetRecordMode(1)", "CBattery.SetRecordMode(1)", "CRearCam.Power(1)", "CGps.Power(0,3,0)",
          "CGps.SetSpeedCamEnable(0)", "CGps.SetPeloraEnable(0)"},
         1},
        // Park recording with the ignition on: rear camera and GPS as for driving.
        {1, 1, 0,
         {"CGsensor.SetRecordMode(1)", "CLed.SetStatusMode(6)", "CLed.SetSecurityMode(0)", "CLed.SetRecordMode(1)",
          "CTemp.SetRecordMode(1)", "CBattery.SetRecordMode(0)", "CRearCam.Power(1)", "CGps.Power(1,2,0)",
          "CGps.SetSpeedCamEnable(1)", "CGps.SetPeloraEnable(1)"},
         1},
    };
    // The two LED settings differ so that the expected calls show which one was read:
    // SetSecurityMode(1) for recordMode 0, and SetSecurityMode(0) for recordMode 1, even with
    // parkMode 1.
    SaveSettingValue(113, 1);   // security LED while driving
    SaveSettingValue(230, 0);   // security LED while parked
    for (const auto& c : cases) {
        SaveSettingValue(6, c.parkRearCamera);
        // Both devices are enabled after DeviceDrvInit, so they are switched off first; a 1
        // afterwards then proves that the start enabled them.
        tempDrv->Disable();
        rearCamDrv->Disable();
        // Noted after the two Disable calls, which keeps them out of the compared list.
        size_t from = spyCalls.size();
        DeviceDrvStartWithRecord(c.recordMode, c.parkMode);
        EXPECT_EQ(CallsSince(from), c.calls) << "recordMode " << c.recordMode << ", parkMode " << c.parkMode;
        EXPECT_EQ(tempDrv->IsEnable(), 1);
        EXPECT_EQ(batteryDrv->IsEnable(), 1);
        EXPECT_EQ(rearCamDrv->IsEnable(), c.rearEnabled);
    }
}

TEST_F(KdmainDeviceManager, StartWithRecordLeavesTheAccelerometerOffWhenEventsAreOff)
{
    // The accelerometer is already enabled by SetUp, so the 0 below means the start switched it
    // off rather than merely left it alone.
    eventEnable = 0;
    DeviceDrvStartWithRecord(0, 1);
    EXPECT_EQ(gsensorDrv->IsEnable(), 0);
    eventEnable = 1;
    DeviceDrvStartWithRecord(0, 1);
    EXPECT_EQ(gsensorDrv->IsEnable(), 1);
}

TEST_F(KdmainDeviceManager, StopWithRecordDisablesAccelerometerTemperatureAndRearCamera)
{
    DeviceDrvStopWithRecord();
    EXPECT_EQ(gsensorDrv->IsEnable(), 0);
    EXPECT_EQ(tempDrv->IsEnable(), 0);
    EXPECT_EQ(rearCamDrv->IsEnable(), 0);
    // The battery device is the one checked here that must stay enabled through a stop.
    EXPECT_EQ(batteryDrv->IsEnable(), 1);
}

TEST_F(KdmainDeviceManager, RestartRechecksRearCameraAndCard)
{
    size_t from = spyCalls.size();
    DeviceDrvRestart();
    EXPECT_EQ(CallsSince(from), (std::vector<std::string>{"CRearCam.Power(1)", "CRearCam.WakeupRecheck",
                                                          "CSDcard.SDInsertCheck(0)", "CSDcard.Notification"}));
    // With a card inserted the sleep mode is left untouched.
    EXPECT_EQ(sleepModeSet, -1);

    // Without a card the restart adds "CSDcard.SetSDStatus(0,0)" before the notification and calls
    // AppSetSleepWakeupMode(0, 7).
    spySdInserted = 0;
    from = spyCalls.size();
    DeviceDrvRestart();
    EXPECT_EQ(CallsSince(from),
              (std::vector<std::string>{"CRearCam.Power(1)", "CRearCam.WakeupRecheck", "CSDcard.SDInsertCheck(0)",
                                        "CSDcard.SetSDStatus(0,0)", "CSDcard.Notification"}));
    EXPECT_EQ(sleepModeSet, 0);
    EXPECT_EQ(sleepTypeSet, 7);
}

TEST_F(KdmainDeviceManager, DestroyDisablesEveryDeviceAndDeletesNone)
{
    // The exact list also rules out recorded deletes, which the spies note with a "~" as in
    // "~CSpeaker".
    size_t from = spyCalls.size();
    DeviceDrvDestroy();
    EXPECT_EQ(CallsSince(from), (std::vector<std::string>{"CSpeaker.Mute", "CLcd.TurnOff", "CLcd.Reset", "CGsensor.Stop"}));
    for (int id = 0; id < DEVICE_DRV_MAX; id++) {
        CDriverBase* device = DeviceDrvGetDrv(id);
        // The LCD's enable state is not checked; its TurnOff and Reset calls are compared above.
        if (device == nullptr || id == DEVICE_ID_LCD) continue;
        EXPECT_EQ(device->IsEnable(), 0) << "id " << id;
    }
    EXPECT_NE(DeviceDrvGetDrv(DEVICE_ID_GPS), nullptr);
}

TEST_F(KdmainDeviceManager, FirmwareTeardownKeepsPromptPlayerLedsWatchdogAndLcd)
{
    size_t from = spyCalls.size();
    DeviceDrvDestroyForFirmwareUpgrade();
    for (int id = 0; id < DEVICE_DRV_MAX; id++) {
        // Ids of the prompt player, LEDs, watchdog and LCD. Slots that were empty from the start
        // count as not kept and pass as null.
        bool kept = id == 0 || id == 5 || id == 11 || id == 12;
        EXPECT_EQ(DeviceDrvGetDrv(id) != nullptr, kept) << "id " << id;
    }
    // The global pointers are checked besides the table, because code that uses them directly
    // would otherwise reach a deleted object.
    EXPECT_EQ(batteryDrv, nullptr);
    EXPECT_EQ(gsensorDrv, nullptr);
    EXPECT_EQ(gpsDrv, nullptr);
    EXPECT_EQ(sdcardDrv, nullptr);
    EXPECT_EQ(tempDrv, nullptr);
    EXPECT_EQ(rtcDrv, nullptr);
    EXPECT_EQ(speakerDrv, nullptr);
    EXPECT_EQ(micDrv, nullptr);
    EXPECT_EQ(rearCamDrv, nullptr);
    EXPECT_EQ(userDataDrv, nullptr);
    EXPECT_EQ(logDrv, nullptr);
    EXPECT_NE(audioDrv, nullptr);
    EXPECT_NE(ledDrv, nullptr);
    // The kept prompt player is stopped and loses the speaker before the speaker is deleted.
    EXPECT_EQ(spyCalls[from], "CAudio.Stop");
    EXPECT_EQ(spyCalls[from + 1], "CAudio.SetSpeaker(-1)");
    EXPECT_EQ(spyCalls[from + 2], "CSpeaker.Mute");
    // An absent call has index -1, so this also fails if the speaker was never deleted.
    EXPECT_GT(SpyIndex("~CSpeaker"), SpyIndex("CAudio.SetSpeaker(-1)")) << "the speaker goes too; the caller makes a new one";
    EXPECT_EQ(SpyIndex("~CAudio"), -1);
    // `sleeps` has counted since SetUp, so this one sleep is the total for creation and teardown
    // together.
    EXPECT_EQ(sleeps, 1) << "one second between disabling and deleting";
}

TEST_F(KdmainDeviceManager, BatteryThatNeverGetsReadyTimesOutAfterTenSeconds)
{
    spyBatteryReady = 0;
    int64_t start = steppedNow;
    sleeps = 0;
    EXPECT_EQ(DeviceDrvBatteryWaitInit(), 0);
    // After 99 sleeps 9900 ms have passed, which is not yet more than 9999; the 100th brings 10000
    // and ends the wait with 0.
    EXPECT_EQ(sleeps, 100) << "100 ms polls until more than 9999 ms passed";
    EXPECT_EQ(steppedNow - start, 10000);

    spyBatteryReady = 1;
    sleeps = 0;
    EXPECT_EQ(DeviceDrvBatteryWaitInit(), 1);
    // A battery that is ready at the first look costs no sleep.
    EXPECT_EQ(sleeps, 0);
}

TEST_F(KdmainDeviceManager, TemperatureWaitGivesTheTemperatureOnlyAboveTenDegrees)
{
    // The limit is exclusive: 11 comes back as 11, while 10 gives 0. The last row returns 30
    // although its valid flag is 0, so an invalid reading does not by itself make the result 0.
    struct {
        int valid;
        int temp;
        int expected;
    } cases[] = {{1, 25, 25}, {1, 11, 11}, {1, 10, 0}, {1, -5, 0}, {0, 30, 30}};
    for (const auto& c : cases) {
        spyTempValid = c.valid;
        spyTemp = c.temp;
        EXPECT_EQ(DeviceDrvTempWaitInit(), c.expected) << "valid " << c.valid << " temp " << c.temp;
    }
}

TEST_F(KdmainDeviceManager, RearConnectionsAndAccAnswerFromTheDevices)
{
    spyRearConnect[0] = 1;
    spyRearConnect[2] = 1;
    EXPECT_EQ(DeviceDrvRearConnect(0), 1);
    EXPECT_EQ(DeviceDrvRearConnect(1), 0);
    // Two channels, 0 and 2, are set above, so the total is 2.
    EXPECT_EQ(DeviceDrvRearsConnect(), 2);
    EXPECT_EQ(DeviceDrvAccStatus(), 1);
}

TEST_F(KdmainDeviceManager, PowerDeviceIsMadeOnFirstUseAndKeptOutOfTheTable)
{
    DeviceDrvSensorOff();
    ASSERT_NE(powerDrv, nullptr);
    EXPECT_EQ(DeviceDrvGetDrv(DEVICE_ID_POWERCTRL), nullptr);
    // Making the power device does not enable it.
    EXPECT_EQ(powerDrv->IsEnable(), 0);
    DeviceDrvPowerOn();
    DeviceDrvPowerOff();
    // The device is created directly before the first call that needs it, with nothing recorded in
    // between.
    EXPECT_EQ(SpyIndex("CPowerCtrl(17)"), SpyIndex("CPowerCtrl.SensorOff") - 1);
    EXPECT_GT(SpyIndex("CPowerCtrl.TurnOff"), SpyIndex("CPowerCtrl.TurnOn"));
    size_t made = 0;
    // The comparison adds 1 for each match, so three uses of the device must still show a single
    // creation.
    for (const std::string& call : spyCalls) made += call == "CPowerCtrl(17)";
    EXPECT_EQ(made, 1u);
}

TEST_F(KdmainDeviceManager, WatchdogFunctionsSetTheIntervalAndFeeding)
{
    struct {
        // Lambdas without captures convert to this pointer type, which lets the calls that need an
        // argument share the table with the plain functions.
        int (*call)();
        std::vector<std::string> calls;
    } cases[] = {
        {DeviceDrvWatchdogOff, {"CWatchdog.WatchdogStop"}},
        {DeviceDrvWatchdogPowerOffSet, {"CWatchdog.SetWatchdogRefreshTime(5)", "CWatchdog.WatchdogStop"}},
        {[] { return DeviceDrvWatchdogPowerOffCancel(1); },
         {"CWatchdog.SetWatchdogRefreshTime(20)", "CWatchdog.WatchdogStart"}},
        {[] { return DeviceDrvWatchdogPowerOffCancel(0); },
         {"CWatchdog.SetWatchdogRefreshTime(20)", "CWatchdog.WatchdogStop"}},
    };
    for (const auto& c : cases) {
        // Power-off sets the interval to 5 and stops feeding. Cancelling sets it to 20, and its
        // argument chooses between start (1) and stop (0).
        size_t from = spyCalls.size();
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(CallsSince(from), c.calls);
    }
}
