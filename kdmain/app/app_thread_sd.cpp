// Card, format and firmware-file messages: the card status from the card
// device, the screen's answers to the card pop-ups and the recorder's
// complaints about the card.
#include <unistd.h>

#include <cstdio>

#include "app_ipc.h"
#include "app_message.h"
#include "app_option.h"
#include "app_record.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "app_timer.h"
#include "board.h"
#include "device_manager.h"
#include "fw_upgrade.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "led.h"
#include "platform_util.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "timer_service.h"

// Turns card reports, pop-up answers and firmware requests into state in appContext, prompts, LED
// patterns, screen notices and timers. AppThreadSdMessage passes the status message on with its
// payload, frees the others, then tries the error table before the switch. A status report posts a
// more specific message, which comes back through the same dispatcher. While recording is on,
// removal and format ask for a stop and return; their remaining work needs recordStatus 0. A
// handler that ends the run fills result through AppThreadResult and returns 1, otherwise it
// returns 0.
#define APP_PROMPT_SYSTEM_START 0
#define APP_PROMPT_POPUP 69

// The LED device may be absent, in which case the pattern is dropped without a message.
static void AppLedPattern(int mode)
{
    if (ledDrv != nullptr) ledDrv->SetStatusMode(mode);
}

// Both timers belong to the previous card state. Handlers call this first so that an old
// announcement or format wait cannot fire into the new state.
static void AppKillCardTimers()
{
    KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
    KillTimer(APP_TIMER_ID_FORMAT_WAIT);
}

static int AppSdStatusReport(SYSTEM_MESSAGE* message)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD_STATUS\n");
    // Stopped before the payload is examined, so even an invalid report ends the repeated
    // announcement.
    KillTimer(APP_TIMER_ID_FORMAT_WAIT);
    KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
    SDCARD_MASSAGE status;
    // The payload is still attached because the dispatcher did not free this message. A result of
    // 0 or less means status holds nothing usable and must not be read.
    if (AppUiMessageTakeData(message, &status, sizeof(status)) <= 0) {
        AppDebug(-1, "app Ui msg : APP_MSG_ID_UI_SD_STATUS - data is invalid.\n");
        return 0;
    }
    AppDebug(0, "sd1Status:%d(%x),%dM, sd2Status:%d(%x),%dM\n", status.sd1Status, status.sd1Status, status.sd1Size,
             status.sd2Status, status.sd2Status, status.sd2Size);
    info->sd1Size = status.sd1Size;
    info->sd2Size = status.sd2Size;
    // Code 1 alone counts as ready; the error codes and an empty slot all give 0.
    info->sdReady = status.sd1Status == 1 ? 1 : 0;

    if (status.sd1Status == 1) {
        AppDebug(0, "SD OK - %x\n", 1);
        AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_INSERT, 0);
        return 0;
    }
    AppDebug(0, "SD OK - %x\n", 0);
    AppDebug(-1, "SD0 error. status:%d\n", status.sd1Status);
    // Prompt 0 is left out when the unit woke from sleep or the wake type is 7.
    if (!(app->sleepWakeupMode > 0 || app->sleepWakeupType == 7)) AppPlayWav(APP_PROMPT_SYSTEM_START, 0);
    // The display may be off at this point, and the card notice that follows needs it on.
    if (lcdDrv != nullptr && lcdDrv->IsTurnOff() > 0) lcdDrv->TurnOn();
    int post;
    // Code 1 has already returned above. Codes 5 and 7 both end up in AppSdNeedsFormat, and a code
    // without a case, such as 2, is reported as a general card error.
    switch (status.sd1Status) {
    case 0: post = APP_MSG_ID_UI_SD_EMPTY; break;
    case 3: post = APP_MSG_ID_UI_SD_MOUNT_ERROR; break;
    case 4: post = APP_MSG_ID_UI_SD_NOT_SUPPORT; break;
    case 5: post = APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK; break;
    case 7: post = APP_MSG_ID_UI_SD_EXFAT; break;
    case 8: post = APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR; break;
    default: post = APP_MSG_ID_UI_SD_ERROR; break;
    }
    // The 0 becomes param1 of the posted message, which AppSdError takes as the slot.
    AppUiParamCommand(post, 0);
    return 0;
}

