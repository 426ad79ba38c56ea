#include "app_thread.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app_adas.h"
#include "app_factory.h"
#include "app_info.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_option.h"
#include "app_parkevent.h"
#include "app_power.h"
#include "app_record.h"
#include "app_setting.h"
#include "app_sound.h"
#include "app_speedcam.h"
#include "app_timer.h"
#include "clock_service.h"
#include "device_manager.h"
#include "fw_upgrade.h"
#include "ipc_catalogue.h"
#include "platform_util.h"
#include "rtc.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "system_message_service.h"
#include "timer_service.h"

#define APP_PATH_MAX 800

static void AppElapseLog(const char* tag)
{
    int64_t ms = Clock_GetSystemElapseMSEC();
    AppDebug(0, "[Elapse %s] time: %d.%03dsec\n", tag, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
}

static void AppResult(POWER_OFF* result, int command, int subtype)
{
    result->command = command;
    result->subtype = subtype;
}

void AppThreadReset()
{
    APP_CONTEXT* app = &appContext;
    app->gpsAnnounceSkip = 0;
    app->motionEventProtect = 0;
    app->gsensorEventProtect = 0;
    app->lowVoltageProtectTest = 0;
    app->highTempProtectTest = 0;
    app->eventProtectTest = 0;
    app->parkEventGsensorCount = 0;
    app->parkEventMotionCount = 0;
    memset(app->improveEventCount, 0, sizeof(app->improveEventCount));
    app->firmwareFileKind = 0;
    app->parkEventDisable = 0;
    app->sdErrorCount = 0;
    app->gpsTimeSynced = 0;
    app->improveAlarm = 0;
    app->frontSensorError = 0;
    app->rearSensorError = 0;
}

// Ids whose handlers belong to the controller's other modules: until those
// are in, the loop names the message, frees its block and goes on.
static const struct {
    int first;
    int last;
} appLaterHandled[] = {
    {201, 218}, {221, 222}, {224, 227}, {230, 240}, {241, 252}, {253, 256}, {257, 257}, {258, 260},
    {261, 278}, {279, 287}, {291, 294}, {295, 307}, {312, 312}, {313, 326}, {329, 330}, {331, 333},
    {334, 341}, {343, 363}, {367, 368}, {371, 372}, {376, 386}, {387, 397}, {398, 400}, {401, 402},
    {404, 406}, {408, 412}, {416, 416}, {418, 418}, {419, 422}, {423, 424}, {425, 431}, {437, 440},
    {445, 452}, {458, 458}, {459, 462}, {465, 466}, {467, 469}, {1010, 1015},
};

static int AppUiLaterHandled(int id)
{
    if (id == APP_MSG_ID_UI_KEY_ENABLE) return 0;
    if (AppMsgName(id) == nullptr) return 0;
    for (const auto& range : appLaterHandled) {
        if (id >= range.first && id <= range.last) return 1;
    }
    return 0;
}

// Accepted and dropped without a log line.
static int AppUiDropped(int id)
{
    switch (id) {
    case 328: case 342: case 364: case 407:
    case 432: case 433: case 434: case 435: case 436:
    case 442: case 443: case 444:
    case 453: case 454: case 455: case 456: case 457:
    case 463: case 464:
        return 1;
    default:
        return 0;
    }
}

static void AppUiLaterHandler(SYSTEM_MESSAGE* message)
{
    char block[APP_PATH_MAX];
    int size = AppUiMessageTakeData(message, block, sizeof(block));
    AppDebug(1, "app Ui msg : %s(param1:%d, param2:%d, data:%d)\n", AppMsgName(message->id), message->param1,
             message->param2, size);
}

static int AppTimerEvent(long timerId, POWER_OFF* result)
{
    AppDebug(4, "app Ui msg : APP_MSG_ID_UI_TIMER - %ld\n", timerId);
    switch (timerId) {
    case APP_TIMER_ID_KILL_ONLY:
        KillTimer(APP_TIMER_ID_KILL_ONLY);
        return 0;
    case APP_TIMER_ID_DROPPED:
        return 0;
    case APP_TIMER_ID_TIME_ADJUST:
        AppDebug(0, "***************************************************************\n");
        AppDebug(0, "* System Time Adjust                                          *\n");
        AppDebug(0, "***************************************************************\n");
        if (rtcDrv != nullptr) rtcDrv->SystemTimeUpdate();
        return 0;
    case APP_TIMER_ID_GUI_ALIVE:
        KillTimer(APP_TIMER_ID_GUI_ALIVE);
        AppDebug(-1, "***************************************************************\n");
        AppDebug(-1, " GUI heart beat is stopped. What?. GUI process is dead. \n");
        AppDebug(-1, "***************************************************************\n");
        lastErrorCode = 0;
        AppResult(result, 7, 10);
        return 1;
    case APP_TIMER_ID_INFO_UPDATE:
        AppInfoUpdate();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_APPUPDATE);
        return 0;
    case APP_TIMER_ID_USAGE:
        AppDisplayUsage(0);
        return 0;
    // Expiries handled by the controller's other modules.
    case APP_TIMER_ID_FCWS_END: case APP_TIMER_ID_LDWS_END: case APP_TIMER_ID_STOP_GO_END:
    case APP_TIMER_ID_RCWS_END: case APP_TIMER_ID_PCWS_END: case APP_TIMER_ID_PCWS_REAR_END:
    case APP_TIMER_ID_ERROR_ANNOUNCE: case APP_TIMER_ID_RECORD_STOP_WAIT: case APP_TIMER_ID_RECORD_START_WAIT:
    case APP_TIMER_ID_ENCODER_ALIVE: case APP_TIMER_ID_FORMAT_WAIT: case APP_TIMER_ID_PARK_TIMEOUT:
    case APP_TIMER_ID_AUTO_STARTSTOP: case APP_TIMER_ID_AUTO_RESTART: case APP_TIMER_ID_AUTO_CHANNEL:
    case APP_TIMER_ID_AUTO_RESET: case APP_TIMER_ID_AUTO_EVENT: case APP_TIMER_ID_AUTO_PARK:
    case APP_TIMER_ID_PARK_EVENT_ENABLE: case APP_TIMER_ID_AUTO_LDWS: case APP_TIMER_ID_AUTO_STOP_GO:
    case APP_TIMER_ID_RANDOM_EVENT: case APP_TIMER_ID_AUTO_TOUCH: case APP_TIMER_ID_GPS_SENSE:
        AppDebug(1, "app TIMER event : %ld\n", timerId);
        return 0;
    default:
        AppDebug(-1, "app TIMER event : Not used TIMER event - %ld\n", timerId);
        return 0;
    }
}

