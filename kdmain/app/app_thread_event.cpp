// Event recordings laid over the continuous recording: impact, manual,
// motion and snapshot, their ends when the recorder closes the file, the
// parking impact analysis result and the park-event announcement.
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "app_ipc.h"
#include "app_message.h"
#include "app_power.h"
#include "app_record.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "app_timer.h"
#include "audio.h"
#include "device_manager.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "settings_getters.h"
#include "timer_service.h"

// Turns internal messages about impact, manual, motion and snapshot recordings into recorder
// commands, screen notices and voice prompts, and keeps the state that decides which recording may
// start. AppThreadEventMessage routes each message to its handler. eventStatus holds the one
// running event: 0 none, 1 impact, 2 motion, 3 manual; a snapshot has its own snapshotStatus and
// can overlap them. A start handler checks its refusals, sets the status and then commands the
// recorder. When the recorder reports a closed file, AppEventConfirmation sends the matching end
// message, and AppEventEnd clears the status, so starts and ends meet only through these fields.
#define APP_PROMPT_EVENT_RING 55
#define APP_PROMPT_SHUTTER 56
#define APP_PROMPT_MANUAL_END 66
#define APP_PROMPT_MANUAL_RUNNING 67
#define APP_PROMPT_HIGH_TEMP 28
// Bounds a file name with its terminator, so at most 799 characters are kept, both in the
// confirmations and behind the four result bytes of an analysis block.
#define APP_NAME_MAX 800

// Card 0's enables of the recorder record.
static SD_RATIO AppCardEnables()
{
    // The whole entry is copied under the lock and tested by the callers afterwards, so the lock
    // is not held while they log, play prompts or send commands.
    pthread_mutex_lock(&recordInfoLock);
    SD_RATIO ratio = appContext.recordInfo.sdRatio[0];
    pthread_mutex_unlock(&recordInfoLock);
    return ratio;
}

static int AppTimelapseParking()
{
    pthread_mutex_lock(&recordInfoLock);
    int timelapse = appContext.recordInfo.timelapse.timelapsePark;
    pthread_mutex_unlock(&recordInfoLock);
    return timelapse;
}

// Gives 1 for recordMode 0 and 0 for any other mode, the form in which GetEventSoundValue takes
// the mode as its first argument.
static int AppIsDrive()
{
    return appContext.info.recordMode == 0 ? 1 : 0;
}

// Parked after a wake: each impact starts the parking time-out again.
static void AppParkTimeoutRestart()
{
    APP_CONTEXT* app = &appContext;
    if (GetSleepMode() > 0 && app->sleepWakeupMode > 0 && app->info.recordMode == 1) {
        // The running time-out is ended before the new one starts, so the full time counts again
        // from this impact or from the end of its recording.
        AppEndParkTimeout();
        AppStartParkTimeout(1);
    }
}

// The reasons an impact event (or its analysis result) is refused; 1 when refused.
static int AppImpactRefused()
{
    // Shared by AppImpactEvent and AppImproveResult, so a new reason added here blocks both the
    // recording and the counting of its analysis result. The waiting power-off for heat is tested
    // in AppImpactEvent alone.
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    if (info->recordStatus == 0) {
        AppDebug(-1, "[ERROR] Already record is stopped. gsensor event record reqeust is cancel.\n");
        return 1;
    }
    if (app->gsensorEventProtect > 0) {
        AppDebug(-1, "[ERROR] Gsensor event is protected. gsensor event record reqeust is cancel.\n");
        return 1;
    }
    if (app->eventProtectTest > 0) {
        AppDebug(-1, "[ERROR] Gsensor & Motion event is protected. gsensor event record reqeust is cancel.\n");
        return 1;
    }
    if (AppCardEnables().evtEnable == 0) {
        AppDebug(-1, "[ERROR] Event is disable. gsensor event is cancel.\n");
        return 1;
    }
    return 0;
}

