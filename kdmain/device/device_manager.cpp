/*
 * Creates the device drivers in dependency order, keeps them reachable through a table indexed by
 * device id and through named pointers, and switches them between drive and park. Recording start
 * and stop, restart and teardown act on those shared pointers, so DeviceDrvInit has to run first.
 * The ready waits share one polling loop whose clock and sleep can be swapped. A read-write lock
 * covers the replacing and deleting of drivers: users hold it shared, the replacing functions
 * alone. The remaining functions are thin calls for power, watchdog and reboot.
 */
#include "device_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>

#include <cstring>

#include "app.h"
#include "app_power.h"
#include "app_record.h"
#include "settings_getters.h"
#include "audio.h"
#include "battery.h"
#include "board.h"
#include "board_node.h"
#include "clock_service.h"
#include "debug_print.h"
#include "gps.h"
#include "gsensor.h"
#include "key.h"
#include "lcd.h"
#include "led.h"
#include "log.h"
#include "mic.h"
#include "powerctrl.h"
#include "rearcam.h"
#include "rtc.h"
#include "sdcard.h"
#include "speaker.h"
#include "temp.h"
#include "userdata.h"
#include "watchdog.h"

static KD_DEFINE_DEBUG(DeviceDrvDebug, "", "BB_DEBUG_DEVICE")

CDriverBase* driverDrvList[DEVICE_DRV_MAX];

// These point to the same objects as driverDrvList, so code that replaces or deletes a driver has
// to update both. They start as null, which the null checks below rely on. powerDrv is created on
// demand and never entered in the table.
CAudio* audioDrv;
CBattery* batteryDrv;
CGsensor* gsensorDrv;
CGps* gpsDrv;
CKey* keyDrv;
CLed* ledDrv;
CMicom* micomDrv;
CSDcard* sdcardDrv;
CTemp* tempDrv;
CRtc* rtcDrv;
CWatchdog* watchdogDrv;
CLcd* lcdDrv;
CSpeaker* speakerDrv;
CMic* micDrv;
CRearCam* rearCamDrv;
CPowerCtrl* powerDrv;
CUserData* userDataDrv;
CLog* logDrv;
CScheduler* schedulerDrv;

