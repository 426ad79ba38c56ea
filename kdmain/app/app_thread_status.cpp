// Recorder and screen status messages: the recorder's confirmations of
// starts, stops, mode changes and restarts, live view, both heartbeats, and
// the error reports that end the run (or are only shown in the encoder test
// mode).
#include <pthread.h>

#include <cstring>

#include "app_adas.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_option.h"
#include "app_parkevent.h"
#include "app_power.h"
#include "app_record.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "app_timer.h"
#include "audio.h"
#include "battery.h"
#include "clock_service.h"
#include "device_manager.h"
#include "gps.h"
#include "ipc_catalogue.h"
#include "led.h"
#include "log.h"
#include "platform_util.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "timer_service.h"
#include "userdata.h"

// Brings appContext, the devices, the timers and the screen in line with what the recorder and the
// screen report. AppThreadStatusMessage keeps the payload for name reports, frees other messages
// and dispatches on the id. A confirmed start cancels the start timeout and starts the devices for
// the mode, heartbeats rearm their timers, and a confirmed stop lets AppRecordStopDone decide
// whether the run ends. Errors return 1 with result filled, or 0 when the run goes on or a stop
// must finish first. The shared recordInfo is read and changed under recordInfoLock.
#define APP_PROMPT_START_DRIVE 4
#define APP_PROMPT_START_PARK 5
#define APP_PROMPT_START_PARK_ANALYSIS 6
#define APP_PROMPT_STOP_RECORD 7
#define APP_PROMPT_GPS_FOUND 30
#define APP_PROMPT_FRONT_CAMERA_ERROR 41
#define APP_PROMPT_RECORD_STARTED 64
#define APP_TIMER_ID_WAKE_IMPACT 39
#define APP_NAME_MAX 800

// recordStatus 1 and no event, snapshot or warning.
static void AppRecordingRunning()
{
    KDMAIN_INFO* info = &appContext.info;
    info->recordStatus = 1;
    info->eventStatus = 0;
    info->snapshotStatus = 0;
    info->adasWarning = 0;
}

// The counterpart of AppRecordingRunning. It changes only the flags, so callers must deal with the
// recorder, timers and devices themselves.
static void AppRecordingCleared()
{
    KDMAIN_INFO* info = &appContext.info;
    info->recordStatus = 0;
    info->eventStatus = 0;
    info->snapshotStatus = 0;
    info->adasWarning = 0;
}

// Covers only the flags in appContext; AppRecordStopped also switches the functions off in the GPS
// device.
static void AppSpeedCamFlagsOff()
{
    appContext.info.speedCamEnable = 0;
    appContext.info.peloraEnable = 0;
}

static void AppBatteryMonitor()
{
    if (batteryDrv != nullptr) batteryDrv->MonitorEnable();
}

// Mode 1 with type 0 means asleep with no wake reason left to handle. Resetting the type keeps a
// later start from posting the same impact or low voltage message again.
static void AppSleepModeSet()
{
    appContext.sleepWakeupMode = 1;
    appContext.sleepWakeupType = 0;
    AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", 1, 0);
}

// The user-data device follows what the recorder reported in its record.
static void AppUserDataFollow()
{
    if (userDataDrv == nullptr) return;
    // The two values are copied under the lock and used after it is released, so the lock is not
    // held during the device calls.
    pthread_mutex_lock(&recordInfoLock);
    int enable = appContext.recordInfo.userDataEnable;
    int rate = static_cast<int>(appContext.recordInfo.userDataRate);
    pthread_mutex_unlock(&recordInfoLock);
    // Both conditions are needed: an enabled record with rate 0 still switches the device off.
    if (enable != 0 && rate > 0) {
        // Only the last of the four bytes is used, as the second value of QW_USERINFO.
        unsigned char sensor[4] = {0, 0, 0, 0};
        GetSensorSettingValue(0, sensor);
        // The callback and the rate are in place before Enable, so the first data already has a
        // receiver.
        userDataDrv->SetCallBack(AppRecordUserDataCallBack);
        userDataDrv->SetInfo(QW_USERINFO{rate, sensor[3]});
        userDataDrv->Enable();
    } else {
        userDataDrv->Disable();
    }
}

static void AppUserDataOff()
{
    if (userDataDrv != nullptr) userDataDrv->Disable();
}