// One row of the card error family.
typedef struct {
    // Compared with the message id; the first matching row wins, so ids must not repeat in the
    // table.
    int id;
    const char* kind;
    // Passed as the first argument of AppDebug for this row's log line.
    int level;
    // Copied to info->sdStatus. For empty, mount error, not supported and write protected it
    // equals the code that AppSdStatusReport maps to the same message.
    int sdStatus;
    // A flag, not an amount: nonzero sets sdErrorCount to 1 however often the error arrives.
    int counts;
    int led;
    // A negative value means there is no first prompt.
    int prompt1;
    int prompt2;
    int notice;
    // Period in milliseconds handed to the announcement timer.
    int repeatMs;
} APP_SD_ERROR;

// A new card error needs only a row here, because the dispatcher searches this table before its
// switch. MOUNT_ERROR, for example, sets sdStatus 3 and LED pattern 23, plays prompts 69 and 11,
// and shows notice 6. REVERSE_INSERT is the one row without a first prompt and without the error
// count.
static const APP_SD_ERROR appSdErrors[] = {
    {APP_MSG_ID_UI_SD_EMPTY, "EMPTY", 1, 0, 1, 22, APP_PROMPT_POPUP, 9, 4, APP_TIMER_PERIOD_ERROR_ANNOUNCE},
    {APP_MSG_ID_UI_SD_ERROR, "ERROR", 0, 2, 1, 23, APP_PROMPT_POPUP, 11, 5, APP_TIMER_PERIOD_ERROR_ANNOUNCE},
    {APP_MSG_ID_UI_SD_MOUNT_ERROR, "MOUNT_ERROR", 1, 3, 1, 23, APP_PROMPT_POPUP, 11, 6, APP_TIMER_PERIOD_ERROR_ANNOUNCE},
    {APP_MSG_ID_UI_SD_NOT_SUPPORT, "NOT_SUPPORT", 1, 4, 1, 23, APP_PROMPT_POPUP, 10, 7, APP_TIMER_PERIOD_ERROR_ANNOUNCE},
    {APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, "WRITE_PROTECT_ERROR", 0, 8, 1, 23, APP_PROMPT_POPUP, 11, 5,
     APP_TIMER_PERIOD_ERROR_ANNOUNCE},
    {APP_MSG_ID_UI_SD_REVERSE_INSERT, "REVERSE_INSERT", 1, 6, 0, 23, -1, 37, 12, APP_TIMER_PERIOD_ERROR_ANNOUNCE_LONG},
};

static int AppSdError(const APP_SD_ERROR* row, int slot)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(row->level, "app Ui msg : APP_MSG_ID_UI_SD%d_%s\n", slot, row->kind);
    AppKillCardTimers();
    info->sdStatus = row->sdStatus;
    info->sdIndex = slot;
    // The stop is only requested; the LED, prompts and notice below follow at once without waiting
    // for the recorder to confirm.
    if (info->recordStatus != 0) AppRecordStop(1, 1, 1, 0);
    if (row->counts) appContext.sdErrorCount = 1;
    AppLedPattern(row->led);
    if (row->prompt1 >= 0) AppPlayWav(row->prompt1, 0);
    AppPlayWav(row->prompt2, 0);
    AppGuiIPCNotificationCommand(row->notice);
    // Started last, after AppKillCardTimers cleared any earlier one, so the period counts from
    // this announcement.
    StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, row->repeatMs);
    return 0;
}

// Removed or put back in the same run: either way the run ends once nothing records.
static int AppSdRemoved(int id, int slot, POWER_OFF* result)
{
    KDMAIN_INFO* info = &appContext.info;
    int removed = id == APP_MSG_ID_SYSTEM_SD_REMOVE;
    AppDebug(1, removed ? "app Ui msg : APP_MSG_ID_SYSTEM_SD%d_REMOVE\n" : "app Ui msg : APP_MSG_ID_UI_SD%d_RE_INSERT\n",
             slot);
    AppKillCardTimers();
    info->sdStatus = 0;
    info->sdIndex = slot;
    AppGuiIPCNotificationCommand(removed ? 51 : 50);
    // While recording, the run cannot end yet. The stop carries the SD_RESET code, and this
    // handler returns without filling result.
    if (info->recordStatus != 0) {
        AppRecordStop(1, 1, 1, RECORD_STOP_REQUEST_SD_RESET);
        return 0;
    }
    // Nonzero lets the run end now. Zero means a stop is still being waited for, so the message is
    // only logged.
    if (AppRecordStopDuplicateCheck(id) != 0) {
        AppThreadResult(result, 7, 0);
        return 1;
    }
    AppDebug(-1, removed ? ">>>>> wait for stopping(APP_MSG_ID_UI_SD_REMOVE) <<<<<\n"
                         : ">>>>> wait for stopping(APP_MSG_ID_UI_SD_RE_INSERT) <<<<<\n");
    return 0;
}

