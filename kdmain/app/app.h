// kdmain's process frame: the controller's state record, the process-wide
// functions every controller module uses, start-up, runs and shutdown.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "kdcapture_info.h"
#include "kdmain_info.h"

#define APP_MODEL_NAME "KP4410"
#define APP_CHIP_ID 2
#define APP_DEFAULT_PATH "/mnt/blackbox/bin/"
#define APP_VERSION_MAJOR 0
#define APP_VERSION_MINOR 2
#define APP_VERSION_PATCH 0
#define APP_QUEUE_NAME "KdMain"
#define APP_SYSTEM_MESSAGE_KEY 43214321
#define APP_TIMER_NAME "App"
#define APP_TIMER_COUNT 42
#define APP_SETTING_TAG "APP-Config"
#define APP_GPS_PORT "/dev/ttyS4"

// The controller loop's result: what the power-off policy acts on.
typedef struct {
    int command;
    int subtype;
} POWER_OFF;

// The controller's single state record.
typedef struct {
    char appPath[128];
    char modelName[32];
    char* debugText;
    // The usage monitor's thread: its run flag and last sample.
    std::atomic<int> cpuMonitorRun;
    std::atomic<int> cpuUser;
    std::atomic<int> cpuSystem;
    int upgradeMode;
    int quickPowerOff;
    int gpsAnnounceSkip;
    int playerStartMode;
    KDMAIN_INFO info;
    int parkTimeoutValue;
    int parkTimeout;
    std::atomic<int> ipcThreadRun;
    pthread_t ipcThread;
    pthread_t cpuThread;
    int ipcThreadStarted;
    int cpuThreadStarted;
    int usageReport[4];
    KDCAPTURE_INFO recordInfo;
    // info.rearConnect as the device threads read it (the loop writes info).
    std::atomic<int> rearConnected;

    // The controller loop's state.
    int sleepWakeupMode;
    int sleepWakeupType;
    int adasDebugMode;
    int motionEventProtect;
    int gsensorEventProtect;
    int lowVoltageProtectTest;
    int highTempProtectTest;
    int eventProtectTest;
    int factoryMode;
    int parkEventGsensorCount;
    int parkEventMotionCount;
    unsigned char improveEventCount[9][3];
    int firmwareFileKind;
    int parkEventDisable;
    int sdErrorCount;
    int gpsTimeSynced;
    unsigned char improveAlarm;
    int frontSensorError;
    int rearSensorError;
    int systemInitMode;
    int serviceOption1;
    int serviceOption2;

    // Recording control, settings apply and power.
    int settingsLoaded;
    int forcedPark;
    int forcedNightVision;
    int userDataInited;
    int parkTimeoutOverride;
    int encoderTestMode;

    // The service test timers (set from the service option files).
    int autoEventPeriod;
    int autoEventKind;
    int randomEventMin;
    int randomEventMax;
    int autoTouchPeriod;
    int autoTouchX;
    int autoTouchY;
    int autoParkPeriod;
    int autoParkState;
    int autoStartStopOffTime;
    int autoStartStopOnTime;
    int autoLdwsPeriod;
    int autoStopGoPeriod;
    int autoLdwsSide;
    unsigned char gpsSensitivity[272];

    // Service options, the card's log options and the setup-helper angle.
    int lcdAlwaysOn;
    int logOptionsChecked;
    unsigned char logOptionFlags[6];
    int setupHelperAngleSaved;
} APP_CONTEXT;

extern APP_CONTEXT appContext;
extern int appChipId;
extern int appDebugLevel;
// Guards appContext.recordInfo: every read, change or copy of it.
extern pthread_mutex_t recordInfoLock;
// The stop in progress (-1 none) and the codes kept for the boot log.
extern int pendingStopType;
extern int startFailCode;
extern int lastErrorCode;
// The service option's speaker volume; -1 none.
extern int speakerVolumeOverride;

// Controller debug print: "[APP] " and the text, one line per call.
void AppDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppDebugInit();

void SetModelName();
char* GetModelName();
int AppSetChipID();
int AppGetChipID();
void SetCurrPath(char* programPath);
char* GetCurrPath();
void AppSetPlayerStartMode(int mode);
void AppSetUpgradeMode();
int AppGetUpgradeMode();
void AppSetSystemInitMode(int mode);

// Child processes, started from the program directory without a shell.
void AppCallGui();
void AppCallRecord();
void AppCallFactoryRecord();
// Held while a child is counted started or reaped; the queue's sweep holds it
// for as long as it acts on what it learnt of the children.
extern pthread_mutex_t appChildLock;
// 1 when this controller has started the program ("kdscreen", "kdcapture")
// and has reaped every process of it since; 0 before its first start and
// while one runs. The caller holds appChildLock.
int AppChildEnded(const char* name);

// Joins a controller thread; during the fatal-signal clean-up it waits at
// most a few seconds and never for the thread that took the signal.
void AppThreadJoin(pthread_t thread);

void AppStart();
void AppInit(POWER_OFF* result);
void AppDestroy(int final);
void DeInit();

void* AppMonitorCpuUsage(void* arg);
void AppDisplayUsage(int unused);

// Fatal signals: the handler only wakes the clean-up thread, which logs,
// tears down and ends the process.
void AppSignalInit();
void AppSignalHandler(int sig);
void AppSignalPowerOff(int sig);
void unregister_signal();
// The main thread's stop points: once the clean-up has asked, the main thread
// stays at the next one, so the teardown never runs under one of its steps.
void AppMainStopPoint();
// Around a wait of the main thread that touches nothing the teardown ends
// (the suspend): the clean-up need not wait for it, and the main thread stays
// at the end of the wait when the clean-up has asked.
void AppMainRestBegin();
void AppMainRestEnd();

// main's steps after start-up: the run loop and the shutdown road.
int AppRunLoop();
[[noreturn]] void AppShutdown(int mode);