// Reads and clears the mute flag within one hold of the lock. A mute set by another thread is thus
// either returned now or kept for the next start, never lost in between.
static int AppReturnMuteTake()
{
    pthread_mutex_lock(&recordInfoLock);
    int mute = appContext.recordInfo.returnMute;
    appContext.recordInfo.returnMute = 0;
    pthread_mutex_unlock(&recordInfoLock);
    return mute;
}

// A missing audio device counts as not playing. The prompt must be both active and the one asked
// about.
static int AppPromptPlaying(int index)
{
    return audioDrv != nullptr && audioDrv->PlayStatus() == 1 && audioDrv->GetPlayID() == index;
}

// Completes a start once the recorder confirms it. The wake reason is handled first, then prompts,
// devices and the screen for the current mode, and last the services that depend on recording. The
// order matters because several steps test sleepWakeupMode, which AppSleepModeSet changes.
static int AppRecordStarted(int id, int param1)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    // The recorder can be ready before the settings are applied. The same id and param1 are sent
    // again later, and nothing has been changed yet, so the repeat runs from the beginning.
    if (info->settingApplied == 0) {
        AppDebug(-1, "[Wake-up Error] Encoder inited too fast. resend it.\n");
        AppThreadResendLater(id, param1);
        return 0;
    }
    pthread_mutex_lock(&recordInfoLock);
    // Copied here for the prompt decisions below; AppReturnMuteTake clears the flag afterwards, so
    // it affects one start only.
    int mute = appContext.recordInfo.returnMute;
    pthread_mutex_unlock(&recordInfoLock);

    if (GetSleepMode() > 0 && app->sleepWakeupMode > 0) {
        int64_t ms = Clock_GetSystemElapseMSEC();
        // Whole seconds and the three-digit remainder: 12345 ms is printed as 12.345.
        AppDebug(0, "[Elapse Encoder Start] time: %d.%03dsec, wakeuptype:%d\n", static_cast<int>(ms / 1000),
                 static_cast<int>(ms % 1000), app->sleepWakeupType);
        // The event that woke the unit is handled only now that recording runs. Type 3 becomes a
        // G-sensor message and type 6 a low voltage message; other types post nothing.
        if (app->sleepWakeupType == 3) {
            KillTimer(APP_TIMER_ID_WAKE_IMPACT);
            AppUiCommand(APP_MSG_ID_UI_GSENSOR);
        } else if (app->sleepWakeupType == 6) {
            AppDebug(-1, "[[ SLEEP_WAKEUP_LOW_VOLT ]]\n");
            AppUiCommand(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE);
        }
        AppSleepModeSet();
    }

    AppReturnMuteTake();
    AppBatteryMonitor();
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED(returnMute:%d)\n", mute);
    // The start has been confirmed, so its timeout must not fire any more.
    KillTimer(APP_TIMER_ID_RECORD_START_WAIT);

    if (info->recordMode == 0) {
        info->lcdAutoOff = 0;
        // The arguments 0 and 1 go with drive mode and 1 and 0 with park mode wherever this file
        // makes the call.
        DeviceDrvStartWithRecord(0, 1);
        if (mute == 0) {
            // The prompt may already be sounding, for example because AppDriveStart played it for
            // a repeated request. In that case it is not played a second time.
            if (AppPromptPlaying(APP_PROMPT_START_DRIVE)) {
                AppDeleteAllWav(APP_PROMPT_STOP_RECORD);
                AppDeleteAllWav(APP_PROMPT_START_DRIVE);
            } else {
                AppPlayWav(APP_PROMPT_START_DRIVE, 0);
            }
            AppPlayWav(APP_PROMPT_RECORD_STARTED, 0);
        }
        // menuOn picks the menu command for one start; it is cleared below so that the next start
        // shows the normal drive screen.
        AppGuiIPCCommand(info->menuOn ? IPC_MSG_ID_KDSCREEN_RECORD_MENU_ON : IPC_MSG_ID_KDSCREEN_DRIVE_START);
        info->menuOn = 0;
    } else {
        DeviceDrvStartWithRecord(1, 0);
        // Park mode is announced only for the general started message, when not muted and not
        // after a wake from sleep. The DRIVE_STARTED and PARK_STARTED ids stay silent here.
        if (mute == 0 && id == APP_MSG_ID_UI_ENCODING_STARTED && app->sleepWakeupMode == 0) {
            AppPlayWav(GetSleepMode() == 0 ? APP_PROMPT_START_PARK_ANALYSIS : APP_PROMPT_START_PARK, 0);
        }
        if (app->sleepWakeupMode > 0) {
            AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_PARK_START_SLEEP);
        } else {
            AppGuiIPCCommand(info->menuOn ? IPC_MSG_ID_KDSCREEN_RECORD_MENU_ON : IPC_MSG_ID_KDSCREEN_PARK_START);
        }
        info->menuOn = 0;
        // Has to follow the prompt and screen choices above. Set earlier, it would silence the
        // first park start and send the sleep version of the screen command.
        if (GetSleepMode() > 0) AppSleepModeSet();
    }

    AppUserDataFollow();
    AppAdasRefresh();
    AppSpeedCamFlagsOff();
    history_restart();

    // Announced once, because gpsAnnounceSkip is set straight away. A fix that is already there at
    // a park start waits for a later drive start.
    if (info->gpsStatus == 2 && app->gpsAnnounceSkip == 0 && info->recordMode == 0) {
        app->gpsAnnounceSkip = 1;
        AppPlayWav(APP_PROMPT_GPS_FOUND, 0);
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK);
    }
    return 0;
}