static int AppImpactEvent(int id)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
    if (info->recordStatus == 0) {
        AppDebug(-1, "[ERROR] Already record is stopped. gsensor event record reqeust is cancel.\n");
        return 0;
    }
    // Status 2 is let through on purpose: an impact takes over a running motion recording, while a
    // running impact or manual recording keeps its place.
    if (info->eventStatus == 1 || info->eventStatus == 3) {
        AppDebug(-1, "[ERROR] Already event(%d) record is started. gsensor event record reqeust is cancel.\n",
                 info->eventStatus);
        return 0;
    }
    if (AppImpactRefused()) return 0;
    if (info->highTempOffPending) {
        AppDebug(-1, "[ERROR] High temp power off. gsensor event record reqeust is cancel.\n");
        return 0;
    }

    // An impact is counted here only in sleep mode. Awake, AppImproveResult adds to the same
    // counter when the analysis arrives, and it rejects results in sleep mode, so one impact is
    // not counted by both. With parkEventDisable set, the recording still starts but the counter
    // stays as it is.
    if (info->recordMode == 1) {
        if (GetSleepMode() > 0) {
            if (app->parkEventDisable == 0) {
                app->parkEventGsensorCount += 1;
                AppDebug(-1, "[Park Event] GSENSOR:%d, motion:%d\n", app->parkEventGsensorCount,
                         app->parkEventMotionCount);
            } else {
                AppDebug(-1, "[Park Event] sleep count skip. GSENSOR:%d, motion:%d, skip:%d\n",
                         app->parkEventGsensorCount, app->parkEventMotionCount, 1);
            }
        } else if (app->parkEventDisable) {
            AppDebug(-1, "[Park Event] count skip. GSENSOR:%d, motion:%d, skip:%d\n", app->parkEventGsensorCount,
                     app->parkEventMotionCount, app->parkEventDisable);
        }
    }
    if (GetEventSoundValue(AppIsDrive(), 1) > 0) AppPlayWav(APP_PROMPT_EVENT_RING, 0);
    if (info->eventStatus == 2) {
        AppDebug(-1, "[WARNING] Gsensor event is occurred During Motion event. Motion event will be stop.\n");
        // Status goes from 2 straight to 1 without passing 0, and the recorder gets start type 5
        // instead of the plain impact start, because a motion recording is still open. A motion
        // message arriving from now on is refused by AppMotionEvent.
        info->eventStatus = 1;
        AppRecordEventStart(5);
    } else {
        info->eventStatus = 1;
        AppRecordGsensorStart();
    }
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GSENSOR_START);
    AppParkTimeoutRestart();
    return 0;
}

static int AppManualEvent(int id)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
    if (info->recordStatus == 0) {
        AppDebug(-1, "[ERROR] Already record is stopped. manual event record reqeust is cancel.\n");
        return 0;
    }
    if (info->eventStatus == 3) {
        // A repeated press does not restart a prompt that is still being played. Without an audio
        // driver the prompt counts as not playing, so it is removed and requested afresh.
        int playing = audioDrv != nullptr && audioDrv->PlayStatus() == 1 &&
                      audioDrv->GetPlayID() == APP_PROMPT_MANUAL_RUNNING;
        if (!playing) {
            AppDeleteWav(APP_PROMPT_MANUAL_RUNNING);
            AppPlayWav(APP_PROMPT_MANUAL_RUNNING, 0);
        }
        AppDebug(-1, "[ERROR] Already manual event(%d) record is started. manual event record reqeust is cancel.\n",
                 info->eventStatus);
        return 0;
    }
    if (AppCardEnables().userEnable == 0) {
        AppDebug(-1, "[ERROR] Manual is disable. manual event is cancel.\n");
        return 0;
    }
    if (GetEventSoundValue(AppIsDrive(), 3) > 0) AppPlayWav(APP_PROMPT_EVENT_RING, 0);
    // The old status is kept because the next line overwrites it, and the start type depends on
    // it: over a running impact or motion recording (1 or 2) the recorder gets 6, from idle (0) it
    // gets 3. Status 3 has already returned above.
    int previous = info->eventStatus;
    info->eventStatus = 3;
    AppRecordEventStart(previous == 1 || previous == 2 ? 6 : 3);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_MANUAL_START);
    return 0;
}

