/*
 * Runs the unit's main message loop. AppThread starts the periodic timers, receives UI messages
 * one by one and gives each to AppThreadDispatch, which handles a few itself and routes the rest
 * by group to handler functions. A handler that returns 1 ends the loop, and the POWER_OFF record
 * it filled tells AppThread's caller how to finish; 0 keeps the loop running. The card-ready
 * message leads through AppStartUpRoad, which settles whether recording begins. The state these
 * steps share lives in appContext, above all its `info` part.
 */
#include "app_thread.h"

#include <unistd.h>

#include <cstdarg>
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
#include "app_thread_handlers.h"
#include "app_timer.h"
#include "clock_service.h"
#include "device_manager.h"
#include "fw_upgrade.h"
#include "gps.h"
#include "lcd.h"
#include "log.h"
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
    // Splits milliseconds into seconds and a three-digit rest: 12045 ms prints as 12.045sec, where
    // a plain %d would show 12.45.
    AppDebug(0, "[Elapse %s] time: %d.%03dsec\n", tag, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
}

// Whoever returns 1 to the loop fills the record first, since AppThread hands it to its caller
// just as it stands.
static void AppResult(POWER_OFF* result, int command, int subtype)
{
    result->command = command;
    result->subtype = subtype;
}

// Returns the counters, test flags and sensor-error marks of appContext to zero for a new run. The
// wake-up mode and type and the recording state in `info` are not assigned here, so a value set
// before this call is not lost through these lines.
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
    // sizeof covers the whole member only while it is an array; were it changed to a pointer, just
    // the first few bytes would be cleared.
    memset(app->improveEventCount, 0, sizeof(app->improveEventCount));
    app->firmwareFileKind = 0;
    app->parkEventDisable = 0;
    app->sdErrorCount = 0;
    app->gpsTimeSynced = 0;
    app->improveAlarm = 0;
    app->frontSensorError = 0;
    app->rearSensorError = 0;
    AppThreadResendClear();
    AppOptionReset();
}