// Formats the card and ends the run on success. A failure puts the history back, posts a card
// error and lets the run continue. Request 0 and request 2 have special handling below; other
// values are passed to Format as they are.
static int AppSdFormat(int request, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD_FORMAT_BY_GUI(%d)\n", request);
    AppKillCardTimers();
    AppLedPattern(26);
    if (info->recordStatus != 0) {
        // Request 0 gives the FORMAT code and any other request FORMAT_AFTER. Nothing has been
        // formatted when this returns.
        AppRecordStop(1, 0, 0, request == 0 ? RECORD_STOP_REQUEST_FORMAT : RECORD_STOP_REQUEST_FORMAT_AFTER);
        return 0;
    }
    AppPlayWav(13, 0);
    // The log and the history are closed and the history backed up before the card is erased.
    // history_restore must then run on both outcomes, as it does below.
    AppLogOptionClose(1, 0);
    history_terminate();
    history_backup();

    int screenWatchdogStopped = 0;
    int formatted = 0;
    // Request 2 formats with argument 0 and leaves the screen heartbeat timer running, so the flag
    // stays 0 and there is nothing to start again on failure.
    if (request == 2) {
        formatted = sdcardDrv != nullptr ? sdcardDrv->Format(0) : 0;
    } else {
        // The format can outlast the screen's heartbeat period.
        KillTimer(APP_TIMER_ID_GUI_ALIVE);
        screenWatchdogStopped = 1;
        // Without a card device the result is 0, which takes the same path as a failed format.
        formatted = sdcardDrv != nullptr ? sdcardDrv->Format(request) : 0;
    }
    if (formatted == 0) {
        // Reuses the mount error row, so a failed format sets sdStatus 3 and starts the repeating
        // announcement.
        AppUiParamCommand(APP_MSG_ID_UI_SD_MOUNT_ERROR, 0);
        history_restore();
        // The run goes on, so the screen's heartbeat is watched again.
        if (screenWatchdogStopped) StartTimer(APP_TIMER_ID_GUI_ALIVE, APP_TIMER_PERIOD_GUI_ALIVE);
        return 0;
    }
    AppDebug(0, "Format OK\n");
    history_restore();
    // Settings are saved only if slot 0 reports ready after the format.
    if (CSDcard::SDReady(0) > 0) SettingSave(1);
    AppPlayWav(44, 0);
    // Comes before the return of 1, because the run ends with that return and prompt 44 may still
    // be playing.
    AppPlayStopWait(1);
    AppThreadResult(result, 7, 11);
    return 1;
}

// Deletes one recording folder from both card mounts. Folder 1, for example, removes
// /mnt/mmc/Event and then /mnt/mmc1/Event, and a card without the folder is only logged.
static int AppFolderEmpty(int folder)
{
    static const struct {
        const char* name;
        const char* kind;
    } folders[] = {{"Normal", "Drive"}, {"Event", "Event"}, {"Camcorder", "Manual"}, {"Motion", "Park"}};
    static const char* const mounts[] = {"/mnt/mmc", "/mnt/mmc1"};
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI(%d)\n", folder);
    // Index 4 is accepted as a request with nothing to do; without this line it would be logged as
    // invalid.
    if (folder == 4) return 0;
    // The table has four entries, so this check must stay ahead of any use of folders[folder].
    if (folder < 0 || folder > 3) {
        AppDebug(-1, "Folder Empty Error. Folder index is invalid(%d)\n", folder);
        return 0;
    }
    for (int n = 0; n < 2; n++) {
        char path[128];
        snprintf(path, sizeof(path), "%s/%s", mounts[n], folders[folder].name);
        if (ExistsFile(path) > 0) {
            char command[160];
            // Built from the two fixed tables, so the request supplies an index and no text. The
            // longest path, /mnt/mmc1/Camcorder, has 19 characters and fits both buffers easily.
            snprintf(command, sizeof(command), "rm -rf %s/%s", mounts[n], folders[folder].name);
            AppDebug(0, "%s\n", command);
            BoardSystem(command);
            // Pushes the deletion out to the card before the log line says the folder is empty.
            sync();
            AppDebug(0, "SD%d %s Folder Empty(%s)\n", n, folders[folder].kind, path);
        } else {
            AppDebug(0, "There is no SD%d %s Folder(%s)\n", n, folders[folder].kind, path);
        }
    }
    return 0;
}

