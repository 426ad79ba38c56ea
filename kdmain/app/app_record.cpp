/*
 * Drives the recorder process kdcapture through its start, event, live view and stop commands, and
 * decides what follows each stop. A start brings the recorder up, fills appContext.recordInfo,
 * arms its timers and only then sends the start command. A stop is asynchronous: AppRecordStop
 * sends the request and keeps its reason in pendingStopType, and AppRecordStopDone later turns
 * that reason into a follow-up command or a POWER_OFF result. Between the two,
 * AppRecordStopDuplicateCheck and AppRecordStopRequestTypeChange settle whether something newer
 * may take the place of the pending reason. The park time-out and the small status queries work on
 * the same appContext.
 */
#include "app_record.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "app_ipc.h"
#include "app_info.h"
#include "app_message.h"
#include "app_option.h"
#include "app_parkevent.h"
#include "app_sound.h"
#include "app_speedcam.h"
#include "app_timer.h"
#include "audio.h"
#include "board.h"
#include "clock_service.h"
#include "device_manager.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "led.h"
#include "log.h"
#include "platform_util.h"
#include "settings_getters.h"
#include "timer_service.h"
#include "userdata.h"

#define APP_PROMPT_START_DRIVE 4
#define APP_PROMPT_STOP_RECORD 7
#define APP_PROMPT_POPUP 69

static void AppPlusBlock(const char* format, int value)
{
    AppDebug(-1, "++++++++++++++++++++++++++++++++++++++++++++++++++++\n");
    // The caller's text is used as the format itself, so it must hold exactly one int conversion.
    AppDebug(-1, format, value);
    AppDebug(-1, "++++++++++++++++++++++++++++++++++++++++++++++++++++\n");
}

// Returns a bit mask of what was left: 1 for play, 2 for setting, 3 for both, 0 when neither was
// open. Each screen left blocks the caller for one second, so the call can take about two. The
// delay argument is only printed.
int AppPlaySettingOut(int delay)
{
    KDMAIN_INFO* info = &appContext.info;
    int left = 0;
    if (info->playEnter >= 1) {
        AppDebug(0, "Gui status is play(delay:%d). Exit play.\n", delay);
        if (audioDrv != nullptr) audioDrv->SpeakerControl(1);
        // Cleared without waiting for an answer from the screen, so a call right after this one
        // neither sends the command nor sleeps again.
        info->playEnter = 0;
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_EXIT_PLAY);
        sleep(1);
        left |= 1;
    }
    if (info->settingEnter >= 1) {
        AppDebug(0, "Gui status is setting(delay:%d). Exit setting.\n", delay);
        if (audioDrv != nullptr) audioDrv->SpeakerControl(1);
        info->settingEnter = 0;
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_EXIT_SETTING);
        sleep(1);
        left |= 2;
    }
    return left;
}

int AppRecordDeinit()
{
    KillApp("kdcapture", AppIsRunning("kdcapture"));
    return 1;
}

// The user-data device feeds the recorder once it is set up.
static void AppUserDataSetup(int frameRate)
{
    if (userDataDrv == nullptr) return;
    // Only the fourth value is used below. The zeros give it a defined value should the getter
    // leave it alone.
    unsigned char sensor[4] = {0, 0, 0, 0};
    GetSensorSettingValue(0, sensor);
    // Callback and info go in before Enable, so the device has both by the time it starts to
    // deliver.
    userDataDrv->SetCallBack(AppRecordUserDataCallBack);
    userDataDrv->SetInfo(QW_USERINFO{frameRate, sensor[3]});
    userDataDrv->Enable();
}

// Can be called before each start: the recorder is launched only when it is not running, and the
// user-data device is set up once. userDataInited belongs to this process and not to the recorder,
// so a relaunched kdcapture does not cause a second setup.
int AppRecordInit()
{
    APP_CONTEXT* app = &appContext;
    if (AppIsRunning("kdreplay") > 0) AppPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_RESET);
    AppDebug(0, "KDMAIN check KDCAPTURE(%d).\n", app->userDataInited);
    if (AppIsRunning("kdcapture") < 0) {
        AppDebug(0, "KDMAIN run KDCAPTURE.\n");
        // Returns once the process is launched, not once it is ready. The child counts as running
        // from before its launch, so commands sent straight afterwards wait for it.
        AppCallRecord();
    }
    if (app->userDataInited == 0) {
        AppUserDataSetup(20);
        AppDebug(0, "userdata inited.\n");
    } else {
        AppDebug(0, "userdata init skip.\n");
    }
    app->userDataInited = 1;
    return 1;
}