static int AppMotionEvent(int id)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
    if (info->recordStatus == 0) {
        AppDebug(-1, "[ERROR] Already record is stopped. motion event record reqeust is cancel.(2)\n");
        return 0;
    }
    // Motion is the weakest event: it starts only when nothing else runs, whereas an impact may
    // replace it and a manual recording may replace either.
    if (info->eventStatus >= 1 && info->eventStatus <= 3) {
        AppDebug(-1, "[ERROR] Already event(%d) record is started. motion event record reqeust is cancel.(2)\n",
                 info->eventStatus);
        return 0;
    }
    if (info->recordMode == 0) {
        AppDebug(-1, "[ERROR] Record mode is Drive. drive record did not support motion event.(2)\n");
        return 0;
    }
    int timelapse = AppTimelapseParking();
    if (timelapse > 0) {
        AppDebug(0, "[ERROR] Motion event start error. Timelapse don't support motion(%d).\n", timelapse);
        return 0;
    }
    if (app->motionEventProtect > 0) {
        AppDebug(-1, "[ERROR] Motion event is protected. motion event record reqeust is cancel.(2)\n");
        return 0;
    }
    if (AppCardEnables().parkEnable == 0) {
        AppDebug(-1, "[ERROR] Park is disable. motion event is cancel.\n");
        return 0;
    }
    if (info->highTempOffPending) {
        AppDebug(-1, "[ERROR] High temp power off. motion event record reqeust is cancel.(2)\n");
        return 0;
    }
    // Counted after the last refusal, so the counter holds motion events that really started a
    // recording. The motion recording before a heat power-off sets its status directly and is not
    // counted.
    app->parkEventMotionCount += 1;
    AppDebug(-1, "[Park Event] gsensor:%d, MOTION:%d\n", app->parkEventGsensorCount, app->parkEventMotionCount);
    info->eventStatus = 2;
    // The mode argument is fixed at 0 because drive mode was refused above, so AppIsDrive would
    // give 0 here as well.
    if (GetEventSoundValue(0, 2) > 0) AppPlayWav(APP_PROMPT_EVENT_RING, 0);
    AppRecordEventStart(2);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_MOTION_START);
    return 0;
}

static int AppSnapshot(int id)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
    if (info->recordStatus == 0) {
        AppDebug(-1, "[ERROR] Already record is stopped. snapshot event record reqeust is cancel.\n");
        return 0;
    }
    if (info->snapshotStatus == 4) {
        AppDebug(-1, "[ERROR] Already snapshot event record is started. snapshot event record reqeust is cancel.\n");
        return 0;
    }
    if (AppCardEnables().ujpegEnable == 0) {
        AppDebug(-1, "[ERROR] Snapshot is disable. snapshot is cancel.\n");
        return 0;
    }
    // Status 4 blocks further snapshots until APP_MSG_ID_UI_SNAPSHOT_END sets it back to 0. That
    // message is sent a few lines below, without waiting for the recorder; if the recorder's own
    // confirmation brings a second end, AppEventEnd finds 0 and drops it.
    info->snapshotStatus = 4;
    if (GetEventSoundValue(AppIsDrive(), 4) > 0) AppPlayWav(APP_PROMPT_SHUTTER, 0);
    AppUiCommand(APP_MSG_ID_UI_SNAPSHOT_END);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_SNAPSHOT_START);
    return 0;
}

// The power-off for heat waited for the impact event; one last motion
// recording (or the end of the time-lapse loop) comes before the stop.
static void AppHighTempAfterImpact()
{
    KDMAIN_INFO* info = &appContext.info;
    // Runs from the impact end while highTempOffPending is still set. Neither branch stops
    // recording itself: the stop follows when the time-lapse confirmation or the motion end
    // arrives and finds the flag, so clearing the flag in between would leave the power-off
    // hanging.
    AppSetRecordOffReason(5);
    AppThreadLcdOff();
    if (GetParkTypeValue() > 0) {
        AppDebug(-1, ">>>>> gsensor end. wait for finishing timelapse(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n",
                 info->eventStatus);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP);
        return;
    }
    // The status is set directly instead of through APP_MSG_ID_UI_MOTION_START, since
    // AppMotionEvent refuses any motion while the heat power-off is pending.
    info->eventStatus = 2;
    AppDebug(-1, ">>>>> gsensor end. start motion(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", info->eventStatus);
    AppRecordEventStart(2);
    AppPlayWav(APP_PROMPT_HIGH_TEMP, 0);
}

