// The device table, its named pointers and the device manager: creation in a
// fixed order, drive/park switching, restart, teardown, power and watchdog.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver_base.h"

class CAudio;
class CBattery;
class CGsensor;
class CGps;
class CKey;
class CLed;
class CSDcard;
class CTemp;
class CRtc;
class CWatchdog;
class CLcd;
class CSpeaker;
class CMic;
class CRearCam;
class CPowerCtrl;
class CUserData;
class CLog;
class CScheduler;
class CMicom;

#define DEVICE_DRV_MAX 20

// Device ids: the index in driverDrvList.
#define DEVICE_ID_AUDIO 0
#define DEVICE_ID_BATTERY 1
#define DEVICE_ID_GSENSOR 2
#define DEVICE_ID_GPS 3
#define DEVICE_ID_KEY 4
#define DEVICE_ID_LED 5
#define DEVICE_ID_MICOM 6
#define DEVICE_ID_SDCARD 7
#define DEVICE_ID_TEMP 8
#define DEVICE_ID_RTC 10
#define DEVICE_ID_WATCHDOG 11
#define DEVICE_ID_LCD 12
#define DEVICE_ID_SPEAKER 13
#define DEVICE_ID_MIC 14
#define DEVICE_ID_REARCAM 15
#define DEVICE_ID_POWERCTRL 17
#define DEVICE_ID_USERDATA 18
#define DEVICE_ID_LOG 19

#define WATCHDOG_NODE_INTERVAL "/sys/devices/platform/pmic-watchdog/interval"
#define WATCHDOG_NODE_REFRESH "/sys/devices/platform/pmic-watchdog/refresh"
#define WATCHDOG_NODE_ENABLE "/sys/devices/platform/pmic-watchdog/enable"
#define WATCHDOG_NODE_FORCE "/sys/devices/platform/pmic-watchdog/force"

extern CDriverBase* driverDrvList[DEVICE_DRV_MAX];

extern CAudio* audioDrv;
extern CBattery* batteryDrv;
extern CGsensor* gsensorDrv;
extern CGps* gpsDrv;
extern CKey* keyDrv;
extern CLed* ledDrv;
extern CMicom* micomDrv;
extern CSDcard* sdcardDrv;
extern CTemp* tempDrv;
extern CRtc* rtcDrv;
extern CWatchdog* watchdogDrv;
extern CLcd* lcdDrv;
extern CSpeaker* speakerDrv;
extern CMic* micDrv;
extern CRearCam* rearCamDrv;
extern CPowerCtrl* powerDrv;
extern CUserData* userDataDrv;
extern CLog* logDrv;
extern CScheduler* schedulerDrv;

void DeviceDrvInit();
CDriverBase* DeviceDrvGetDrv(int id);
void DeviceDrvStartWithRecord(int recordMode, int parkMode);
void DeviceDrvStopWithRecord();
void DeviceDrvRestart();
void DeviceDrvDestroy();
void DeviceDrvDestroyForFirmwareUpgrade();

int DeviceDrvBatteryWaitInit();
int DeviceDrvRearCamWaitInit();
int DeviceDrvTempWaitInit();

int DeviceDrvRearConnect(int n);
int DeviceDrvRearsConnect();
int DeviceDrvAccStatus();

void DeviceDrvPowerOn();
void DeviceDrvPowerOff();
void DeviceDrvSensorOff();

int DeviceDrvWatchdogOff();
int DeviceDrvWatchdogPowerOffSet();
int DeviceDrvWatchdogPowerOffCancel(int start);
int DeviceDrvRunExtWDG();
int DeviceDrvSystemReboot(int unused);

int DeviceDrvMicomWaitInit();
int DeviceDrvOBDWaitInit();
int DeviceDrvFrontCamWaitInit();
int DeviceDrvMicomWaitEnd();
void DeviceDrvMicomDestroy();

// The wall clock (milliseconds) and the sleep the wait functions use; tests
// put in a stepped clock. Null restores the real ones.
void DeviceDrvSetWaitClock(int64_t (*clockMs)(), void (*sleepMs)(int));

// Writes the text to a kernel node (open write-only and synchronous, write,
// close); a node that cannot be opened is skipped. 1 when written.
int DeviceNodeWrite(const char* node, const char* text);
// Reads a kernel node with a fresh open: its first line, the line end cut.
// 1 when something was read, 0 when the node cannot be opened or is empty.
int DeviceNodeRead(const char* node, char* text, size_t size);

// Guards the device objects the controller replaces while other threads use
// them (the speaker and the prompt player after a flash): users hold it
// shared around their calls, a replacement holds it alone.
void DeviceDrvUseBegin();
void DeviceDrvUseEnd();
// A new speaker (volume from the settings) and a new prompt player on it, in
// place of the old ones, as the flashing road needs before its last prompts.
void DeviceDrvReplaceSound();