// startType 0 sends the general start command; other values pick the park or the drive command
// from info->recordMode. The result is 1 in every case and says nothing about whether the recorder
// really started; the two timers armed below watch over that.
int AppRecordStart(int startType, int mute)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int64_t ms = Clock_GetSystemElapseMSEC();
    // Split into whole seconds and a three-digit rest: 12045 ms prints as 12.045sec.
    AppDebug(0, "[Elapse Record Start] time: %d.%03dsec\n", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
    AppDebug(0, "AppRecordStart start. startType:%d, recordMode:%d(menuon:%d, mute:%d)\n", startType, info->recordMode,
             info->menuOn, mute);

    AppRecordInit();
    AppRecordInfoInit(1, 0);
    pthread_mutex_lock(&recordInfoLock);
    // Written after AppRecordInfoInit, so nothing that call puts into the record can replace it,
    // and before the start command, so the value is in place when the recorder is told to begin.
    app->recordInfo.returnMute = static_cast<uint8_t>(mute);
    pthread_mutex_unlock(&recordInfoLock);
    AppInfoUpdate();

    // Timers left over from an earlier run must not fire into the new one. AppRecordStop kills the
    // last four as well, but a start does not rely on a stop having come first.
    KillTimer(APP_TIMER_ID_KILL_ONLY);
    KillTimer(APP_TIMER_ID_FCWS_END);
    KillTimer(APP_TIMER_ID_LDWS_END);
    KillTimer(APP_TIMER_ID_STOP_GO_END);
    KillTimer(APP_TIMER_ID_DROPPED);

    // The second argument tells the kinds of start apart in the log: 2 for park, 1 for everything
    // else.
    if (AppLogOptionCheck() == 0 && logDrv != nullptr) logDrv->BootLogPush(0, info->recordMode == 1 ? 2 : 1, 0);

    // Both timers are armed before the command goes out, so the wait also covers the sending.
    // AppRecordStop and AppRecordStopDone kill them.
    StartTimer(APP_TIMER_ID_RECORD_START_WAIT, APP_TIMER_PERIOD_RECORD_START_WAIT);
    StartTimer(APP_TIMER_ID_ENCODER_ALIVE, APP_TIMER_PERIOD_ENCODER_ALIVE);

    if (startType == 0) {
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_START);
    } else if (info->recordMode == 1) {
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_START);
    } else {
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START);
    }
    AppDebug(0, "AppRecordStart end.\n");
    return 1;
}

// Sets the status light and sends the matching event command. The high priority kinds 5 and 6
// share the light modes of 1 and 3, which are 8 and 10. An unlisted kind such as 4 does nothing
// and still returns 1.
int AppRecordEventStart(int kind)
{
    switch (kind) {
    case 1:
        if (ledDrv != nullptr) ledDrv->SetStatusMode(8);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR);
        break;
    case 2:
        if (ledDrv != nullptr) ledDrv->SetStatusMode(12);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_MOTION);
        break;
    case 3:
        if (ledDrv != nullptr) ledDrv->SetStatusMode(10);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_MANUAL);
        break;
    case 5:
        if (ledDrv != nullptr) ledDrv->SetStatusMode(8);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR);
        break;
    case 6:
        if (ledDrv != nullptr) ledDrv->SetStatusMode(10);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL);
        break;
    default:
        break;
    }
    return 1;
}

int AppRecordEventLEDClear()
{
    // The mode is read now and not remembered from the start of the event, so the light is right
    // even if recording changed between drive and park meanwhile.
    if (ledDrv != nullptr) ledDrv->SetStatusMode(appContext.info.recordMode == 1 ? 6 : 5);
    return 1;
}