// Accepted and dropped without a log line.
static int AppUiDropped(int id)
{
    // Reached only for ids that have no case in AppThreadDispatch, because that switch runs first.
    // Giving one of these ids a case there makes its entry here dead.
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

// Makes the static AppResult reachable for handlers that live in other source files.
void AppThreadResult(POWER_OFF* result, int command, int subtype)
{
    AppResult(result, command, subtype);
}

// Logs a formatted text between two rulers of `width` characters, all three at the same level. The
// text has to bring its own line break, as none is added to it.
void AppThreadBlock(int level, char ruler, int width, const char* format, ...)
{
    char line[96];
    // Leaves room for the terminator: a width of 120 is cut to 95 and line[95] gets the zero byte.
    if (width > static_cast<int>(sizeof(line)) - 1) width = static_cast<int>(sizeof(line)) - 1;
    memset(line, ruler, width);
    line[width] = '\0';
    char text[APP_PATH_MAX];
    va_list args;
    va_start(args, format);
    // Longer text is cut at 799 characters. The finished text is then logged through "%s", so a
    // percent sign that came in with an argument is not read as a format again.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AppDebug(level, "%s\n", line);
    AppDebug(level, "%s", text);
    AppDebug(level, "%s\n", line);
}

void AppThreadBootLog(int last, int entry, int value)
{
    // Without a log driver the boot entry is dropped, so callers need no check of their own.
    if (logDrv != nullptr) logDrv->BootLogPush(last, entry, value);
}

void AppThreadLcdOn()
{
    // The null test lets handlers switch the screen at a time when no LCD driver exists; the
    // request is then lost, not remembered.
    if (lcdDrv != nullptr) lcdDrv->TurnOn();
}

void AppThreadLcdOff()
{
    if (lcdDrv != nullptr) lcdDrv->TurnOff();
}

// The screen reports changed settings: apply them and follow the parking
// time-out and the network time zone. The full apply decides the record mode
// afresh and clears the status words, so it runs only while nothing records.
static int AppLoadSetting()
{
    APP_CONTEXT* app = &appContext;
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LOADSETTING\n");
    // Both values are read before the apply so that they can be compared with what holds
    // afterwards; reading them later would hide the change.
    int parkOffTime = GetParkOffTimeValue();
    int timeZone = GetNetTimeZoneSettingValue();
    if (app->info.recordStatus != 0) {
        AppRecordingSettingApply();
    } else {
        AppNewSettingApply(0);
    }
    // A changed zone makes the earlier GPS time sync stale. With 9 before and 8 after, the
    // context's flag and the driver's own state are both cleared, and the log shows the old value,
    // 9.
    if (GetNetTimeZoneSettingValue() != timeZone) {
        AppDebug(-1, "APP_MSG_ID_UI_LOADSETTING GPS Time Sync Retry. GMT Time Zone is changed(%d)\n", timeZone);
        app->gpsTimeSynced = 0;
        if (gpsDrv != nullptr) gpsDrv->GPSTimeSyncClear();
    }
    // Gets the time-out from before the apply, along with the record mode as it stands after it.
    AppCheckParkTimeoutReset(app->info.recordMode, parkOffTime);
    return 0;
}

// `format` must take exactly one int, because `value` is passed to it directly.
static void AppPlusLine(const char* format, int value)
{
    AppDebug(-1, "++++++++++++++++++++++++++++++++++++++++\n");
    AppDebug(-1, format, value);
    AppDebug(-1, "++++++++++++++++++++++++++++++++++++++++\n");
}

static void AppDashLine(const char* text)
{
    AppDebug(-1, "----------------------------------------------------------\n");
    // The text goes through "%s", unlike in AppPlusLine, so it may hold percent signs but takes no
    // arguments.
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
    // Both timers are stopped ahead of the first early return, so they are ended whichever way the
    // start goes.
    KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
    KillTimer(APP_TIMER_ID_FORMAT_WAIT);

    // Only a unit that did not wake from sleep is sent to calibration this early. The return of 0
    // keeps the loop alive with recording not started.
    if (app->sleepWakeupMode == 0 && CheckCalibrationData() == 0) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_CALIBRATION_FIRST);
        AppDebug(-1, "##### tslib env is not set. #####\n");
        return 0;
    }
    // A card-ready message that arrives while recordStatus is set stops the recording instead of
    // running the start-up a second time.
    if (info->recordStatus != 0) {
        AppRecordStop(1, 1, 1, 9);
        return 0;
    }
    // With no card status the start is abandoned: the screen is told, the recording, event and
    // parking marks are cleared, and result 7, the same one a reboot request gives, ends the loop.
    if (info->sdStatus == 0) {
        AppGuiIPCNotificationCommand(50);
        info->recordStatus = 0;
        info->eventStatus = 0;
        info->realParkMode = 0;
        info->adasWarning = 0;
        AppResult(result, 7, 0);
        return 1;
    }
    // In upgrade mode the unit does not go on to recording. With a firmware file it announces the
    // upgrade and keeps the loop running; without one it leaves with result 7.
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
    // An install inside this call deletes the GPS device and builds a new one, so a gpsDrv pointer
    // saved before it must not be used after it.
    AppPeloraDBFileCheck();
    app->adasDebugMode = AppAdasDebugCheck();
    AppElapseLog("Start");
    // Taken as a cold boot until the temperature wait near the end of this function fails and
    // turns the value to -1.
    info->coldBoot = 1;
    AppReadCPUInfo();

    int applied = AppNewSettingApply(1);
    // A value above 0 means the card carries another model's configuration and wants a format; 0
    // or less goes straight on.
    if (applied > 0) {
        char noFormat[128];
        snprintf(noFormat, sizeof(noFormat), "%s/%s/%s", "/mnt/mmc", ".CONFIG", "no_format.txt");
        // The marker file /mnt/mmc/.CONFIG/no_format.txt lets the start go on with such a card.
        // Without it the user is prompted and the function ends before recording or the start
        // counter is touched.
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

    // Prompt 0 is left out after a wake-up, so a unit coming out of sleep starts without it; wake
    // type 2 silences it even when the wake mode is 0.
    if (!(app->sleepWakeupMode > 0 || app->sleepWakeupType == 2)) AppPlayWav(0, 0);
    AppStartOptionCheck();
    AppInfoUpdate();
    AppPowerOnTime();

    int count = GetSetuphelperCounter();
    // The counter stops at 2: 0 becomes 1, 1 becomes 2, and from then on the setting is no longer
    // written at each start.
    if (count <= 1) {
        count = count + 1;
        SetSetuphelperCounter(count);
    }
    info->setupHelperCount = count;

    AppElapseLog("Middle");
    info->sdStatus = 1;

    // A unit that woke but is not in a parking mode drops its wake marks, so later tests of them
    // treat it as an ordinary start. The prompt test above has to come first, as it still needs
    // the marks.
    if (app->sleepWakeupMode > 0 && info->recordMode == 0) {
        app->sleepWakeupMode = 0;
        app->sleepWakeupType = 0;
        AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", app->sleepWakeupMode, app->sleepWakeupType);
    }

    // Starting in a parking mode is turned down when automatic parking is off or the park mode is
    // above 1. recordStatus is cleared before the power-off is asked for, and the loop ends only
    // if that call accepts.
    if (info->recordMode != 0 && (GetAutoParkValue() == 0 || GetParkModeValue() > 1)) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
        info->recordStatus = 0;
        if (AppSystemQuickPowerOff(1, 0, 19, result)) return 1;
        return 0;
    }

    // A negative value ends the start before factory mode is considered, whereas 0 is looked at
    // only after it, so a unit without calibration can still enter factory mode.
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
    // Zero can still turn up here after a wake-up, since the earlier test was passed over for a
    // unit with a wake mode set.
    if (calibration == 0) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
        info->recordStatus = 0;
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_CALIBRATION);
        return 0;
    }

    // The screen is told to load its settings on this road as on each exit since the parking test.
    // A new early return in this stretch needs the same message.
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LOADSETTING);
    // Set even when the player or image screen opens below and nothing is recorded yet, so a
    // second card-ready message takes the stop branch at the top.
    info->recordStatus = 1;
    AppParkEventLoad(info->recordMode);
    AppStartParkTimeout(info->recordMode);

    // Park events are allowed at once in record mode 0 and after a wake-up. A fresh start in a
    // parking mode holds them off and starts the enable timer instead; the other two branches kill
    // that timer so that an older one cannot fire later.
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

    // Camera warnings belong to record mode 0 only; in a parking mode both flags are 0.
    info->speedCamEnable = info->recordMode == 0 ? 1 : 0;
    info->peloraEnable = info->recordMode == 0 ? 1 : 0;

    // Only start mode 0 begins recording here. Modes 1 and 2 open the play and image screens, and
    // any other value leaves the screen as it is.
    switch (app->playerStartMode) {
    case 0:
        // A failed wait changes the cold-boot mark and the log, but recording starts all the same.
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

// Returns 1 when the loop must end with `result`, and 0 to go on. Cases that call a handler pass
// its answer through unchanged, so the handler alone decides whether the run is over.
int AppThreadDispatch(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    switch (message->id) {
    case APP_MSG_ID_SYSTEM_RESET:
        // `message` is AppThread's own variable and outlives this call; cases below still read its
        // id and param1 after it, so those two fields have to survive the free.
        AppUiMessageFree(message);
        AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_RESET\n");
        AppPlayWav(2, 0);
        AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_POWER_OFF\n");
        AppDebug(0, "stop App Ui Thread\n");
        // A reset leaves with the same {0,0} as a power-off; the difference seen here is the
        // prompt played beforehand.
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
        // Called before the result is filled and the loop ends, since no further message is
        // handled once 1 is returned.
        AppPlaySettingOut(1);
        AppResult(result, 7, 0);
        return 1;
    case APP_MSG_ID_SYSTEM_SD_INSERT:
        AppUiMessageFree(message);
        return AppStartUpRoad(message, result);
    case APP_MSG_ID_UI_TIMER:
        AppUiMessageFree(message);
        // param1 carries the timer's number, so every timer of the loop comes through this single
        // case.
        return AppThreadTimerMessage(message->param1, result);
    case APP_MSG_ID_UI_LOADSETTING:
        AppUiMessageFree(message);
        return AppLoadSetting();

    // Card, format and firmware file.
    case APP_MSG_ID_SYSTEM_SD_REMOVE: case APP_MSG_ID_UI_SD_EMPTY: case APP_MSG_ID_UI_SD_ERROR:
    case APP_MSG_ID_UI_SD_MOUNT_ERROR: case APP_MSG_ID_UI_SD_STATUS: case APP_MSG_ID_UI_SD_NOT_SUPPORT:
    case APP_MSG_ID_UI_SD_NEED_FORMAT: case APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI: case APP_MSG_ID_UI_SD_FORMAT_BY_GUI:
    case APP_MSG_ID_UI_SD_FORMAT_CANCEL: case APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI: case APP_MSG_ID_UI_SD_REVERSE_INSERT:
    case APP_MSG_ID_UI_SD_EXFAT: case APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK: case APP_MSG_ID_UI_SD_RE_INSERT:
    case APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR: case APP_MSG_ID_UI_SD_WAIT_FORMAT: case APP_MSG_ID_UI_FIRMWARE_UPGRADE:
    case APP_MSG_ID_UI_FORMAT_ALARM: case APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT:
    case APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT: case APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP:
    case APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP: case APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP:
    case APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP: case APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP:
    case APP_MSG_ID_UI_NETWORK_REMOTE_SD_FORMAT:
        // Grouped messages are passed on without being freed here, unlike the ones handled
        // directly above. Freeing them before the call as well would take their contents from the
        // handler.
        return AppThreadSdMessage(message, result);

    // Recording start, stop and mode requests.
    case APP_MSG_ID_UI_RECORD_START_BY_GUI: case APP_MSG_ID_UI_RECORD_STOP_BY_GUI:
    case APP_MSG_ID_UI_RECORD_ERROR_RESTART: case APP_MSG_ID_UI_DRIVE_START: case APP_MSG_ID_UI_DRIVE_START_BY_GUI:
    case APP_MSG_ID_UI_DRIVE_START_MUTE: case APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI: case APP_MSG_ID_UI_DRIVE_STOP:
    case APP_MSG_ID_UI_DRIVE_STOP_FOR_SETTING: case APP_MSG_ID_UI_DRIVE_STOP_FOR_PLAY: case APP_MSG_ID_UI_PARK_START:
    case APP_MSG_ID_UI_PARK_START_BY_GUI: case APP_MSG_ID_UI_PARK_START_MUTE: case APP_MSG_ID_UI_GOTO_PARK_BY_GUI:
    case APP_MSG_ID_UI_PARK_START_NOTI: case APP_MSG_ID_UI_PARK_SAVE_START: case APP_MSG_ID_UI_PARK_STOP:
    case APP_MSG_ID_UI_PARK_STOP_FOR_SETTING: case APP_MSG_ID_UI_CALIBRATION_DONE:
    case APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START:
        // Start and stop requests from the screen share this handler with the calibration-done
        // messages, which can also lead to recording.
        return AppThreadRecordMessage(message, result);

    // Event recordings.
    case APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION: case APP_MSG_ID_UI_MANUAL: case APP_MSG_ID_UI_MANUAL_BY_GUI:
    case APP_MSG_ID_UI_MANUAL_END: case APP_MSG_ID_UI_SNAPSHOT: case APP_MSG_ID_UI_SNAPSHOT_BY_GUI:
    case APP_MSG_ID_UI_SNAPSHOT_END: case APP_MSG_ID_UI_GSENSOR: case APP_MSG_ID_UI_GSENSOR_BY_GUI:
    case APP_MSG_ID_UI_GSENSOR_END: case APP_MSG_ID_UI_MOTION_START: case APP_MSG_ID_UI_MOTION_START_BY_GUI:
    case APP_MSG_ID_UI_MOTION_START_ALT: case APP_MSG_ID_UI_MOTION_END: case APP_MSG_ID_UI_GSENSOR_IMPROVE:
    case APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED: case APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED:
    case APP_MSG_ID_UI_ENCODING_AI_GSENSOR_STOPPED: case APP_MSG_ID_UI_ENCODING_MANUAL_STARTED:
    case APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED: case APP_MSG_ID_UI_ENCODING_MOTION_REQUEST:
    case APP_MSG_ID_UI_ENCODING_MOTION_STARTED: case APP_MSG_ID_UI_ENCODING_MOTION_STOPPED:
    case APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED: case APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED:
    case APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED:
        // Requests for an event and the recorder's reports that one started or stopped go to the
        // same handler, so the two sides of an event are dealt with in one place.
        return AppThreadEventMessage(message, result);

    // Ignition, supply, battery and temperature.
    case APP_MSG_ID_UI_TEMP_CLEAR: case APP_MSG_ID_UI_TEMP_LCD_OFF: case APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP:
    case APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI: case APP_MSG_ID_UI_TEMP_POWER_OFF: case APP_MSG_ID_UI_TEMP_POWER_ON:
    case APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE: case APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE:
    case APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE: case APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT: case APP_MSG_ID_UI_BATTERY_ACC_IN:
    case APP_MSG_ID_UI_BATTERY_ACC_OUT: case APP_MSG_ID_UI_BATTERY_DC_OUT: case APP_MSG_ID_UI_BATTERY_DC_OUT_ALT:
    case APP_MSG_ID_UI_BATTERY_DC_IN: case APP_MSG_ID_UI_MICOM_UPGRADE_DONE: case APP_MSG_ID_UI_AP_UPGRADE_DONE:
        // The handler receives `result` because a supply or temperature message may have to end
        // the run.
        return AppThreadPowerMessage(message, result);

    // Recorder and screen status.
    case APP_MSG_ID_UI_FRONT_LIVE_ON: case APP_MSG_ID_UI_FRONT_LIVE_OFF: case APP_MSG_ID_UI_PREVIEW_ON:
    case APP_MSG_ID_UI_PREVIEW_OFF: case APP_MSG_ID_UI_ENCODING_STARTED: case APP_MSG_ID_UI_ENCODING_STOPPED:
    case APP_MSG_ID_UI_ENCODING_DRIVE_STARTED: case APP_MSG_ID_UI_ENCODING_PARK_STARTED:
    case APP_MSG_ID_UI_ENCODING_RESTARTED: case APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE:
    case APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE: case APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED:
    case APP_MSG_ID_UI_ENCODING_PARK_RESTARTED: case APP_MSG_ID_UI_ENCODING_LIVE_STARTED:
    case APP_MSG_ID_UI_ENCODING_LIVE_STOPPED: case APP_MSG_ID_UI_ENCODING_RTC_UPDATE: case APP_MSG_ID_UI_ENCODING_ERROR:
    case APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR: case APP_MSG_ID_UI_ENCODING_ALIVE: case APP_MSG_ID_UI_ENCODING_FILECOUNT:
    case APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED: case APP_MSG_ID_UI_ENCODING_INF_REC_DONE:
    case APP_MSG_ID_UI_ENCODING_ERROR_REPORT: case APP_MSG_ID_UI_ENCODING_RUN_UPDATE: case APP_MSG_ID_UI_ENCODING_ISP_SET:
    case APP_MSG_ID_UI_ENCODING_FILE_OPEN: case APP_MSG_ID_UI_ENCODING_RECOVERY_DONE: case APP_MSG_ID_UI_GUI_ALIVE:
    case APP_MSG_ID_UI_GUI_SIG_ERROR: case APP_MSG_ID_UI_FRONT_SENSOR_ERROR: case APP_MSG_ID_UI_REAR_SENSOR_ERROR:
        // The recorder's alive and error reports arrive here together with those of the screen
        // process.
        return AppThreadStatusMessage(message, result);

    // Keys, display, settings, screens and sounds.
    case APP_MSG_ID_UI_KEY_DOWN: case APP_MSG_ID_UI_KEY_UP: case APP_MSG_ID_UI_LCD_OFF: case APP_MSG_ID_UI_LCD_ON:
    case APP_MSG_ID_UI_SCREENSAVER_OFF: case APP_MSG_ID_UI_SCREENSAVER_ON: case APP_MSG_ID_UI_VOICE_SETTING_CHANGE:
    case APP_MSG_ID_UI_VOICE_MENT_CHANGE: case APP_MSG_ID_UI_EVENT_SOUND_CHANGE: case APP_MSG_ID_UI_EFFECT_SOUND_CHANGE:
    case APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE: case APP_MSG_ID_UI_WARNING_SETTING_CHANGE:
    case APP_MSG_ID_UI_PIP_TYPE_CHANGE: case APP_MSG_ID_UI_PIP_TYPE_CHANGE_TEST: case APP_MSG_ID_UI_PIP_POSITION_CHANGE:
    case APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE: case APP_MSG_ID_UI_TIME_CHANGE: case APP_MSG_ID_UI_PARKOFF_CHANGE:
    case APP_MSG_ID_UI_START_SCREEN_CHANGE: case APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE:
    case APP_MSG_ID_UI_SETUPHELPER_REGISTER_CHANGE: case APP_MSG_ID_UI_SETUPHELPER_INIT:
    case APP_MSG_ID_UI_SETTING_INIT: case APP_MSG_ID_UI_SETTING_RESET: case APP_MSG_ID_UI_SETTING_WIFI_INIT:
    case APP_MSG_ID_UI_SETTING_FACTORY_RESET: case APP_MSG_ID_UI_WIFI_ON: case APP_MSG_ID_UI_WIFI_OFF:
    case APP_MSG_ID_UI_WIFI_OFF_TIMEOUT: case APP_MSG_ID_UI_ENTER_PLAY: case APP_MSG_ID_UI_EXIT_PLAY:
    case APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING: case APP_MSG_ID_UI_ENTER_SETTING: case APP_MSG_ID_UI_EXIT_SETTING:
    case APP_MSG_ID_UI_EXIT_SETTING_LIVE: case APP_MSG_ID_UI_ENTER_MENU: case APP_MSG_ID_UI_ENTER_MENU_UPDATE:
    case APP_MSG_ID_UI_EXIT_MENU: case APP_MSG_ID_UI_PLAY_DECODER_START: case APP_MSG_ID_UI_PLAY_DECODER_STOP:
    case APP_MSG_ID_UI_SPEAKER_TEST: case APP_MSG_ID_UI_SPEAKER_VOLUME_TEST: case APP_MSG_ID_UI_SPEAKER_VOLUME:
    case APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST: case APP_MSG_ID_UI_LIVE_ON_TEST: case APP_MSG_ID_UI_LIVE_OFF_TEST:
    case APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST: case APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST:
    case APP_MSG_ID_UI_LDWS_ANGLE_TEST: case APP_MSG_ID_UI_LANGUAGE_SAVE: case APP_MSG_ID_UI_GUI_TOUCH:
    case APP_MSG_ID_UI_GUI_EFFECT_SOUND: case APP_MSG_ID_UI_GUI_SETUPHELPER_SOUND:
    case APP_MSG_ID_UI_GUI_SETUPHELPER_ADAS_SOUND: case APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT:
    case APP_MSG_ID_UI_NETWORK_WIFI_MODULE_REMOVE: case APP_MSG_ID_UI_NETWORK_WIFI_MODULE_DETECT:
    case APP_MSG_ID_UI_NETWORK_WIFI_MODULE_NONE: case APP_MSG_ID_UI_NETWORK_LIVE_START:
    case APP_MSG_ID_UI_NETWORK_LIVE_CHANGE: case APP_MSG_ID_UI_NETWORK_LIVE_STOP:
    case APP_MSG_ID_UI_NETWORK_REMOTE_REC_START: case APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP:
    case APP_MSG_ID_UI_NETWORK_REMOTE_SYSTEM_RESET: case APP_MSG_ID_UI_NETWORK_VOD_START:
    case APP_MSG_ID_UI_NETWORK_VOD_STOP: case APP_MSG_ID_UI_NETWORK_REMOTE_NETWORK_CONFIG_DONE:
    case APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_START: case APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_STOP:
    case APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT: case APP_MSG_ID_UI_CLOCK_AUDIO_NOTI:
    case APP_MSG_ID_UI_AI_EVENT_TEST_NOTI: case APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI: case APP_MSG_ID_UI_BEEP_SOUND:
    case APP_MSG_ID_UI_START_SETTING_START: case APP_MSG_ID_UI_START_SETTING_ING:
    case APP_MSG_ID_UI_START_SETTING_DONE: case APP_MSG_ID_UI_WIFI_DISCONNECT_SOUND:
        // Network and setting messages are in this group too; a new id that fits no narrower group
        // can join it.
        return AppThreadUiMessage(message, result);

    // GPS, speed cameras, rear cameras and driver assistance.
    case APP_MSG_ID_UI_GPS_CONNECT: case APP_MSG_ID_UI_GPS_DISCONNECT: case APP_MSG_ID_UI_GPS_POWEROFF:
    case APP_MSG_ID_UI_GPS_RECEIVE_OK: case APP_MSG_ID_UI_GPS_TIME_SYNC: case APP_MSG_ID_UI_GPS_ACTIVATE:
    case APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW: case APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE:
    case APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR: case APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK:
    case APP_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND: case APP_MSG_ID_UI_REAR_GEAR_ON: case APP_MSG_ID_UI_REAR_GEAR_OFF:
    case APP_MSG_ID_UI_REAR_IN: case APP_MSG_ID_UI_REAR_OUT: case APP_MSG_ID_UI_REAR_DIFFERENT:
    case APP_MSG_ID_UI_LDWS_LEFT: case APP_MSG_ID_UI_LDWS_RIGHT: case APP_MSG_ID_UI_LDWS_END: case APP_MSG_ID_UI_FCWS:
    case APP_MSG_ID_UI_FCWS_END: case APP_MSG_ID_UI_STOP_GO: case APP_MSG_ID_UI_STOP_GO_END: case APP_MSG_ID_UI_RCWS:
    case APP_MSG_ID_UI_RCWS_END: case APP_MSG_ID_UI_PCWS: case APP_MSG_ID_UI_PCWS_END: case APP_MSG_ID_UI_PCWS_REAR:
    case APP_MSG_ID_UI_PCWS_REAR_END: case APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE: case APP_MSG_ID_UI_GPS_COLD_START:
        return AppThreadGpsMessage(message, result);
    // An id belongs in exactly one group, since the same label twice in a switch does not compile.
    // An id in no group falls through to the dropped list and then to the unknown-message log.
    default:
        break;
    }
    // These are freed like any other message; only the log line is spared.
    if (AppUiDropped(message->id)) {
        AppUiMessageFree(message);
        return 0;
    }
    AppUiMessageFree(message);
    // An unknown id is logged and the loop goes on, so a sender with a newer message does not stop
    // the unit.
    AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(message->id));
    return 0;
}

