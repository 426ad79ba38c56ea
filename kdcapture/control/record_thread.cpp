// The command thread: carries out the internal commands one at a time.
// Recording itself (the start sequence, stops, events, mode changes and the
// media framework calls behind them) is not built yet: those handlers trace
// the command and what would run.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ipc_catalogue.h"
#include "platform_util.h"
#include "record.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "timer_service.h"

const char* RecordMsgName(int id)
{
    switch (id) {
#define RECORD_MSG(name, number) \
    case number:                 \
        return #name;
#include "record_msg.def"
    default:
        return nullptr;
    }
}

// ---- recording operations of the start sequence ----

int RecordEncoderInit(KDCAPTURE_INFO* info, int* fileCount)
{
    RecordLog(0, "Init Start(%d). ch:%d, record:%d, temp:%d\n", recordContext.encoderInit, info->rearTotal + 1,
              info->recordMode, info->tempOn);
    RecordLog(0, "RecordEncoderInit: media set-up and card preparation would run here\n");
    if (fileCount != nullptr) *fileCount = 0;
    return 0;
}

void RecordStart(int mode, const KDCAPTURE_TIMELAPSE* timelapse, int audioEncoder)
{
    RecordLog(0, "RecordStart: %s recording would start here (timelapsePark:%d, volume:%d, mute:%d)\n",
              mode == 0 ? "drive" : "park", timelapse != nullptr ? timelapse->timelapsePark : 0, audioEncoder & 0xff,
              (audioEncoder >> 8) & 0xff);
}

void RecordStop(int wait, int mode, const KDCAPTURE_TIMELAPSE* timelapse)
{
    RecordLog(0, "RecordStop: recording would stop here (wait:%d, mode:%d)\n", wait, mode);
}

void RecordLiveOn()
{
    RecordLog(0, "RecordLiveOn: live view would start here\n");
}

void RecordLiveOff()
{
    RecordLog(0, "LiveOff\n");
}

// ---- command handlers ----

static void RecordTraceRecord(int id, const KDCAPTURE_INFO* info, int withReturnMute)
{
    if (withReturnMute)
        RecordLog(1, "record msg : %s(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d,returnMute:%d)\n",
                  RecordMsgName(id), info->recordMode, info->realParkMode, info->timelapse.timelapseDrive,
                  info->timelapse.timelapsePark, info->returnMute);
    else
        RecordLog(1, "record msg : %s(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d)\n",
                  RecordMsgName(id), info->recordMode, info->realParkMode, info->timelapse.timelapseDrive,
                  info->timelapse.timelapsePark);
}

static void RecordTraceName(int id)
{
    RecordLog(1, "record msg : %s\n", RecordMsgName(id));
}

// 201, 204, 205: the start sequence with the staging record.
static void RecordCommandStart(int id)
{
    KDCAPTURE_INFO stage;
    RecordStagingCopy(&stage);
    RecordTraceRecord(id, &stage, 1);
}

// 202, 203: stop without waiting (203 is the sleep stop and not traced).
static void RecordCommandStop(int id)
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    if (id == RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP)
        RecordLog(1, "record msg : %s(recordMode:%d,timelapseDrive:%d,timelapsePark:%d)\n", RecordMsgName(id),
                  info->recordMode, info->timelapse.timelapseDrive, info->timelapse.timelapsePark);
}

// 206: the fast stop before power-off; the main thread then reports the
// stop to kdmain and waits to be ended, and this thread ends.
static void RecordCommandPowerOffStop(int id)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordTraceName(id);
    RECORD_VVR_FastStop(1);
    sync();
    RecordLog(0, "RecordPowerOffStop End\n");
    info->userDataEnable = 0;
    info->recordStatus = 0;
    info->eventStatus = 0;
    KillTimer(RECORD_TIMER_ID_USERDATA);
    RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_KDMAIN_ENCODING_STOPPED);
    recordContext.threadRun = 0;
}

// 207, 213, 214: stop, then start again (213 and 214 with the staging record).
static void RecordCommandRestart(int id)
{
    if (id == RECORD_MSG_ID_KDCAPTURE_ENCODING_RESTART) {
        RecordTraceRecord(id, GetRecordInfo(), 0);
        return;
    }
    KDCAPTURE_INFO stage;
    RecordStagingCopy(&stage);
    RecordTraceRecord(id, &stage, 0);
}