int AppRecordLiveOn(int liveOnly)
{
    AppRecordInit();
    AppRecordInfoInit(1, 1);
    if (liveOnly > 0) {
        pthread_mutex_lock(&recordInfoLock);
        // Must follow AppRecordInfoInit, which fills the record anew, and come before the live
        // command. It covers the whole array, whether or not a rear camera is connected.
        for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) appContext.recordInfo.pip.rear[k].enable = 0;
        pthread_mutex_unlock(&recordInfoLock);
    }
    AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_START);
    return 1;
}

// A mode of 1 or more gives pipType 2 with position selector 0; mode 0 or below gives pipType 3
// with selector -1. The type and the positions are changed under one lock, so a reader that takes
// the lock never sees the new type with old positions.
int AppRecordLiveChange(int mode)
{
    AppDebug(0, "AppRecordLiveChange:%d\n", mode);
    KDCAPTURE_INFO* record = &appContext.recordInfo;
    AppRecordInfoInit(1, mode >= 1 ? 1 : -1);
    // recordInfoLock is a default mutex, which a thread must not lock twice, so it is held only
    // around the direct writes and not across AppRecordInfoInit.
    pthread_mutex_lock(&recordInfoLock);
    record->pip.pipType = static_cast<uint8_t>(mode >= 1 ? 2 : 3);
    GetPipLiveOnlyPositionValue(mode >= 1 ? 0 : -1, &record->pip.front, record->pip.rear);
    pthread_mutex_unlock(&recordInfoLock);
    AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE);
    return 1;
}

// The rebuild stays quiet: only error lines are printed meanwhile.
int AppRecordSetDisplay(int what)
{
    int level = appDebugLevel;
    // The level is process-wide: until it is restored below, lines of level 0 and up from other
    // threads are dropped too. Lines of level -1 still print.
    appDebugLevel = -1;
    // 115 announces a changed type and 111 a changed position, each after a rebuild of the record.
    // Other values send nothing.
    if (what == 115) {
        AppRecordInfoInit(0, 0);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE);
    } else if (what == 111) {
        AppRecordInfoInit(0, 0);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_POSITION_CHANGE);
    }
    appDebugLevel = level;
    return 1;
}

// Stop types that reach the recorder as a power-off stop (4006).
static int AppRecordIsPowerOffStop(int type)
{
    switch (type) {
    // This is not the power-off class of AppRecordStopClass. Types 15 and 16 are power-off there
    // but get the ordinary stop command here, while 19 and 28 to 30 are resets there and get the
    // power-off stop. A new type has to be placed in both lists separately.
    case 8: case 19: case 20: case 28: case 29: case 30:
        return 1;
    default:
        return 0;
    }
}