// Returns a copy of the record, and the return below is the only one in this function. The loop
// cannot end merely because no messages come.
POWER_OFF AppThread()
{
    POWER_OFF result = {0, 0};
    // One buffer serves every turn, so a handler that wants to keep something from a message must
    // copy it before returning.
    SYSTEM_MESSAGE message;

    AppElapseLog("AppThread");
    history_init(1, 4, 180, 0, 1);
    appContext.firmwareFileKind = 0;
    AppDebug(0, "run App Ui Thread\n");

    // Started before the first receive. Their expiries come back through the same loop as
    // APP_MSG_ID_UI_TIMER messages, so timer work and message work do not overlap in this thread.
    StartTimer(APP_TIMER_ID_INFO_UPDATE, APP_TIMER_PERIOD_INFO_UPDATE);
    StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_PERIOD_TIME_ADJUST);
    StartTimer(APP_TIMER_ID_GUI_ALIVE, APP_TIMER_PERIOD_GUI_ALIVE);
    StartTimer(APP_TIMER_ID_USAGE, APP_TIMER_PERIOD_USAGE);

    for (;;) {
        // The receive gives up within 100 ms, so a stop the signal clean-up
        // asked for is seen that soon.
        AppMainStopPoint();
        // A result of 0 or less covers both an empty wait and a failed receive. The 10 ms pause
        // keeps a receive that fails at once from spinning, and `continue` leads back through the
        // stop point.
        if (SystemMessageReceiveBlocked(&message, APP_MSG_TYPE_UI) <= 0) {
            usleep(10000);
            continue;
        }
        if (AppThreadDispatch(&message, &result)) return result;
    }
}