static void AppPlusLine(const char* format, int value)
{
    AppDebug(-1, "++++++++++++++++++++++++++++++++++++++++\n");
    AppDebug(-1, format, value);
    AppDebug(-1, "++++++++++++++++++++++++++++++++++++++++\n");
}

static void AppDashLine(const char* text)
{
    AppDebug(-1, "----------------------------------------------------------\n");
    AppDebug(-1, "%s", text);
    AppDebug(-1, "----------------------------------------------------------\n");
}

// The first card-ready message of a run decides whether the unit records,
// calibrates its touch screen, formats, upgrades or starts again.
static int AppStartUpRoad(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int slot = message->param1;

    AppDebug(1, "app Ui msg : APP_MSG_ID_SYSTEM_SD%d_INSERT\n", slot);
    AppElapseLog("Insert");
    KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
    KillTimer(APP_TIMER_ID_FORMAT_WAIT);

    if (app->sleepWakeupMode == 0 && CheckCalibrationData() == 0) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_CALIBRATION_FIRST);
        AppDebug(-1, "##### tslib env is not set. #####\n");
        return 0;
    }
    if (info->recordStatus != 0) {
        AppRecordStop(1, 1, 1, 9);
        return 0;
    }
    if (info->sdStatus == 0) {
        AppGuiIPCNotificationCommand(50);
        info->recordStatus = 0;
        info->eventStatus = 0;
        info->realParkMode = 0;
        info->adasWarning = 0;
        AppResult(result, 7, 0);
        return 1;
    }
    if (app->upgradeMode > 0) {
        app->firmwareFileKind = FWUpgradeFileCheck();
        if (app->firmwareFileKind == 0) {
            AppDebug(-1, "App is upgrade mode. but upgrade file is not exist.\n");
            AppResult(result, 7, 0);
            return 1;
        }
        AppPlayWav(270, 0);
        AppPlayWav(272, 0);
        AppGuiIPCNotificationCommand(46);
        return 0;
    }

    app->firmwareFileKind = 0;
    AppPeloraDBFileCheck();
    app->adasDebugMode = AppAdasDebugCheck();
    AppElapseLog("Start");
    info->coldBoot = 1;
    AppReadCPUInfo();

    int applied = AppNewSettingApply(1);
    if (applied > 0) {
        char noFormat[128];
        snprintf(noFormat, sizeof(noFormat), "%s/%s/%s", "/mnt/mmc", ".CONFIG", "no_format.txt");
        if (ExistsFile(noFormat) > 0) {
            AppDashLine(" Detect diffrent model config. Need format. But ignore. \n");
        } else {
            AppDebug(-1, "Error code:%d. Free size:%d\n", applied, CSDcard::DiskUsedSize(0));
            AppDashLine(" Detect diffrent model config. Need format. \n");
            AppPlayWav(0, 0);
            AppPlayWav(69, 0);
            AppGuiIPCNotificationCommand(47);
            return 0;
        }
    }

    if (!(app->sleepWakeupMode > 0 || app->sleepWakeupType == 2)) AppPlayWav(0, 0);
    AppStartOptionCheck();
    AppInfoUpdate();
    AppPowerOnTime();

    int count = GetSetuphelperCounter();
    if (count <= 1) {
        count = count + 1;
        SetSetuphelperCounter(count);
    }
    info->setupHelperCount = count;

    AppElapseLog("Middle");
    info->sdStatus = 1;

    if (app->sleepWakeupMode > 0 && info->recordMode == 0) {
        app->sleepWakeupMode = 0;
        app->sleepWakeupType = 0;
        AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", app->sleepWakeupMode, app->sleepWakeupType);
    }

    if (info->recordMode != 0 && (GetAutoParkValue() == 0 || GetParkModeValue() > 1)) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
        info->recordStatus = 0;
        if (AppSystemQuickPowerOff(1, 0, 19, result)) return 1;
        return 0;
    }

    int calibration = CheckCalibrationData();
    if (calibration < 0) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
        AppDebug(-1, "##### tslib env is not set. #####\n");
        return 0;
    }
    if (app->factoryMode > 0) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
        AppEnterFactoryMode();
        return 0;
    }
    if (calibration == 0) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
        info->recordStatus = 0;
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_CALIBRATION);
        return 0;
    }

    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
    info->recordStatus = 1;
    AppParkEventLoad(info->recordMode);
    AppStartParkTimeout(info->recordMode);

    if (info->recordMode == 0) {
        KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
        app->parkEventDisable = 0;
    } else if (app->sleepWakeupMode > 0) {
        KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
        app->parkEventDisable = 0;
        AppPlusLine(" Park Event Enable(%d) \n", app->parkEventDisable);
    } else {
        StartTimer(APP_TIMER_ID_PARK_EVENT_ENABLE, 60000);
        app->parkEventDisable = 1;
        AppPlusLine(" Park Event Disable(%d) \n", app->parkEventDisable);
    }

    info->speedCamEnable = info->recordMode == 0 ? 1 : 0;
    info->peloraEnable = info->recordMode == 0 ? 1 : 0;

    switch (app->playerStartMode) {
    case 0:
        if (DeviceDrvTempWaitInit() <= 0) {
            info->coldBoot = -1;
            AppDebug(-1, "----------------------------------------------------------\n");
            AppDebug(-1, " COLD BOOT :%d \n", info->coldBoot);
            AppDebug(-1, "----------------------------------------------------------\n");
        }
        AppRecordStart(0, 0);
        break;
    case 1:
        AppPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_ENTER_PLAY);
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GOTO_PLAY);
        break;
    case 2:
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GOTO_IMAGE);
        break;
    default:
        break;
    }
    return 0;
}