// Sends the stop request and returns without waiting for the recorder. The result is 1 when the
// request went out and 0 when an earlier one is still pending; in that case nothing has been
// touched, neither screen, sound nor status.
int AppRecordStop(int lcdOn, int audio, int notify, int type)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(0, "AppRecordStop start. audio:%d, notification:%d, record:%d, type:%d\n", audio, notify, info->recordMode,
             type);
    if (pendingStopType != RECORD_STOP_REQUEST_NONE) {
        AppPlusBlock(" Already stop is requested. but encoder is not stopped.(%d) \n", pendingStopType);
        return 0;
    }
    if (lcdOn && lcdDrv != nullptr && lcdDrv->IsTurnOff()) {
        // The live picture is requested before the panel is turned on, so the request is already
        // under way when the panel lights up.
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START);
        lcdDrv->TurnOn();
    }
    DeviceDrvStopWithRecord();
    if (audio) {
        // If the stop prompt is already playing, it is not queued a second time; the start and
        // stop prompts are removed instead.
        if (audioDrv != nullptr && audioDrv->PlayStatus() == 1 && audioDrv->GetPlayID() == APP_PROMPT_STOP_RECORD) {
            AppDeleteAllWav(APP_PROMPT_START_DRIVE);
            AppDeleteAllWav(APP_PROMPT_STOP_RECORD);
        } else {
            AppPlayWav(APP_PROMPT_STOP_RECORD, 0);
        }
    }
    if (notify) AppGuiIPCNotificationCommand(14);
    // Cleared at the request and not at the confirmation, so AppIsRecord and AppIsEventRecord
    // report 0 while the recorder may still be closing its files.
    info->recordStatus = 0;
    info->eventStatus = 0;
    info->snapshotStatus = 0;
    info->adasWarning = 0;

    if (AppRecordIsPowerOffStop(type)) {
        AppDebug(0, "Request record poweroff stop. stop type:%d\n", type);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_POWEROFF_STOP);
    } else {
        AppDebug(0, "Request record stop. stop type:%d\n", type);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_STOP);
    }
    // The start and alive checks would otherwise run against a recorder that was told to stop. The
    // stop timer takes over until AppRecordStopDone kills it.
    KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
    StartTimer(APP_TIMER_ID_RECORD_STOP_WAIT, APP_TIMER_PERIOD_RECORD_STOP_WAIT);
    KillTimer(APP_TIMER_ID_FCWS_END);
    KillTimer(APP_TIMER_ID_LDWS_END);
    KillTimer(APP_TIMER_ID_STOP_GO_END);
    KillTimer(APP_TIMER_ID_DROPPED);

    // From here on further AppRecordStop calls are refused, and AppRecordStopDone will act on this
    // value: type 8, for example, ends as POWER_OFF command 5.
    pendingStopType = type;
    AppDebug(0, "AppRecordStop end(type:%d).\n", type);
    return 1;
}

// Arbitration classes of a pending stop.
enum {
    APP_STOP_CLASS_NONE,
    APP_STOP_CLASS_POWER_OFF,
    APP_STOP_CLASS_RESET,
    APP_STOP_CLASS_TEMP_OFF,
    APP_STOP_CLASS_OTHER,
};

static int AppRecordStopClass(int type)
{
    // Covers the initial -1 as well as the 0 that AppRecordStopDuplicateCheck leaves behind for a
    // cancelled stop.
    if (type <= 0) return APP_STOP_CLASS_NONE;
    switch (type) {
    case 8: case 15: case 16: case 20:
        return APP_STOP_CLASS_POWER_OFF;
    case 9: case 10: case 18: case 19: case 21: case 22:
    case 26: case 27: case 28: case 29: case 30:
        return APP_STOP_CLASS_RESET;
    case 14:
        return APP_STOP_CLASS_TEMP_OFF;
    default:
        // An unlisted type is the weakest class: both power-off and reset commands may replace it.
        return APP_STOP_CLASS_OTHER;
    }
}

// Key release, high temperature, low voltage, park time-out, supply lost.
static int AppIsPowerOffCommand(int command, int withTemp)
{
    switch (command) {
    case 222: case 234: case 235: case 238:
        return 1;
    case 230:
        // Depends on the caller: 230 may replace a pending reset or ordinary stop, but not a
        // pending temp-off (type 14).
        return withTemp;
    default:
        return 0;
    }
}

// Card, ignition, rear camera and encoder-error commands: they reset the run.
static int AppIsResetCommand(int command)
{
    switch (command) {
    case 200: case 201: case 209: case 215: case 236: case 237:
    case 258: case 259: case 260: case 399: case 400:
        return 1;
    default:
        return 0;
    }
}