// Another model's card or an exFAT card: format it (or upgrade from it).
static int AppSdNeedsFormat(POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    AppKillCardTimers();
    // Checked first: without calibration data the screen is sent to calibration, and neither the
    // upgrade nor the format question is raised.
    if (CheckCalibrationData() == 0) {
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_CALIBRATION_FIRST);
        AppDebug(-1, "##### tslib env is not set. #####\n");
        return 0;
    }
    if (app->upgradeMode > 0) {
        // Kept in appContext because the pop-up's answer arrives as a later message, which reads
        // the kind from there.
        app->firmwareFileKind = FWUpgradeFileCheck();
        if (app->firmwareFileKind != 0) {
            AppGuiIPCNotificationCommand(46);
            return 0;
        }
        AppDebug(-1, "App is upgrade mode. but upgrade file is not exist.\n");
        // In upgrade mode without a firmware file there is nothing to offer, so the run ends.
        AppThreadResult(result, 7, 0);
        return 1;
    }
    // Clears a kind left from an earlier check. If an upgrade answer still arrives, it passes kind
    // 0 and AppFirmwareUpgrade starts nothing.
    app->firmwareFileKind = 0;
    // The settings are marked as updated only when there was a secret mode or password to clear.
    if (GetSecretModeValue() != 0 || GetSecretPassword() != 0) {
        SetClearSecretModeValue();
        SetSettingUpdate();
    }
    AppGuiIPCNotificationCommand(47);
    return 0;
}

static int AppFirmwareUpgrade(int kind, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_FIRMWARE_UPGRADE(%x)\n", kind);
    if (app->upgradeMode > 0) {
        AppPlayWav(273, 0);
        AppGuiIPCNotificationCommand(24);
    } else {
        AppPlayWav(17, 0);
        AppGuiIPCNotificationCommand(21);
    }
    // Kind 0 means no firmware file. The prompt and notice above have gone out by then, but the
    // recording state is untouched and the run goes on.
    if (kind == 0) return 0;
    // The state is cleared directly, without a call to AppRecordStop, before the upgrade starts
    // and the run ends.
    info->recordStatus = 0;
    info->eventStatus = 0;
    info->snapshotStatus = 0;
    info->adasWarning = 0;
    AppLedPattern(27);
    FWUpgradeStart(kind);
    AppThreadResult(result, 7, 0);
    return 1;
}

// A refused pop-up (or the end of a format): the unit starts again after a second.
static int AppPopupEnd(int subtype, POWER_OFF* result)
{
    AppGuiIPCNotificationCommand(3);
    sleep(1);
    // Subtype 11 is used after a successful format, the same value AppSdFormat returns; the other
    // callers pass 0.
    AppThreadResult(result, 7, subtype);
    return 1;
}