static int AppEventEnd(int id)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
    switch (id) {
    case APP_MSG_ID_UI_MANUAL_END:
        // A zero status means the end was already handled, so a duplicate end plays no second
        // prompt and sends no second screen notice.
        if (info->eventStatus == 0) {
            AppDebug(-1, "[ERROR] Already event record is stopped. manual event record stop is cancel.\n");
            return 0;
        }
        AppPlayWav(APP_PROMPT_MANUAL_END, 0);
        info->eventStatus = 0;
        AppRecordEventLEDClear();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_MANUAL_STOP);
        return 0;
    case APP_MSG_ID_UI_SNAPSHOT_END:
        if (info->snapshotStatus == 0) {
            AppDebug(-1, "[ERROR] Already snapshot event record is stopped. snapshot event record stop is cancel.\n");
            return 0;
        }
        info->snapshotStatus = 0;
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_SNAPSHOT_STOP);
        return 0;
    case APP_MSG_ID_UI_GSENSOR_END:
        // With a heat power-off pending, the end is accepted even at status 0, because this end is
        // what carries the power-off forward.
        if (info->eventStatus == 0 && !info->highTempOffPending) {
            AppDebug(-1, "[ERROR] Already event record is stopped. gsensor event record stop is cancel.\n");
            return 0;
        }
        info->eventStatus = 0;
        AppRecordEventLEDClear();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GSENSOR_STOP);
        AppParkTimeoutRestart();
        // Has to come after the status and LED are cleared: AppHighTempAfterImpact may set
        // eventStatus to 2 for its last motion recording, and clearing afterwards would wipe that
        // out.
        if (info->highTempOffPending) AppHighTempAfterImpact();
        return 0;
    default:
        // The stop of a low battery or of the parking time closes the motion
        // recording it started (or found) last: that end is expected.
        if (info->eventStatus == 0 && !info->highTempOffPending && pendingStopType != RECORD_STOP_REQUEST_LOW_VOLT_OFF &&
            pendingStopType != RECORD_STOP_REQUEST_PARK_TIMEOUT) {
            AppDebug(-1, "[ERROR] Already event record is stopped. motion event record stop is cancel.\n");
            return 0;
        }
        info->eventStatus = 0;
        AppRecordEventLEDClear();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_MOTION_STOP);
        // Parked after a wake with no parking time-out running, nothing else is left to wait for,
        // so the end of this motion recording stops the recorder. This is tested before the heat
        // case and returns, so when both apply the stop is requested once, as a parking time-out.
        if (GetSleepMode() > 0 && app->sleepWakeupMode > 0 && info->recordMode == 1 &&
            IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT) == 0) {
            AppRecordStop(0, 0, 0, RECORD_STOP_REQUEST_PARK_TIMEOUT);
            return 0;
        }
        // Second half of AppHighTempAfterImpact: its last motion recording has ended, so the
        // recorder can now be stopped for heat.
        if (info->highTempOffPending) AppRecordStop(0, 0, 0, RECORD_STOP_REQUEST_TEMP_OFF);
        return 0;
    }
}