// Returns 1 when the command may run and 0 when it must be dropped. A pending power-off yields to
// nothing, a reset only to power-off commands, a temp-off to those except 230, and the rest to
// power-off and reset commands. With type 9 pending, command 222 cancels it and returns 1, while
// command 200 returns 0; with type 8 pending, both return 0.
int AppRecordStopDuplicateCheck(int command)
{
    int pending = pendingStopType;
    int run = 0;
    switch (AppRecordStopClass(pending)) {
    case APP_STOP_CLASS_NONE:
        AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is none(%d). Run command(%d). <<<<<\n", pending, command);
        return 1;
    case APP_STOP_CLASS_POWER_OFF:
        AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is power-off(%d). Cancel command(%d). <<<<<\n", pending,
                 command);
        return 0;
    case APP_STOP_CLASS_RESET:
        if (AppIsPowerOffCommand(command, 1)) {
            AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is reset(%d). Run power-off command(%d). <<<<<\n",
                     pending, command);
            run = 1;
        } else {
            AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is reset(%d). Cancel command(%d). <<<<<\n", pending,
                     command);
        }
        break;
    case APP_STOP_CLASS_TEMP_OFF:
        if (AppIsPowerOffCommand(command, 0)) {
            AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is temp-off(%d). Run power-off command(%d). <<<<<\n",
                     pending, command);
            run = 1;
        } else {
            AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is temp-off(%d). Cancel command(%d). <<<<<\n", pending,
                     command);
        }
        break;
    default:
        if (AppIsPowerOffCommand(command, 1)) {
            AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is etc(%d). Run power-off command(%d). <<<<<\n",
                     pending, command);
            run = 1;
        } else if (AppIsResetCommand(command)) {
            AppDebug(-1, ">>>>> Stop Duplicate Check. Stop status is etc(%d). Run reset command(%d). <<<<<\n", pending,
                     command);
            run = 1;
        } else {
            // A command that is neither power-off nor reset is dropped, and the pending stop goes
            // on with its own type.
            AppDebug(-1, ">>>>> Stop Duplicate Check. Stop command(%d) is not clear. Run prev-stop command(%d). <<<<<\n",
                     command, pending);
        }
        break;
    }
    if (!run) return 0;
    // The pending stop stays unconfirmed, but its continuation does nothing.
    AppDebug(-1, ">>>>> Stop Duplicate Check. Prev-stop status(%d) is cancel(%d). <<<<<\n", pending, command);
    // 0 matches no case in AppRecordStopDone, so confirming the old stop only kills the timers and
    // clears the request. It is also unprotected, so AppRecordStopRequestTypeChange can still give
    // the running stop a new reason.
    pendingStopType = 0;
    return 1;
}

// Stop types that a re-label never replaces.
static int AppRecordStopProtected(int type)
{
    // Left open to replacement are, among others, 1 to 7, 17, 23 to 25, 31 and 34 to 39, as well
    // as 0 and -1.
    return (type >= 8 && type <= 16) || (type >= 18 && type <= 22) || (type >= 26 && type <= 30) || type == 32;
}

// Gives the stop under way another continuation. Pending 3 changed to 8 becomes 8, but pending 8
// changed to 3 stays 8. Nothing is sent to the recorder: a stop requested as an ordinary one stays
// that way even if its new type would have used the power-off stop.
void AppRecordStopRequestTypeChange(int type)
{
    // Printed before the check, so the line also appears when a protected type stays in place.
    AppDebug(-1, "\033[1m\033[31m>>>>> Stop Request Type Changed. [%d] ==> [%d] <<<<<\033[0m\n", pendingStopType, type);
    if (AppRecordStopProtected(pendingStopType)) return;
    pendingStopType = type;
}

static void AppResult(POWER_OFF* out, int command, int subtype)
{
    out->command = command;
    out->subtype = subtype;
}

// Drive start in drive mode, park start in park mode, both without the prompt.
static void AppRecordRestartInMode()
{
    AppUiParamCommand(appContext.info.recordMode == 1 ? APP_MSG_ID_UI_PARK_START : APP_MSG_ID_UI_DRIVE_START, 1);
}