int AppThreadSdMessage(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int id = message->id;
    int param1 = message->param1;
    // Must come before AppUiMessageFree, because the status handler still needs the payload.
    if (id == APP_MSG_ID_UI_SD_STATUS) return AppSdStatusReport(message);
    AppUiMessageFree(message);

    for (const APP_SD_ERROR& row : appSdErrors) {
        // For this family param1 is the slot number.
        if (row.id == id) return AppSdError(&row, param1);
    }
    switch (id) {
    case APP_MSG_ID_SYSTEM_SD_REMOVE:
    case APP_MSG_ID_UI_SD_RE_INSERT:
        return AppSdRemoved(id, param1, result);
    case APP_MSG_ID_UI_SD_NEED_FORMAT:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD%d_NEED_FORMAT\n", param1);
        AppKillCardTimers();
        info->sdIndex = param1;
        // The same code 5 that AppSdStatusReport maps to a card needing a format.
        info->sdStatus = 5;
        AppLedPattern(26);
        AppPlayWav(12, 0);
        // Limits the wait for the screen's answer; both the format and the cancel handler stop
        // this timer.
        StartTimer(APP_TIMER_ID_FORMAT_WAIT, APP_TIMER_PERIOD_FORMAT_WAIT);
        AppGuiIPCNotificationParamCommand(8, info->sdIndex);
        return 0;
    case APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI(%d)\n", param1);
        AppPlayWav(APP_PROMPT_POPUP, 0);
        return 0;
    case APP_MSG_ID_UI_SD_FORMAT_BY_GUI:
        return AppSdFormat(param1, result);
    case APP_MSG_ID_UI_SD_FORMAT_CANCEL:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD_FORMAT_CANCEL(%d)\n", param1);
        KillTimer(APP_TIMER_ID_FORMAT_WAIT);
        info->sdIndex = param1;
        // A refused format leaves the card unusable, so any recording is stopped. What follows
        // matches the ERROR row (LED 23, prompt 11, notice 5), but with the long repeat period and
        // with sdStatus left as it was.
        if (info->recordStatus != 0) AppRecordStop(1, 1, 1, 0);
        AppLedPattern(23);
        AppPlayWav(11, 0);
        AppGuiIPCNotificationCommand(5);
        StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, APP_TIMER_PERIOD_ERROR_ANNOUNCE_LONG);
        return 0;
    case APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI:
        return AppFolderEmpty(param1);
    case APP_MSG_ID_UI_SD_EXFAT:
    case APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK:
        AppDebug(0, "app Ui msg : %s(%d)\n", AppMsgName(id), param1);
        return AppSdNeedsFormat(result);
    case APP_MSG_ID_UI_SD_WAIT_FORMAT:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD_WAIT_FORMAT\n");
        return 0;
    case APP_MSG_ID_UI_FIRMWARE_UPGRADE:
        return AppFirmwareUpgrade(param1, result);
    case APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP(%d)\n", param1);
        // Zero or less is a refusal and ends the run; a positive answer starts recording in the
        // current recordMode.
        if (param1 <= 0) return AppPopupEnd(0, result);
        AppGuiIPCNotificationCommand(13);
        info->adasWarning = 0;
        info->recordStatus = 1;
        info->eventStatus = 0;
        AppRecordStart(0, 0);
        return 0;
    case APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP:
        AppDebug(0, "<<< Firmware-Upgrade:%x >>>\n", app->firmwareFileKind);
        // The answer's own param1 is not used; the kind comes from the earlier file check.
        AppUiParamCommand(APP_MSG_ID_UI_FIRMWARE_UPGRADE, app->firmwareFileKind);
        return 0;
    case APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP(%d)\n", param1);
        if (param1 > 0) {
            AppGuiIPCNotificationCommand(10);
            // Request 0 is posted, so if recording is on, AppSdFormat will stop it with the FORMAT
            // code.
            AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
            return 0;
        }
        // The refused card in slot 0 is marked with status 2 before the run ends.
        if (sdcardDrv != nullptr) sdcardDrv->SetSDStatus(0, 2);
        return AppPopupEnd(0, result);
    case APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP\n");
        return AppPopupEnd(11, result);
    case APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP\n");
        return AppPopupEnd(0, result);
    case APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT\n");
        // The recorder itself raised this, so the state is cleared here without sending it a stop
        // request.
        info->recordStatus = 0;
        info->eventStatus = 0;
        info->snapshotStatus = 0;
        info->adasWarning = 0;
        history_terminate();
        // With the recording state cleared, none of these three recorder timeouts may fire while
        // the format question is on the screen.
        KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
        KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
        KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
        AppGuiIPCNotificationCommand(47);
        return 0;
    case APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT\n");
        return 0;
    case APP_MSG_ID_UI_FORMAT_ALARM:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_FORMAT_ALARM\n");
        return 0;
    case APP_MSG_ID_UI_NETWORK_REMOTE_SD_FORMAT:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_NETWORK_REMOTE_SD_FORMATd\n");
        return 0;
    default:
        AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(id));
        return 0;
    }
}