// Finishes a confirmed stop: clears the state, switches off the devices that follow recording and
// closes the log before asking whether the run ends.
static int AppRecordStopped(POWER_OFF* result)
{
    // Copied first, so the log line and the power-off call use the same value whatever
    // AppRecordStopDone does with pendingStopType.
    int stopType = pendingStopType;
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(%d)\n", stopType);
    AppRecordingCleared();
    if (gpsDrv != nullptr) {
        gpsDrv->SetSpeedCamEnable(0);
        gpsDrv->SetPeloraEnable(0);
    }
    AppSpeedCamFlagsOff();
    AppUserDataOff();
    AppLogOptionClose(0, 0);
    history_suspend();
    // A positive answer means the run ends, and the stop type goes on to the quick power-off.
    // Otherwise the unit stays up with recording off.
    if (AppRecordStopDone(result) > 0) {
        AppSystemQuickPowerOff(0, 0, stopType, nullptr);
        return 1;
    }
    return 0;
}

// Applies a mode change or restart that the recorder has already carried out. recordMode is
// written here on confirmation, and no case touches result.
static int AppModeChanged(int id)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(0, "app Ui msg : %s\n", AppMsgName(id));
    switch (id) {
    case APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE:
        AppParkEventUpdate();
        // A park duration of 599 still skips the GPS announcement and 600 does not.
        if (AppGetParkDuration() < 600) AppSetGpsAnnounceSkip();
        info->recordMode = 0;
        AppRecordingRunning();
        info->lcdAutoOff = 0;
        DeviceDrvStartWithRecord(0, 1);
        AppPlayWav(APP_PROMPT_START_DRIVE, 0);
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_DRIVE_START);
        AppBatteryMonitor();
        AppThreadBootLog(0, 4, 0);
        AppSpeedCamFlagsOff();
        return 0;
    // A restart in the same mode is not a new drive, so there is no prompt and no boot log entry
    // as there is after park.
    case APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED:
        info->recordMode = 0;
        info->lcdAutoOff = 0;
        AppRecordingRunning();
        DeviceDrvStartWithRecord(0, 1);
        AppBatteryMonitor();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_DRIVE_START);
        AppAdasRefresh();
        AppSpeedCamFlagsOff();
        return 0;
    case APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE:
    case APP_MSG_ID_UI_ENCODING_PARK_RESTARTED:
        // Loaded only on a real change into park; a restart within park mode leaves the events
        // alone.
        if (id == APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE) AppParkEventLoad(1);
        AppRecordingRunning();
        info->recordMode = 1;
        DeviceDrvStartWithRecord(1, 0);
        if (id == APP_MSG_ID_UI_ENCODING_PARK_RESTARTED) AppBatteryMonitor();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_PARK_START);
        if (id == APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE) {
            AppBatteryMonitor();
            if (ledDrv != nullptr) ledDrv->SetParkChnage();
            // Code 3 records the change to park, and code 4 above the change to drive.
            AppThreadBootLog(0, 3, 0);
        }
        AppSpeedCamFlagsOff();
        if (GetSleepMode() > 0) AppSleepModeSet();
        return 0;
    default:
        return 0;
    }
}