// Carries out what the pending stop was made for. Returns 1 when out holds a result for the
// power-off policy, and 0 when the follow-up was sent as a command or there is none. The out
// pointer must be valid in either case, since it is written before the type is looked at.
int AppRecordStopDone(POWER_OFF* out)
{
    KDMAIN_INFO* info = &appContext.info;
    KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
    KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    // Gives the caller a defined 0/0 for the types that fill in no result.
    AppResult(out, 0, 0);
    int filled = 0;

    switch (pendingStopType) {
    case 1:
        AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START_MUTE, 1);
        break;
    case 2:
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_DRIVE_STOP);
        break;
    case 3:
        info->speedCamEnable = 1;
        info->peloraEnable = 1;
        AppParkEventUpdate();
        // A park duration of 599 skips the announcement, 600 does not. The flag is set before the
        // drive start is sent, so it is already there when that command is handled.
        if (AppGetParkDuration() < 600) AppSetGpsAnnounceSkip();
        AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START, 1);
        break;
    case 5:
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_PARK_STOP);
        break;
    case 6:
        AppParkEventLoad(1);
        AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START, 1);
        break;
    case 7:
        AppParkEventLoad(1);
        AppUiParamCommand(APP_MSG_ID_UI_PARK_START, 1);
        break;
    case 8:
        AppResult(out, 5, 0);
        filled = 1;
        break;
    case 9:
        AppResult(out, 7, 0);
        filled = 1;
        break;
    case 10:
        AppUiCommand(APP_MSG_ID_UI_SETTING_FACTORY_RESET);
        break;
    case 11:
        AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
        break;
    case 12:
    case 13:
        AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2);
        break;
    case 14:
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_TEMP_POWER_OFF);
        AppResult(out, 10, 0);
        filled = 1;
        break;
    case 15:
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE);
        AppResult(out, 8, 0);
        filled = 1;
        break;
    case 16:
        // The screen gets the same message as for type 15; only the result, 9 instead of 8, tells
        // the two apart.
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE);
        AppResult(out, 9, 0);
        filled = 1;
        break;
    case 18:
        // Command 7 serves many stop types, and the subtype keeps the cause: type 9 gives 0, 19
        // gives 1, 18 gives 2, 21 gives 3, 26 to 30 give 5 to 9, and 32 gives 10.
        AppResult(out, 7, 2);
        filled = 1;
        break;
    case 19:
        // Both conditions are needed for 7/1. With auto park on but a park mode value of 2, the
        // result is 6/0, the same as with auto park off.
        if (GetAutoParkValue() > 0 && GetParkModeValue() <= 1) {
            AppResult(out, 7, 1);
        } else {
            AppResult(out, 6, 0);
        }
        filled = 1;
        break;
    case 20:
        AppResult(out, 4, 0);
        filled = 1;
        break;
    case 21:
        AppResult(out, 7, 3);
        filled = 1;
        break;
    case 22:
        // This stop ends with the prompt and the notice: no restart is sent and no result is
        // filled.
        AppPlayWav(APP_PROMPT_POPUP, 0);
        AppGuiIPCNotificationCommand(44);
        break;
    case 23:
        AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START_MUTE, 1);
        break;
    case 24:
        AppUiParamCommand(APP_MSG_ID_UI_PARK_START_MUTE, 1);
        break;
    case 25:
        AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_INSERT, 0);
        break;
    case 26:
        AppResult(out, 7, 5);
        filled = 1;
        break;
    case 27:
        AppResult(out, 7, 6);
        filled = 1;
        break;
    case 28:
        AppResult(out, 7, 7);
        filled = 1;
        break;
    case 29:
        AppResult(out, 7, 8);
        filled = 1;
        break;
    case 30:
        AppResult(out, 7, 9);
        filled = 1;
        break;
    case 31:
        AppUiCommand(APP_MSG_ID_UI_RECORD_ERROR_RESTART);
        break;
    case 32:
        AppResult(out, 7, 10);
        filled = 1;
        break;
    case 34:
        AppUiParamCommand(APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0);
        break;
    case 35:
        AppRecordRestartInMode();
        break;
    case 36:
    case 37:
        // The database is checked while recording is stopped, ahead of the restart. Types 38 and
        // 39 below do the same for the other database.
        AppSpeedCamDBFileCheck(0);
        AppRecordRestartInMode();
        break;
    case 38:
    case 39:
        AppPeloraDBFileCheck();
        AppRecordRestartInMode();
        break;
    // Also reached by a cancelled stop, whose type is 0: nothing follows it.
    default:
        break;
    }
    // Cleared only after the switch has used the value. From here AppRecordStop accepts a new
    // request.
    pendingStopType = RECORD_STOP_REQUEST_NONE;
    return filled;
}

static void AppEqualsBlock(const char* text)
{
    AppDebug(0, "==================================================\n");
    AppDebug(0, "%s", text);
    AppDebug(0, "==================================================\n");
}

