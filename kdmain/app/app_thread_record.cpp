// Recording start, stop and mode requests: from the screen's buttons, the
// stop continuations, the power events and the service test timers.
#include <unistd.h>

#include "app_ipc.h"
#include "app_message.h"
#include "app_record.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "device_manager.h"
#include "ipc_catalogue.h"
#include "sdcard.h"
#include "settings_getters.h"

#define APP_PROMPT_START_DRIVE 4
#define APP_PROMPT_START_PARK 5
#define APP_PROMPT_START_PARK_ANALYSIS 6

// Sets recordStatus to 1 when the start is requested, before the recorder has confirmed anything.
// A second start in the same mode that arrives in between is therefore treated as already running.
static void AppRecordingStateStart()
{
    KDMAIN_INFO* info = &appContext.info;
    info->adasWarning = 0;
    info->recordStatus = 1;
    info->eventStatus = 0;
}

static int AppDriveStart(int id, int param1)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(1, "app Ui msg : %s(%d)\n", AppMsgName(id), param1);
    // Both fields must match. A drive start during park recording (recordStatus 1, recordMode 1)
    // passes this test and goes on to AppRecordStart.
    if (info->recordStatus == 1 && info->recordMode == 0) {
        AppDebug(-1, "[ERROR] Already drive record is started. drive record start reqeust is cancel.\n");
        AppPlayWav(APP_PROMPT_START_DRIVE, 0);
        // The screen gets its command even though nothing was started, so it still moves to the
        // drive state it asked for.
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_DRIVE_START);
        return 0;
    }
    info->recordMode = 0;
    AppRecordingStateStart();
    AppRecordStart(param1, id == APP_MSG_ID_UI_DRIVE_START_MUTE ? 1 : 0);
    return 0;
}

static int AppParkStart(int id, int param1)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(1, "app Ui msg : %s(%d)\n", AppMsgName(id), param1);
    if (info->recordStatus == 1 && info->recordMode == 1) {
        AppDebug(-1, "[ERROR] Already park record is started. park record start reqeust is cancel.\n");
        // The muted id skips only the prompt; the screen command below is sent for each of the
        // three ids.
        if (id != APP_MSG_ID_UI_PARK_START_MUTE) {
            // Sleep mode 0 selects prompt 6, any other value prompt 5.
            AppPlayWav(GetSleepMode() == 0 ? APP_PROMPT_START_PARK_ANALYSIS : APP_PROMPT_START_PARK, 0);
        }
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_PARK_START);
        return 0;
    }
    AppRecordingStateStart();
    info->recordMode = 1;
    AppRecordStart(param1, id == APP_MSG_ID_UI_PARK_START_MUTE ? 1 : 0);
    return 0;
}

// The stop requests do not look at the record mode.
static int AppRecordStopRequest(int id, int param1)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(1, "app Ui msg : %s(%d)\n", AppMsgName(id), param1);
    // Derived from the request id, so a drive stop that arrives during park recording still stops
    // it, with the drive stop code.
    int park = id == APP_MSG_ID_UI_PARK_STOP || id == APP_MSG_ID_UI_PARK_STOP_FOR_SETTING;
    if (info->recordStatus == 0) {
        if (park) {
            AppDebug(-1, "[ERROR] Already record is stopped. park record stop reqeust is cancel.\n");
            AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_PARK_STOP);
        } else {
            AppDebug(-1, "[ERROR] Already drive record is stopped. drive record stop reqeust is cancel.\n");
            AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_DRIVE_STOP);
        }
        return 0;
    }
    // The two FOR_SETTING ids are left out, so they pass 0 for this argument.
    int announce = id == APP_MSG_ID_UI_DRIVE_STOP || id == APP_MSG_ID_UI_DRIVE_STOP_FOR_PLAY || id == APP_MSG_ID_UI_PARK_STOP;
    AppRecordStop(1, announce, 0, park ? RECORD_STOP_REQUEST_PARK_STOP : RECORD_STOP_REQUEST_DRIVE_STOP);
    return 0;
}

int AppThreadRecordMessage(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    (void)result;
    KDMAIN_INFO* info = &appContext.info;
    int id = message->id;
    int param1 = message->param1;
    // The message must not be read after this call, which is why id and param1 are copied first.
    AppUiMessageFree(message);
    switch (id) {
    case APP_MSG_ID_UI_DRIVE_START:
    case APP_MSG_ID_UI_DRIVE_START_BY_GUI:
    case APP_MSG_ID_UI_DRIVE_START_MUTE:
        return AppDriveStart(id, param1);
    case APP_MSG_ID_UI_PARK_START:
    case APP_MSG_ID_UI_PARK_START_BY_GUI:
    case APP_MSG_ID_UI_PARK_START_MUTE:
        return AppParkStart(id, param1);
    case APP_MSG_ID_UI_DRIVE_STOP:
    case APP_MSG_ID_UI_DRIVE_STOP_FOR_SETTING:
    case APP_MSG_ID_UI_DRIVE_STOP_FOR_PLAY:
    case APP_MSG_ID_UI_PARK_STOP:
    case APP_MSG_ID_UI_PARK_STOP_FOR_SETTING:
        return AppRecordStopRequest(id, param1);
    case APP_MSG_ID_UI_RECORD_START_BY_GUI:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_RECORD_START_BY_GUI\n");
        // Mode 1 becomes a park start and any other value a drive start. The new message then
        // passes through the same already-running check as a direct request.
        AppUiCommand(info->recordMode == 1 ? APP_MSG_ID_UI_PARK_START : APP_MSG_ID_UI_DRIVE_START);
        return 0;
    case APP_MSG_ID_UI_RECORD_STOP_BY_GUI:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_RECORD_STOP_BY_GUI\n");
        AppUiCommand(info->recordMode == 1 ? APP_MSG_ID_UI_PARK_STOP : APP_MSG_ID_UI_DRIVE_STOP);
        return 0;
    case APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI\n");
        // A mode change asked for on the screen is sent as the ACC message, so it follows the same
        // route as a real ACC change.
        AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
        return 0;
    case APP_MSG_ID_UI_GOTO_PARK_BY_GUI:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GOTO_PARK_BY_GUI\n");
        AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
        return 0;
    case APP_MSG_ID_UI_RECORD_ERROR_RESTART:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_RECORD_ERROR_RESTART\n");
        AppDebug(-1, "[ERROR] Recording will be restarted. Some problem is detected.\n");
        // recordMode is not touched, so the restart keeps the mode that was in force.
        AppRecordingStateStart();
        AppRecordStart(0, 16);
        return 0;
    case APP_MSG_ID_UI_PARK_START_NOTI:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_START_NOTI(%d)\n", param1);
        return 0;
    case APP_MSG_ID_UI_PARK_SAVE_START:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_SAVE_START\n");
        return 0;
    case APP_MSG_ID_UI_CALIBRATION_DONE:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_CALIBRATION_DONE\n");
        AppGuiIPCNotificationParamCommand(1, 1);
        if (sdcardDrv != nullptr) sdcardDrv->Notification();
        return 0;
    case APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START\n");
        AppPlayWav(69, 0);
        AppGuiIPCNotificationCommand(52);
        // Keeps the two notices a second apart; the calling thread handles nothing else meanwhile.
        sleep(1);
        AppGuiIPCNotificationCommand(13);
        AppUiCommand(APP_MSG_ID_UI_RECORD_START_BY_GUI);
        return 0;
    default:
        AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(id));
        return 0;
    }
}