static void AppEqualsLine(int level, int width)
{
    char line[64];
    // Limits the width to 63, which leaves the last byte of the buffer for the terminator. The
    // widths used in this file run from 19 to 51.
    if (width > static_cast<int>(sizeof(line)) - 1) width = static_cast<int>(sizeof(line)) - 1;
    memset(line, '=', width);
    line[width] = '\0';
    AppDebug(level, "%s\n", line);
}

// Handles a recorder error or a signal in one of three ways: report it and carry on in encoder
// test mode, request a stop if an error arrives during recording, or end the run.
static int AppEncoderError(int id, int code, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int signal = id == APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR;
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_ERROR(%d, error_type:%x)\n", id, code);
    // These timers wait for answers from the recorder, and one of them firing now would add a
    // second failure to this one.
    KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
    KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    // Test mode shows the error and keeps the unit running, so recordStatus is left as it was and
    // no stop is requested.
    if (app->encoderTestMode > 0) {
        AppThreadKillTestTimers();
        lastErrorCode = code;
        AppEqualsLine(-1, 50);
        if (signal) {
            AppDebug(-1, " Encoder Signal is occurred. system reset.(%d) \n", info->recordStatus);
        } else {
            AppDebug(-1, " Encoder Error is occurred(%d). system reset.(%d) \n", code, info->recordStatus);
        }
        AppDebug(-1, " Encoder Test Mode(%d). Ignore encoder error. \n", app->encoderTestMode);
        AppEqualsLine(-1, 50);
        AppDebug(-1, "\n");
        // A signal is logged as 21 and shown with notice 38, an error as 20 with notice 39.
        AppThreadBootLog(1, signal ? 21 : 20, lastErrorCode);
        AppGuiIPCNotificationParamCommand(signal ? 38 : 39, lastErrorCode);
        return 0;
    }
    lastErrorCode = code;
    if (!signal) {
        AppEqualsLine(-1, 50);
        AppDebug(-1, " Encoder Error is occurred(%x). system reset.(%d) \n", code, info->recordStatus);
        AppEqualsLine(-1, 50);
        AppDebug(-1, "\n");
        // With recording on, the stop has to finish first, so the run does not end from this call.
        // The off reason is set before the stop is requested.
        if (info->recordStatus != 0) {
            AppSetRecordOffReason(11);
            AppRecordStop(1, 1, 1, RECORD_STOP_REQUEST_ENCODER_ERROR);
            return 0;
        }
        // The return value is not used here, unlike in AppSdRemoved: the run ends either way.
        AppRecordStopDuplicateCheck(id);
        AppThreadResult(result, 7, 8);
        return 1;
    }
    AppEqualsLine(-1, 51);
    AppDebug(-1, " Encoder Signal is occurred(%d). system reset.(%d) \n", code, info->recordStatus);
    AppEqualsLine(-1, 51);
    AppDebug(-1, "\n");
    // No stop is requested after a signal. The flag is cleared and the run ends at once with
    // subtype 7, where an error gives 8.
    info->recordStatus = 0;
    AppRecordStopDuplicateCheck(id);
    AppThreadResult(result, 7, 7);
    return 1;
}

static int AppEncoderErrorReport(int code, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    AppEqualsLine(-1, 45);
    AppDebug(-1, " Encoder Error is occurred(%d). system reset.\n", code);
    AppEqualsLine(-1, 45);
    AppDebug(-1, "\n");
    KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
    KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    // The offset keeps these codes apart from those AppEncoderError stores unchanged: code 5
    // becomes 0x2005.
    lastErrorCode = code + 0x2000;
    // This and the card and log calls below come before the test mode check, so they take effect
    // in both modes.
    AppRecordingCleared();
    if (sdcardDrv != nullptr) sdcardDrv->SetSDStatus(0, 2);
    if (logDrv != nullptr) logDrv->LogProtect(1);
    // In test mode the run continues, but the recording state has already been cleared and the
    // card marked.
    if (app->encoderTestMode > 0) {
        AppThreadKillTestTimers();
        AppEqualsLine(-1, 50);
        AppDebug(-1, " Encoder Error is occurred(%x). system reset.\n", lastErrorCode);
        AppDebug(-1, " Encoder Test Mode(%d). Ignore encoder error. \n", app->encoderTestMode);
        AppEqualsLine(-1, 50);
        AppGuiIPCNotificationParamCommand(41, lastErrorCode);
        return 0;
    }
    AppThreadResult(result, 7, 8);
    return 1;
}