int AppThreadDispatch(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    switch (message->id) {
    case APP_MSG_ID_SYSTEM_RESET:
        AppUiMessageFree(message);
        AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_RESET\n");
        AppPlayWav(2, 0);
        AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_POWER_OFF\n");
        AppDebug(0, "stop App Ui Thread\n");
        AppResult(result, 0, 0);
        return 1;
    case APP_MSG_ID_SYSTEM_POWER_OFF:
        AppUiMessageFree(message);
        AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_POWER_OFF\n");
        AppDebug(0, "stop App Ui Thread\n");
        AppResult(result, 0, 0);
        return 1;
    case APP_MSG_ID_UI_SYSTEM_REBOOT:
        AppUiMessageFree(message);
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SYSTEM_REBOOT\n");
        AppPlaySettingOut(1);
        AppResult(result, 7, 0);
        return 1;
    case APP_MSG_ID_SYSTEM_SD_INSERT:
        AppUiMessageFree(message);
        return AppStartUpRoad(message, result);
    case APP_MSG_ID_UI_TIMER:
        AppUiMessageFree(message);
        return AppTimerEvent(message->param1, result);
    case APP_MSG_ID_UI_GUI_ALIVE:
        AppUiMessageFree(message);
        AppDebug(4, "app Ui msg : APP_MSG_ID_UI_GUI_ALIVE\n");
        StartTimer(APP_TIMER_ID_GUI_ALIVE, APP_TIMER_PERIOD_GUI_ALIVE);
        return 0;
    default:
        break;
    }
    if (AppUiDropped(message->id)) {
        AppUiMessageFree(message);
        return 0;
    }
    if (AppUiLaterHandled(message->id)) {
        AppUiLaterHandler(message);
        return 0;
    }
    AppUiMessageFree(message);
    AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(message->id));
    return 0;
}

POWER_OFF AppThread()
{
    POWER_OFF result = {0, 0};
    SYSTEM_MESSAGE message;

    AppElapseLog("AppThread");
    history_init(1, 4, 180, 0, 1);
    appContext.firmwareFileKind = 0;
    AppDebug(0, "run App Ui Thread\n");

    StartTimer(APP_TIMER_ID_INFO_UPDATE, APP_TIMER_PERIOD_INFO_UPDATE);
    StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_PERIOD_TIME_ADJUST);
    StartTimer(APP_TIMER_ID_GUI_ALIVE, APP_TIMER_PERIOD_GUI_ALIVE);
    StartTimer(APP_TIMER_ID_USAGE, APP_TIMER_PERIOD_USAGE);

    for (;;) {
        if (SystemMessageReceiveBlocked(&message, APP_MSG_TYPE_UI) <= 0) {
            usleep(10000);
            continue;
        }
        if (AppThreadDispatch(&message, &result)) return result;
    }
}