static int64_t DeviceDrvWallMSec()
{
    struct timeval now;
    Clock_GetTimeVal(&now);
    // The cast widens to 64 bits before the multiplication. 2 s and 345678 us give 2345 ms.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

static void DeviceDrvSleepMSec(int ms)
{
    usleep(ms * 1000);
}

// Besides the ready waits, the pauses in the firmware teardown and in the reboot go through
// waitSleep, so a stepped sleep shortens those too.
static int64_t (*waitClock)() = DeviceDrvWallMSec;
static void (*waitSleep)(int) = DeviceDrvSleepMSec;

void DeviceDrvSetWaitClock(int64_t (*clockMs)(), void (*sleepMs)(int))
{
    waitClock = clockMs != nullptr ? clockMs : DeviceDrvWallMSec;
    waitSleep = sleepMs != nullptr ? sleepMs : DeviceDrvSleepMSec;
}

int DeviceNodeWrite(const char* node, const char* text)
{
    return BoardNodeWrite(node, text);
}

int DeviceNodeRead(const char* node, char* text, size_t size)
{
    if (size == 0) return 0;
    // Emptied before the open, so the caller holds a valid string on failure as well.
    text[0] = '\0';
    int fd = open(BoardPath(node).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // A single read of at most size - 1 bytes leaves room for the terminator; longer content is
    // cut.
    ssize_t n = read(fd, text, size - 1);
    close(fd);
    if (n <= 0) {
        text[0] = '\0';
        return 0;
    }
    text[n] = '\0';
    // "12\n" becomes "12". A node that starts with a line end still returns 1, with empty text.
    char* end = strpbrk(text, "\r\n");
    if (end != nullptr) *end = '\0';
    return 1;
}

// A thread that holds this shared must release it before it calls DeviceDrvReplaceSound or
// DeviceDrvDestroyForFirmwareUpgrade, since both take it exclusively.
static pthread_rwlock_t deviceUseLock = PTHREAD_RWLOCK_INITIALIZER;

void DeviceDrvUseBegin()
{
    pthread_rwlock_rdlock(&deviceUseLock);
}

void DeviceDrvUseEnd()
{
    pthread_rwlock_unlock(&deviceUseLock);
}

// Also works after the firmware teardown, when speakerDrv is null but the prompt player was kept:
// deleting the null old speaker does nothing.
void DeviceDrvReplaceSound()
{
    pthread_rwlock_wrlock(&deviceUseLock);
    CSpeaker* speaker = new CSpeaker(DEVICE_ID_SPEAKER, "Speaker Driver");
    speaker->Enable();
    speaker->SetVolume(GetSpeakerVolumeValue());
    CSpeaker* oldSpeaker = speakerDrv;
    speakerDrv = speaker;
    driverDrvList[DEVICE_ID_SPEAKER] = speaker;
    // The old player goes before the old speaker, because it may still refer to that speaker.
    if (audioDrv != nullptr) {
        audioDrv->Disable();
        delete audioDrv;
    }
    audioDrv = new CAudio(DEVICE_ID_AUDIO, speakerDrv, "Audio Driver");
    driverDrvList[DEVICE_ID_AUDIO] = audioDrv;
    audioDrv->Enable();
    if (oldSpeaker != speaker) delete oldSpeaker;
    pthread_rwlock_unlock(&deviceUseLock);
}

static void DeviceDrvSet(int id, CDriverBase* device)
{
    if (id >= 0 && id < DEVICE_DRV_MAX) driverDrvList[id] = device;
}

// The order matters because later constructors and setters take earlier drivers: temp needs the
// RTC and gsensor, log needs battery and temp, and the prompt player needs the speaker. A driver
// moved above one it depends on would be handed a null pointer.
void DeviceDrvInit()
{
    for (int i = 0; i < DEVICE_DRV_MAX; i++) driverDrvList[i] = nullptr;

    rtcDrv = new CRtc(DEVICE_ID_RTC, "RTC Driver");
    DeviceDrvSet(DEVICE_ID_RTC, rtcDrv);
    rtcDrv->Enable();
    driverDrvList[DEVICE_ID_MICOM] = nullptr;
    micomDrv = nullptr;

    batteryDrv = new CBattery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
    DeviceDrvSet(DEVICE_ID_BATTERY, batteryDrv);
    batteryDrv->Enable();
    // Needs batteryDrv set and enabled, as the poll asks that object. The result is not used:
    // after a timeout the creation goes on with the remaining drivers.
    DeviceDrvBatteryWaitInit();

    gsensorDrv = new CGsensor(DEVICE_ID_GSENSOR, "Gsensor Driver");
    DeviceDrvSet(DEVICE_ID_GSENSOR, gsensorDrv);
    gsensorDrv->Enable();

    tempDrv = new CTemp(DEVICE_ID_TEMP, "Temp Driver", nullptr, rtcDrv, gsensorDrv);
    DeviceDrvSet(DEVICE_ID_TEMP, tempDrv);
    tempDrv->Enable();

    logDrv = new CLog(DEVICE_ID_LOG, "Log Driver", batteryDrv, tempDrv);
    DeviceDrvSet(DEVICE_ID_LOG, logDrv);
    // The log and user data drivers are created but left disabled here.
    logDrv->Disable();
    gsensorDrv->SetLogDrv(logDrv);

    gpsDrv = new CGps(DEVICE_ID_GPS, "GPS Driver");
    DeviceDrvSet(DEVICE_ID_GPS, gpsDrv);
    gpsDrv->Enable();
    gpsDrv->SetLogDrv(logDrv);
    gpsDrv->SetGSensorDrv(gsensorDrv);

    keyDrv = new CKey(DEVICE_ID_KEY, "Key Driver", nullptr, 0, nullptr);
    DeviceDrvSet(DEVICE_ID_KEY, keyDrv);
    keyDrv->Enable();

    ledDrv = new CLed(DEVICE_ID_LED, "Led Driver");
    DeviceDrvSet(DEVICE_ID_LED, ledDrv);
    ledDrv->Enable();

    sdcardDrv = new CSDcard(DEVICE_ID_SDCARD, "SDcard Driver", GetModelName());
    DeviceDrvSet(DEVICE_ID_SDCARD, sdcardDrv);
    sdcardDrv->Enable();

    watchdogDrv = new CWatchdog(DEVICE_ID_WATCHDOG, "Watchdog Driver");
    DeviceDrvSet(DEVICE_ID_WATCHDOG, watchdogDrv);
    watchdogDrv->Enable();

    lcdDrv = new CLcd(DEVICE_ID_LCD, "Lcd Driver");
    DeviceDrvSet(DEVICE_ID_LCD, lcdDrv);
    lcdDrv->Enable();

    speakerDrv = new CSpeaker(DEVICE_ID_SPEAKER, "Speaker Driver");
    DeviceDrvSet(DEVICE_ID_SPEAKER, speakerDrv);
    speakerDrv->Enable();

    micDrv = new CMic(DEVICE_ID_MIC, "Mic Driver");
    DeviceDrvSet(DEVICE_ID_MIC, micDrv);
    micDrv->Enable();

    audioDrv = new CAudio(DEVICE_ID_AUDIO, speakerDrv, "Audio Driver");
    DeviceDrvSet(DEVICE_ID_AUDIO, audioDrv);
    audioDrv->Enable();

    rearCamDrv = new CRearCam(DEVICE_ID_REARCAM, "RearCam Driver");
    DeviceDrvSet(DEVICE_ID_REARCAM, rearCamDrv);
    rearCamDrv->Enable();

    userDataDrv = new CUserData(DEVICE_ID_USERDATA, "UserData Driver");
    DeviceDrvSet(DEVICE_ID_USERDATA, userDataDrv);
    userDataDrv->Disable();

    schedulerDrv = nullptr;
    ledDrv->SetStatusMode(3);
}

// Null also stands for an id in range whose slot is empty, such as DEVICE_ID_MICOM or
// DEVICE_ID_POWERCTRL.
CDriverBase* DeviceDrvGetDrv(int id)
{
    if (id < 0 || id >= DEVICE_DRV_MAX) return nullptr;
    return driverDrvList[id];
}

// The two arguments are independent. recordMode 0 selects drive for gsensor, LED and temp, while
// parkMode above 0 selects drive for battery, rear camera and GPS. With (1, 1) the gsensor gets
// record mode 1, yet the battery gets 0 and the GPS stays powered.
void DeviceDrvStartWithRecord(int recordMode, int parkMode)
{
    int drive = recordMode == 0;
    int drivePower = parkMode > 0;
    DeviceDrvDebug(0, "[Device Drv] recordMode:%s, parkMode:%s\n", drive ? "DRIVE" : "PARK",
                   drivePower ? "DRIVE" : "PARK");

    if (tempDrv != nullptr) tempDrv->Enable();
    if (gsensorDrv != nullptr) {
        gsensorDrv->SetRecordMode(drive ? 0 : 1);
        if (AppIsEventEnable() > 0) {
            gsensorDrv->Enable();
        } else {
            gsensorDrv->Disable();
        }
    }
    if (ledDrv != nullptr) {
        ledDrv->SetStatusMode(drive ? 5 : 6);
        ledDrv->SetSecurityMode(GetSecurityLedValue(drive ? 0 : 1));
        ledDrv->SetRecordMode(drive ? 0 : 1);
    }
    if (tempDrv != nullptr) tempDrv->SetRecordMode(drive ? 0 : 1);

    if (batteryDrv != nullptr) {
        batteryDrv->SetRecordMode(drivePower ? 0 : 1);
        // Enabling again is not a no-op: it makes the battery driver start over from the ACC
        // state, now in the new record mode.
        batteryDrv->Enable();
    }
    if (rearCamDrv != nullptr) {
        // In park the camera stays powered only if the setting asks for it. Power comes before
        // Enable, and Disable before power is cut, so the driver is not enabled on an unpowered
        // camera.
        if (drivePower || GetParkRearCameraUseValue() != 0) {
            rearCamDrv->Power(true);
            rearCamDrv->Enable();
        } else {
            rearCamDrv->Disable();
            rearCamDrv->Power(false);
        }
    }
    if (gpsDrv != nullptr) {
        if (drivePower) {
            gpsDrv->Power(1, 2, 0);
            gpsDrv->SetSpeedCamEnable(1);
            gpsDrv->SetPeloraEnable(1);
        } else {
            gpsDrv->Power(0, 3, 0);
            gpsDrv->SetSpeedCamEnable(0);
            gpsDrv->SetPeloraEnable(0);
        }
    }
}

// Battery, GPS and LED keep running, and the rear camera keeps its power. DeviceDrvStartWithRecord
// enables the stopped drivers again as its modes require.
void DeviceDrvStopWithRecord()
{
    if (gsensorDrv != nullptr) gsensorDrv->Disable();
    if (tempDrv != nullptr) tempDrv->Disable();
    if (rearCamDrv != nullptr) rearCamDrv->Disable();
}

// Needs the rear camera and SD card drivers to exist; it must not be called after the firmware
// teardown, which sets both pointers to null.
void DeviceDrvRestart()
{
    rearCamDrv->Power(true);
    rearCamDrv->WakeupRecheck();
    // When the check returns 0, the stored SD status is reset before Notification runs below.
    if (sdcardDrv->SDInsertCheck(0) == 0) {
        sdcardDrv->SetSDStatus(0, 0);
        AppSetSleepWakeupMode(0, 7);
    }
    sdcardDrv->Notification();
}

// Disables the drivers without deleting them, so the pointers stay valid for threads that still
// use them. Sound and screen go off first.
void DeviceDrvDestroy()
{
    if (speakerDrv != nullptr) speakerDrv->Mute();
    if (lcdDrv != nullptr) {
        lcdDrv->TurnOff();
        lcdDrv->Reset();
    }
    if (gsensorDrv != nullptr) gsensorDrv->Stop();
    for (int i = 0; i < DEVICE_DRV_MAX; i++) {
        if (i == DEVICE_ID_MICOM || driverDrvList[i] == nullptr) continue;
        driverDrvList[i]->Disable();
    }
}

// The prompt player, LEDs, watchdog and LCD stay for the flashing itself.
static int DeviceDrvKeptForUpgrade(int id)
{
    return id == DEVICE_ID_AUDIO || id == DEVICE_ID_LED || id == DEVICE_ID_MICOM || id == DEVICE_ID_WATCHDOG ||
           id == DEVICE_ID_LCD;
}

// Clears the table slot and the named pointer together, so that later null checks see the driver
// as gone and do not use a deleted object.
static void DeviceDrvForget(int id)
{
    driverDrvList[id] = nullptr;
    switch (id) {
    case DEVICE_ID_BATTERY: batteryDrv = nullptr; break;
    case DEVICE_ID_GSENSOR: gsensorDrv = nullptr; break;
    case DEVICE_ID_GPS: gpsDrv = nullptr; break;
    case DEVICE_ID_KEY: keyDrv = nullptr; break;
    case DEVICE_ID_SDCARD: sdcardDrv = nullptr; break;
    case DEVICE_ID_TEMP: tempDrv = nullptr; break;
    case DEVICE_ID_RTC: rtcDrv = nullptr; break;
    case DEVICE_ID_SPEAKER: speakerDrv = nullptr; break;
    case DEVICE_ID_MIC: micDrv = nullptr; break;
    case DEVICE_ID_REARCAM: rearCamDrv = nullptr; break;
    case DEVICE_ID_USERDATA: userDataDrv = nullptr; break;
    case DEVICE_ID_LOG: logDrv = nullptr; break;
    // Kept devices are filtered out by the caller and have no case here. A newly added device that
    // is deleted for the upgrade needs one, or its named pointer would dangle.
    default: break;
    }
}

void DeviceDrvDestroyForFirmwareUpgrade()
{
    // The kept prompt player must not reach the speaker deleted below: its
    // queue is emptied, its prompt ended and the speaker taken from it first.
    pthread_rwlock_wrlock(&deviceUseLock);
    if (audioDrv != nullptr) {
        audioDrv->Stop();
        audioDrv->SetSpeaker(nullptr);
    }
    if (speakerDrv != nullptr) speakerDrv->Mute();
    // Disabling and deleting are separate passes: every driver to be removed is disabled first,
    // then one shared pause leaves cycles already under way time to end. The exclusive lock is
    // held throughout, so DeviceDrvUseBegin blocks for at least that second.
    for (int i = 0; i < DEVICE_DRV_MAX; i++) {
        if (DeviceDrvKeptForUpgrade(i) || driverDrvList[i] == nullptr) continue;
        driverDrvList[i]->Disable();
    }
    waitSleep(1000);
    for (int i = 0; i < DEVICE_DRV_MAX; i++) {
        if (DeviceDrvKeptForUpgrade(i) || driverDrvList[i] == nullptr) continue;
        delete driverDrvList[i];
        DeviceDrvForget(i);
    }
    pthread_rwlock_unlock(&deviceUseLock);
}

// Polls `ready` every 100 ms for up to 10 s of wall-clock time.
static int DeviceDrvWaitReady(const char* tag, int (*ready)())
{
    DeviceDrvDebug(0, "[%s] Wait Ready ...\n", tag);
    int64_t start = waitClock();
    int result = 0;
    for (;;) {
        // Asked before the first sleep, so a device that is already ready costs no delay.
        if (ready()) {
            result = 1;
            break;
        }
        waitSleep(100);
        int64_t now = waitClock();
        // A wall clock set back below the start counts as no time passed, which avoids a negative
        // span. With a start of 50000 the loop gives up at the first reading of 60000 or more.
        int64_t passed = now > start ? now - start : 0;
        if (passed > 9999) {
            DeviceDrvDebug(0, "[%s] Wait Ready...time out.\n", tag);
            break;
        }
    }
    return result;
}

static int DeviceDrvBatteryReady()
{
    // A missing driver counts as not ready, so the wait ends by its timeout and not by a null
    // access.
    return batteryDrv != nullptr && batteryDrv->GetReady() != 0;
}

static int DeviceDrvRearCamReady()
{
    return rearCamDrv != nullptr && rearCamDrv->GetAllReady() != 0;
}

static int DeviceDrvTempReady()
{
    return tempDrv != nullptr && tempDrv->IsTempValid() != 0;
}

int DeviceDrvBatteryWaitInit()
{
    int result = DeviceDrvWaitReady("Battery", DeviceDrvBatteryReady);
    DeviceDrvDebug(0, "[Battery] Wait Ready Complete(%d).\n", result);
    return result;
}

int DeviceDrvRearCamWaitInit()
{
    int result = DeviceDrvWaitReady("RearCam", DeviceDrvRearCamReady);
    DeviceDrvDebug(0, "[RearCam] Wait Ready Complete(%d).\n", result);
    return result;
}

// Unlike the other waits this returns the temperature, not the ready flag. Values up to 10 come
// back as 0: 10 gives 0 and 11 gives 11. Callers cannot tell a low temperature from a missing
// driver.
int DeviceDrvTempWaitInit()
{
    int result = DeviceDrvWaitReady("Temp", DeviceDrvTempReady);
    int temp = tempDrv != nullptr ? tempDrv->GetTemp() : 0;
    DeviceDrvDebug(0, "[Temp] Wait Ready Complete(%d). temp:%d\n", result, temp);
    return temp > 10 ? temp : 0;
}

int DeviceDrvRearConnect(int n)
{
    if (rearCamDrv == nullptr) return 0;
    return rearCamDrv->IsConnect(n);
}

// The sum over indexes 0 to 2 is a camera count as long as IsConnect answers 0 or 1.
int DeviceDrvRearsConnect()
{
    return DeviceDrvRearConnect(0) + DeviceDrvRearConnect(1) + DeviceDrvRearConnect(2);
}

int DeviceDrvAccStatus()
{
    if (batteryDrv == nullptr) return 0;
    return batteryDrv->GetAccStatusRaw();
}

// Creates the driver on first use, so the power functions work without DeviceDrvInit. It is not in
// the table, so the teardown loops do not touch it.
static CPowerCtrl* DeviceDrvPowerCtrl()
{
    if (powerDrv == nullptr) powerDrv = new CPowerCtrl(DEVICE_ID_POWERCTRL, "PowerCtrl Driver");
    return powerDrv;
}

void DeviceDrvPowerOn()
{
    DeviceDrvPowerCtrl()->TurnOn();
}

void DeviceDrvPowerOff()
{
    DeviceDrvPowerCtrl()->TurnOff();
}

void DeviceDrvSensorOff()
{
    DeviceDrvPowerCtrl()->SensorOff();
}

int DeviceDrvWatchdogOff()
{
    if (watchdogDrv != nullptr) {
        DeviceDrvDebug(0, "[Watchdog Stop]\n");
        watchdogDrv->WatchdogStop();
    }
    return 1;
}

// The refresh time is set before the stop. DeviceDrvWatchdogPowerOffCancel puts in 20 again and
// restarts the watchdog only when start is above 0.
int DeviceDrvWatchdogPowerOffSet()
{
    if (watchdogDrv != nullptr) {
        DeviceDrvDebug(0, "[Watchdog PowerOffSet]\n");
        watchdogDrv->SetWatchdogRefreshTime(5);
        watchdogDrv->WatchdogStop();
    }
    return 1;
}

int DeviceDrvWatchdogPowerOffCancel(int start)
{
    if (watchdogDrv != nullptr) {
        DeviceDrvDebug(0, "[Watchdog PowerOffSet]\n");
        watchdogDrv->SetWatchdogRefreshTime(20);
        if (start > 0) {
            watchdogDrv->WatchdogStart();
        } else {
            watchdogDrv->WatchdogStop();
        }
    }
    return 1;
}

// Writes the node directly, so it works without a watchdog driver. The result is 1 even if the
// write failed.
int DeviceDrvRunExtWDG()
{
    DeviceDrvDebug(0, "[Watchdog Run Ext WDG]\n");
    DeviceNodeWrite(WATCHDOG_NODE_FORCE, "2000");
    return 1;
}

int DeviceDrvSystemReboot(int unused)
{
    // The watchdog is switched off and given two seconds only where its node is writable;
    // otherwise the reboot follows at once.
    if (access(BoardPath(WATCHDOG_NODE_ENABLE).c_str(), W_OK) == 0) {
        DeviceDrvDebug(0, "[System Reboot] %s > 0\n", WATCHDOG_NODE_ENABLE);
        DeviceNodeWrite(WATCHDOG_NODE_ENABLE, "0");
        waitSleep(2000);
    }
    DeviceDrvDebug(0, "[System Reboot] reboot -nf\n");
    // The -n option skips the sync and -f goes past init, so data that must survive has to be
    // flushed before this call.
    BoardSystem("reboot -nf");
    return 1;
}

// The micom pointer stays null in DeviceDrvInit, so there is nothing to wait for. This and the
// next two waits report ready at once, which keeps callers of the usual wait sequence going.
int DeviceDrvMicomWaitInit()
{
    return 1;
}

int DeviceDrvOBDWaitInit()
{
    return 1;
}

int DeviceDrvFrontCamWaitInit()
{
    return 1;
}

int DeviceDrvMicomWaitEnd()
{
    return 0;
}

void DeviceDrvMicomDestroy()
{
}