// 208, 209: live view on and off.
static void RecordCommandLive(int id)
{
    if (id == RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_START) {
        KDCAPTURE_INFO stage;
        RecordStagingCopy(&stage);
        RecordTraceRecord(id, &stage, 0);
        return;
    }
    RecordTraceName(id);
}

// 210, 211: drive and park switch while recording.
static void RecordCommandModeChange(int id)
{
    RecordTraceRecord(id, GetRecordInfo(), 0);
}

// 226 to 233: events, the still capture and the next time-lapse file.
static void RecordCommandEvent(int id)
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    if (id == RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR ||
        id == RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL)
        RecordLog(1, "record msg : %s(eventStatus:%d)\n", RecordMsgName(id), info->eventStatus);
    else
        RecordTraceName(id);
}

// 234: the parking-impact classification.
static void RecordCommandParkEvtAI(int id, int kind, int strength)
{
    RecordLog(1, "record msg : %s(kind:%d, strength:%d)\n", RecordMsgName(id), kind, strength);
}

// 253: kdscreen moved a recording out of its folder.
static void RecordCommandFileRemove(SYSTEM_MESSAGE* message)
{
    RecordTraceName(message->id);
    if (message->data == nullptr || message->param2 < 1) return;
    REMOVE_FILE_INFO info;
    memset(&info, 0, sizeof(info));
    size_t size = static_cast<size_t>(message->param2) < sizeof(info) ? static_cast<size_t>(message->param2)
                                                                       : sizeof(info);
    memcpy(&info, message->data, size);
    bbMemFree(message->data);
    message->data = nullptr;
    info.path[sizeof(info.path) - 1] = '\0';
    RecordLog(1, "FileRemove : %s\n", info.path);
    RECORD_VVR_RecRemove(&info);
}

void RecordCommandProcess(SYSTEM_MESSAGE* message)
{
    int id = message->id;
    switch (id) {
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_START:
        RecordCommandStart(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_SLEEP_STOP:
        RecordCommandStop(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_POWEROFF_STOP:
        RecordCommandPowerOffStop(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_RESTART:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RESTART:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_RESTART:
        RecordCommandRestart(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_STOP:
        RecordCommandLive(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_TO_DRIVE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_TO_PARK:
        RecordCommandModeChange(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_SAVE_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_CLOCK_UP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_CLOCK_DOWN:
        RecordTraceName(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP:
        RecordTraceName(id);
        RecordLog(1, "RecordSetParkTimelapseLoopRecord : %s\n", "DISABLE");
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RECORD_TO_READY:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_READY_TO_RECORD:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_MOTION_RECORD_TO_READY:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_MOTION_READY_TO_RECORD:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_RECORD_TO_READY:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_READY_TO_RECORD:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PREVIEW_ON:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PREVIEW_OFF:
        // Traced only.
        RecordTraceName(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_GSENSOR:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_MANUAL:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_MOTION:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_SNAPSHOT:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_NEXT_FILE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_EVENT_STOP:
        RecordCommandEvent(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI:
        RecordCommandParkEvtAI(id, message->param1, message->param2);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PIP_POSITION_CHANGE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET:
    case RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_START_STOP:
    case RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_EVENT:
    case RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_DRIVE_PARK:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_SCALE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_SCALE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_STOP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_STOP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP:
        RecordTraceName(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE:
        RecordCommandFileRemove(message);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENTER_SLEEP:
    case RECORD_MSG_ID_KDCAPTURE_EXIT_SLEEP:
        RecordLog(-1, "record msg : %s\n", RecordMsgName(id));
        break;
    case RECORD_MSG_ID_END:
        recordContext.threadRun = 0;
        break;
    default:
        RecordLog(-1, "Ui msg : Unknown msg : %ld\n", static_cast<long>(id));
        break;
    }
    if (message->data != nullptr) {
        bbMemFree(message->data);
        message->data = nullptr;
    }
}

void* RecordThread(void* arg)
{
    while (recordContext.threadRun) {
        SYSTEM_MESSAGE message;
        memset(&message, 0, sizeof(message));
        if (SystemMessageReceiveBlocked(&message, RECORD_MSG_TYPE_RECORD) < 1) {
            usleep(10000);
            continue;
        }
        RecordCommandProcess(&message);
    }
    return nullptr;
}