// The recorder's confirmations; the closed file's name comes as a block.
static int AppEventConfirmation(SYSTEM_MESSAGE* message)
{
    KDMAIN_INFO* info = &appContext.info;
    int id = message->id;
    char name[APP_NAME_MAX];
    // The block is taken before the switch, even for ids that make no use of the name, because
    // these messages return from AppThreadEventMessage before its AppUiMessageFree. One byte is
    // held back so the terminator on the next line never cuts a copied character.
    AppUiMessageTakeData(message, name, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
    switch (id) {
    case APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED:
    case APP_MSG_ID_UI_ENCODING_MANUAL_STARTED:
    case APP_MSG_ID_UI_ENCODING_MOTION_STARTED:
    case APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED:
        AppDebug(0, "app Ui msg : %s\n", AppMsgName(id));
        return 0;
    case APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED(%s)\n", name);
        AppUiCommand(APP_MSG_ID_UI_GSENSOR_END);
        // Opens the analysis count again: until this reset, further results for the same impact
        // are neither counted nor passed to the recorder.
        appContext.improveAlarm = 0;
        return 0;
    case APP_MSG_ID_UI_ENCODING_AI_GSENSOR_STOPPED:
        return 0;
    case APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED(%s)\n", name);
        AppUiCommand(APP_MSG_ID_UI_MANUAL_END);
        return 0;
    case APP_MSG_ID_UI_ENCODING_MOTION_REQUEST:
        AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_MOTION_REQUEST\n");
        // The recorder only asks here; the start message sends the request through every check in
        // AppMotionEvent, which may still refuse it.
        AppUiCommand(APP_MSG_ID_UI_MOTION_START);
        return 0;
    case APP_MSG_ID_UI_ENCODING_MOTION_STOPPED:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_MOTION_STOPPED(%s)\n", name);
        AppUiCommand(APP_MSG_ID_UI_MOTION_END);
        AppSysVoltageControl();
        return 0;
    case APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED(%s)\n", name);
        AppUiCommand(APP_MSG_ID_UI_SNAPSHOT_END);
        return 0;
    // Reached only by APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED, the one remaining id that
    // AppThreadEventMessage passes in. If AppHighTempAfterImpact asked for the loop to end, the
    // recorder is stopped for heat from here.
    default:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED(%s)\n", name);
        if (info->highTempOffPending) AppRecordStop(0, 0, 0, RECORD_STOP_REQUEST_TEMP_OFF);
        AppSysVoltageControl();
        return 0;
    }
}

static int AppImproveResult(SYSTEM_MESSAGE* message)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    // Four result bytes (kind, strength, confidence, strength value) come first and the file name
    // follows from byte 4. The last byte stays reserved for the terminator.
    unsigned char block[4 + APP_NAME_MAX];
    int size = AppUiMessageTakeData(message, block, sizeof(block) - 1);
    block[sizeof(block) - 1] = 0;
    // Must be read before improveAlarm is set to 1 below; otherwise the first result would look
    // like a repeat and would not reach the recorder.
    int alarmPending = app->improveAlarm;
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_GSENSOR_IMPROVE(%d)\n", message->param1);
    if (AppImpactRefused()) return 0;
    if (GetSleepMode() > 0) {
        AppDebug(-1, "[ERROR] Sleep mode is not supported AIV2 event\n");
        return 0;
    }

    unsigned char result[4];
    memcpy(result, block, sizeof(result));
    int kind = result[0];
    int strength = result[1];
    int confidence = result[2];
    // The name is optional: a block of four bytes or fewer, or one with an empty name, gives a
    // null pointer and the other log line.
    const char* name = size > 4 && block[4] != 0 ? reinterpret_cast<const char*>(block + 4) : nullptr;
    if (name != nullptr) {
        printf("Improve info save. kind:%d, strength:%d, conf:%d, strength_value:%d, filename:%s\n", kind, strength,
               confidence, result[3], name);
    } else {
        printf("Improve info save. kind:%d, strength:%d, conf:%d, strength_value:%d, filename:NULL\n", kind, strength,
               confidence, result[3]);
    }

    if (app->parkEventDisable) {
        AppDebug(-1, "[Improve Event] count skip. GSENSOR:%d, motion:%d\n", app->parkEventGsensorCount,
                 app->parkEventMotionCount);
    } else if (app->improveAlarm == 0) {
        // Set before the range check, so a result with values out of range also uses up the one
        // count of this impact.
        app->improveAlarm = 1;
        // These ranges also keep the table indices valid: kind gives rows 1 to 8, strength gives
        // columns 0 to 2, and row 0 is left for results of low confidence.
        if (kind >= 1 && kind <= 8 && strength >= 1 && strength <= 3 && confidence <= 100) {
            app->parkEventGsensorCount += 1;
            AppDebug(-1, "[Improve Event] GSENSOR:%d, motion:%d\n", app->parkEventGsensorCount,
                     app->parkEventMotionCount);
            // The column comes from the strength before a low confidence clears it.
            int column = strength - 1;
            int row = kind;
            // Kind 3, strength 2 and confidence 50 count in row 3, column 1. The same result with
            // confidence 15 counts in row 0, column 1, and the four bytes sent to the recorder
            // become zero. The impact itself is counted in both cases.
            if (confidence <= 19) {
                memset(result, 0, sizeof(result));
                row = 0;
            }
            // Each cell stops at 99 instead of growing further; parkEventGsensorCount above has no
            // such limit.
            if (app->improveEventCount[row][column] < 99) app->improveEventCount[row][column] += 1;
        }
    }
    // The analysis can report an impact for which no recording runs, so one is requested through
    // the usual checks; a manual recording in progress still wins there. Awake, AppImpactEvent
    // leaves the counter alone, so the impact counted above is not added twice.
    if (info->eventStatus != 1) {
        AppDebug(-1, "\n\nGsensor Improve alarm is asseted. but gsensor event is not started. Generate gsensor event\n\n");
        AppUiCommand(APP_MSG_ID_UI_GSENSOR);
    }
    // Uses the value saved on entry, so only the first result since the last closed impact
    // recording is passed on.
    if (!app->parkEventDisable && !alarmPending) {
        AppRecordIPCUserDataCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI, result, sizeof(result));
    }
    return 0;
}