// Mode 1 arms the parking limit; other modes disarm it. The length comes from parkTimeoutOverride
// if that is above 0, else it is 60000 in sleep mode, else the user setting.
void AppStartParkTimeout(int mode)
{
    APP_CONTEXT* app = &appContext;
    if (mode != 1) {
        KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
        app->parkTimeout = 0;
        AppEqualsBlock("[Drive Record] - Park Time Out Disable.\n");
        return;
    }
    // A limit already running is left alone, so repeated park starts, such as after an event or a
    // restart, do not prolong the parking time.
    if (app->parkTimeout == 1) {
        AppDebug(0, "[Park Record] - Continue Park Time Out. Value - %d\n", app->parkTimeoutValue);
        return;
    }
    int setting = GetParkOffTimeValue();
    int sleepMode = GetSleepMode();
    if (app->parkTimeoutOverride > 0) {
        AppDebug(0, "[Park Record] - Timeout value is set:%d\n", app->parkTimeoutOverride);
        StartTimer(APP_TIMER_ID_PARK_TIMEOUT, app->parkTimeoutOverride);
        app->parkTimeoutValue = app->parkTimeoutOverride;
    } else if (sleepMode >= 1) {
        // Sleep mode does not look at the user setting: even a setting of 0, which otherwise means
        // no limit, gets the 60000 timer.
        StartTimer(APP_TIMER_ID_PARK_TIMEOUT, 60000);
        app->parkTimeoutValue = 60000;
    } else {
        app->parkTimeoutValue = setting;
        if (setting == 0) {
            KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
            // Marked as handled although no timer runs, so the next call in park mode takes the
            // continue branch above, with a value of 0.
            app->parkTimeout = 1;
            AppDebug(0, "[Park Record] - Park Time Out Disable. Setting value is disble.\n");
            return;
        }
        StartTimer(APP_TIMER_ID_PARK_TIMEOUT, setting);
    }
    app->parkTimeout = 1;
    AppDebug(0, "[Park Record] - Start Park Time Out. Value - %d\n", app->parkTimeoutValue);
}

// Clearing the flag makes the next park start count a full period again. parkTimeoutValue keeps
// its last number.
void AppEndParkTimeout()
{
    KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
    appContext.parkTimeout = 0;
    AppDebug(0, "[Record Stop] - Park Time Out Disable.\n");
}

// To be called after a settings change, with the park-off time from before it. An unchanged value
// leaves the running timer untouched; a changed one starts a new full period, though an override
// or sleep mode still decides its length.
void AppCheckParkTimeoutReset(int mode, int previousValue)
{
    if (mode != 1) {
        AppEndParkTimeout();
        return;
    }
    if (GetParkOffTimeValue() == previousValue) {
        AppDebug(0, "[Park Record] - Continue Park Time Out. Value - %d\n", appContext.parkTimeoutValue);
        return;
    }
    // Without this, AppStartParkTimeout would take its continue branch and keep the old period.
    appContext.parkTimeout = 0;
    AppStartParkTimeout(1);
}

void AppSetGpsAnnounceSkip()
{
    appContext.gpsAnnounceSkip = 1;
    AppDebug(0, "GPS Announce skip : %d\n", appContext.gpsAnnounceSkip);
}

void AppDisableGPSEcho()
{
    char command[128];
    // With echo on, the terminal driver would send whatever arrives on the port back to the GPS
    // receiver as input.
    snprintf(command, sizeof(command), "stty -F %s -echo -echoe -echok -echoctl -echoke", APP_GPS_PORT);
    AppDebug(0, "Disable GPS Echo : %s\n", command);
    BoardSystem(command);
}

int AppIsRecord()
{
    return appContext.info.recordStatus == 1;
}

int AppIsDriveRecord()
{
    // Only mode 0 counts as drive here, whereas AppRecordStart and AppRecordRestartInMode treat
    // every mode other than 1 as drive.
    return appContext.info.recordMode == 0;
}

int AppIsEventRecord()
{
    return appContext.info.eventStatus != 0;
}

int AppIsSnapshot()
{
    return appContext.info.snapshotStatus != 0;
}

int AppIsRearCamConnect()
{
    return appContext.rearConnected;
}