// Latched once per run.
static int AppSensorError(int front)
{
    APP_CONTEXT* app = &appContext;
    // Each camera has its own latch, so a rear error does not hide a later front error.
    int* latch = front ? &app->frontSensorError : &app->rearSensorError;
    if (*latch) {
        AppDebug(-1, front ? "already FRONT-SENSOR ERROR is occurred.\n" : "already REAR-SENSOR ERROR is occurred.\n");
        return 0;
    }
    *latch = 1;
    int width = front ? 24 : 23;
    AppEqualsLine(-1, width);
    AppDebug(-1, front ? " FRONT-SENSOR ERROR(%d) \n" : " REAR-SENSOR ERROR(%d) \n", 1);
    AppEqualsLine(-1, width);
    // A rear sensor error is only logged and recording continues. A front sensor error also stops
    // the recorder timers, clears the recording state and alerts the user, yet the run still goes
    // on.
    if (!front) return 0;
    KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
    KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    AppRecordingCleared();
    AppPlayWav(APP_PROMPT_FRONT_CAMERA_ERROR, 0);
    if (ledDrv != nullptr) ledDrv->SetStatusMode(29);
    AppGuiIPCNotificationCommand(18);
    return 0;
}

static int AppNameReport(SYSTEM_MESSAGE* message)
{
    char name[APP_NAME_MAX];
    // Read before the message is handed to AppUiMessageTakeData; the message is not used after
    // that call.
    int id = message->id;
    // Asks for at most 799 of the 800 bytes, which keeps the last one for the terminator.
    AppUiMessageTakeData(message, name, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
    AppDebug(0, "app Ui msg : %s(%s)\n", AppMsgName(id), name);
    if (id == APP_MSG_ID_UI_ENCODING_INF_REC_DONE) AppSysVoltageControl();
    return 0;
}

int AppThreadStatusMessage(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int id = message->id;
    int param1 = message->param1;
    // These three carry a name as payload, so they must be picked out before the general
    // AppUiMessageFree below.
    if (id == APP_MSG_ID_UI_ENCODING_INF_REC_DONE || id == APP_MSG_ID_UI_ENCODING_FILE_OPEN ||
        id == APP_MSG_ID_UI_ENCODING_RECOVERY_DONE) {
        return AppNameReport(message);
    }
    AppUiMessageFree(message);
    switch (id) {
    case APP_MSG_ID_UI_ENCODING_STARTED:
    case APP_MSG_ID_UI_ENCODING_DRIVE_STARTED:
    case APP_MSG_ID_UI_ENCODING_PARK_STARTED:
        return AppRecordStarted(id, param1);
    case APP_MSG_ID_UI_ENCODING_STOPPED:
        return AppRecordStopped(result);
    case APP_MSG_ID_UI_ENCODING_RESTARTED:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_RESTARTED\n");
        return 0;
    case APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE:
    case APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE:
    case APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED:
    case APP_MSG_ID_UI_ENCODING_PARK_RESTARTED:
        return AppModeChanged(id);
    case APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED:
        // The result is ignored; the call only drops a pending mute, so that it cannot silence the
        // next ordinary start.
        AppReturnMuteTake();
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED\n");
        AppDebug(-1, "[ERROR] Recording was restarted. There is no notification. Be silent!!!\n");
        KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
        // The recorder restarted by itself, so the devices are started again for the mode already
        // in force, without a prompt or screen command.
        if (info->recordMode == 0) {
            DeviceDrvStartWithRecord(0, 1);
        } else {
            DeviceDrvStartWithRecord(1, 0);
        }
        AppUserDataFollow();
        AppAdasRefresh();
        return 0;
    case APP_MSG_ID_UI_FRONT_LIVE_ON:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FRONT_LIVE_ON\n");
        AppRecordLiveOn(1);
        return 0;
    case APP_MSG_ID_UI_FRONT_LIVE_OFF:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FRONT_LIVE_OFF\n");
        info->adasWarning = 0;
        info->recordStatus = 0;
        info->eventStatus = 0;
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_STOP);
        // This path sends the command to the recorder directly instead of using AppRecordStop, so
        // it has to note the reason itself for the stop confirmation.
        pendingStopType = RECORD_STOP_REQUEST_LIVE;
        return 0;
    case APP_MSG_ID_UI_PREVIEW_ON:
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START);
        return 0;
    case APP_MSG_ID_UI_PREVIEW_OFF:
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP);
        return 0;
    case APP_MSG_ID_UI_ENCODING_LIVE_STARTED:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_LIVE_STARTED\n");
        AppUserDataFollow();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LIVE_START);
        AppSpeedCamFlagsOff();
        return 0;
    case APP_MSG_ID_UI_ENCODING_LIVE_STOPPED:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_LIVE_STOPPED\n");
        AppUserDataOff();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_LIVE_STOP);
        // A live stop can also end the run, for which AppRecordStopDone receives result. Unlike a
        // recording stop, no quick power-off is called here.
        return AppRecordStopDone(result) > 0 ? 1 : 0;
    case APP_MSG_ID_UI_ENCODING_ALIVE:
        AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_ALIVE\n");
        // A late heartbeat after a stop must not start the timer again, since no further heartbeat
        // would come to renew it and it would report a failure.
        if (info->recordStatus == 1) {
            StartTimer(APP_TIMER_ID_ENCODER_ALIVE, APP_TIMER_PERIOD_ENCODER_ALIVE);
        } else {
            AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_ALIVE - App record status is not recording. ignore it.\n");
        }
        return 0;
    case APP_MSG_ID_UI_GUI_ALIVE:
        AppDebug(4, "app Ui msg : APP_MSG_ID_UI_GUI_ALIVE\n");
        // Rearmed whatever the recording state, because the screen is watched all the time except
        // while AppSdFormat has stopped this timer.
        StartTimer(APP_TIMER_ID_GUI_ALIVE, APP_TIMER_PERIOD_GUI_ALIVE);
        return 0;
    case APP_MSG_ID_UI_ENCODING_RUN_UPDATE:
        AppEqualsLine(4, 19);
        AppDebug(4, " Encoder Run Update\n");
        AppEqualsLine(4, 19);
        // The recorder asks for more time to start. Only a running timeout is renewed, so an
        // update that comes after the start was confirmed cannot bring it back.
        if (IsTimerStart(APP_TIMER_ID_RECORD_START_WAIT)) {
            AppDebug(0, "Update Record start-timeout timer.\n");
            StartTimer(APP_TIMER_ID_RECORD_START_WAIT, APP_TIMER_PERIOD_RECORD_START_WAIT);
        } else {
            AppDebug(-1, "Record start-timeout timer don't run now. What???\n");
        }
        return 0;
    case APP_MSG_ID_UI_ENCODING_RTC_UPDATE:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_RTC_UPDATE\n");
        return 0;
    case APP_MSG_ID_UI_ENCODING_FILECOUNT:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_FILECOUNT(fileCount:%d)\n", param1);
        return 0;
    case APP_MSG_ID_UI_ENCODING_ISP_SET: {
        // The first request after a cold boot gets 2000 and later ones 1000, because the flag is
        // cleared just below.
        int32_t wait = info->coldBoot != 0 ? 2000 : 1000;
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_ISP_SET mode:%d, wait time:%d\n", param1, wait);
        info->coldBoot = 0;
        // Sends the four bytes of wait itself, so its type must stay int32_t for the receiver to
        // read the same size.
        AppRecordIPCUserDataCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_ISP_UPDATED, &wait, sizeof(wait));
        return 0;
    }
    case APP_MSG_ID_UI_ENCODING_ERROR:
    case APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR:
        return AppEncoderError(id, param1, result);
    case APP_MSG_ID_UI_ENCODING_ERROR_REPORT:
        return AppEncoderErrorReport(param1, result);
    case APP_MSG_ID_UI_GUI_SIG_ERROR:
        AppDebug(4, "app Ui msg : APP_MSG_ID_UI_GUI_SIG_ERROR\n");
        lastErrorCode = param1;
        AppEqualsLine(-1, 42);
        AppDebug(-1, " GUI Signal is occurred(%d). system reset.\n", param1);
        AppEqualsLine(-1, 42);
        AppDebug(-1, "\n");
        // A screen signal ends the run with subtype 10, without requesting a stop from the
        // recorder first.
        AppThreadResult(result, 7, 10);
        return 1;
    case APP_MSG_ID_UI_FRONT_SENSOR_ERROR:
        return AppSensorError(1);
    case APP_MSG_ID_UI_REAR_SENSOR_ERROR:
        return AppSensorError(0);
    default:
        AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(id));
        return 0;
    }
}