static int AppParkEventNotice(int impacts, int motions)
{
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION. g:%d, m:%d\n", impacts, motions);
    AppPlayWav(69, 0);
    AppPlayWav(8, 0);
    // Motions are only logged; without impacts the announcement ends after the two opening
    // prompts.
    if (impacts <= 0) return 0;
    if (GetSleepMode() > 0) {
        AppPlayWav(impacts == 1 ? 109 : 110, 0);
    } else {
        AppPlayWav(impacts == 1 ? 114 : 115, 0);
    }
    // The number prompts lie in a row: 1 impact plays 117, 10 play 126, and 11 or more share 127.
    // The order of these calls is the order of the spoken sentence.
    AppPlayWav(impacts <= 10 ? 116 + impacts : 127, 0);
    AppPlayWav(112, 0);
    return 0;
}

int AppThreadEventMessage(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    (void)result;
    // Splits the messages in two groups: those that carry a block go to handlers that take it
    // themselves, and the rest are freed here before their handler runs. A new id with a block
    // belongs in the first switch, or its data is gone before it is read. The handlers called here
    // all return 0, so no event message ends the run and result stays untouched.
    int id = message->id;
    switch (id) {
    case APP_MSG_ID_UI_GSENSOR_IMPROVE:
        return AppImproveResult(message);
    case APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED:
    case APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED:
    case APP_MSG_ID_UI_ENCODING_AI_GSENSOR_STOPPED:
    case APP_MSG_ID_UI_ENCODING_MANUAL_STARTED:
    case APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED:
    case APP_MSG_ID_UI_ENCODING_MOTION_REQUEST:
    case APP_MSG_ID_UI_ENCODING_MOTION_STARTED:
    case APP_MSG_ID_UI_ENCODING_MOTION_STOPPED:
    case APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED:
    case APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED:
    case APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED:
        return AppEventConfirmation(message);
    default:
        break;
    }
    AppUiMessageFree(message);
    switch (id) {
    case APP_MSG_ID_UI_GSENSOR:
    case APP_MSG_ID_UI_GSENSOR_BY_GUI:
        return AppImpactEvent(id);
    case APP_MSG_ID_UI_MANUAL:
    case APP_MSG_ID_UI_MANUAL_BY_GUI:
        return AppManualEvent(id);
    case APP_MSG_ID_UI_MOTION_START:
    case APP_MSG_ID_UI_MOTION_START_BY_GUI:
    case APP_MSG_ID_UI_MOTION_START_ALT:
        return AppMotionEvent(id);
    case APP_MSG_ID_UI_SNAPSHOT:
    case APP_MSG_ID_UI_SNAPSHOT_BY_GUI:
        return AppSnapshot(id);
    case APP_MSG_ID_UI_MANUAL_END:
    case APP_MSG_ID_UI_SNAPSHOT_END:
    case APP_MSG_ID_UI_GSENSOR_END:
    case APP_MSG_ID_UI_MOTION_END:
        return AppEventEnd(id);
    case APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION:
        return AppParkEventNotice(message->param1, message->param2);
    default:
        AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(id));
        return 0;
    }
}
