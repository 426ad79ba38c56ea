// The recorder's IPC interface: the receive thread that turns kdmain's
// commands into internal commands, the senders of every report to kdmain,
// the in-process command senders and the six timers.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_sender.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "timer_service.h"

// ---- senders to kdmain ----

void RecordAppIPCCommand(int id)
{
    KDCAPTURE_INFO info;
    // The lock covers the copy only. Sending happens after it is released, so a slow send does not
    // hold up threads that need the record.
    RecordLock();
    memcpy(&info, GetRecordInfo(), sizeof(info));
    RecordUnlock();
    RecordLog(4, "IPC_MSG_TYPE_KDMAIN : %d\n", id);
    IpcSendData(IPC_MSG_TYPE_KDMAIN, id, &info, sizeof(info));
}

void RecordAppIPCParamCommand(int id, int param)
{
    RecordLog(-1, "IPC_MSG_TYPE_KDMAIN : command:%d, param:%d\n", id, param);
    IpcSendParam(IPC_MSG_TYPE_KDMAIN, id, param);
}

void RecordAppIPC2ParamCommand(int id, int param1, int param2)
{
    RecordLog(4, "IPC_MSG_TYPE_KDMAIN : command:%d, param1:%d, param2:%d\n", id, param1, param2);
    IpcSend2Params(IPC_MSG_TYPE_KDMAIN, id, param1, param2);
}

// Reports a finished file by name. A null name is sent as an empty payload, and the receiver must
// go by the size since no terminating zero is sent.
void RecordAppIPCRecDoneCommand(int id, const char* fileName)
{
    // The name without its terminating zero, cut to 799 bytes.
    int size = fileName != nullptr ? static_cast<int>(strnlen(fileName, IPC_MESSAGE_DATA_MAX - 1)) : 0;
    // The precision in %.*s limits the trace to the same bytes that are sent, which matters when
    // the name was cut and no zero follows at that point.
    RecordLog(-1, "IPC_MSG_TYPE_KDMAIN : RecDone:%d, filename:%.*s\n", id, size, fileName != nullptr ? fileName : "");
    IpcSendData(IPC_MSG_TYPE_KDMAIN, id, fileName, size);
}

void RecordAppIPCDataCommand(int id, const void* data, int size)
{
    // Null data or a size of zero or less still sends the id, with an empty payload. A payload
    // that is too long is refused whole rather than cut, as half a structure would mislead the
    // receiver.
    if (data == nullptr || size <= 0) size = 0;
    if (size > IPC_MESSAGE_DATA_MAX) {
        RecordLog(-1, "IPC_MSG_TYPE_KDMAIN : command:%d, data too long(%d)\n", id, size);
        return;
    }
    IpcSendData(IPC_MSG_TYPE_KDMAIN, id, data, size);
}

// A null time sends a record of zeros, which the trace shows as 1900/01/00-00:00:00 because the
// year counts from 1900 and the month from 0.
void RecordAppIPCRtcCommand(int id, const struct tm* time)
{
    // The board's 44-byte record, never the host's own struct tm.
    BB_STRUCT_TM record;
    memset(&record, 0, sizeof(record));
    if (time != nullptr) BbTmFromTm(&record, *time);
    RecordLog(0, "IPC_MSG_TYPE_KDMAIN : IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE(%04d/%02d/%02d-%02d:%02d:%02d)\n",
              record.tm_year + 1900, record.tm_mon + 1, record.tm_mday, record.tm_hour, record.tm_min, record.tm_sec);
    IpcSendData(IPC_MSG_TYPE_KDMAIN, id, &record, sizeof(record));
}

// Like RecordAppIPCDataCommand, but the caller also picks the receiver through type. The limit is
// one byte lower: 799 bytes pass here and 800 are refused, while the other function takes 800.
void RecordAppIPCDataParamCommand(int type, int id, const void* data, int size)
{
    if (data == nullptr || size <= 0) size = 0;
    if (size > IPC_MESSAGE_DATA_MAX - 1) {
        RecordLog(-1, "IPC_MSG_TYPE : %d, command:%d, data too long(%d)\n", type, id, size);
        return;
    }
    IpcSendData(type, id, data, size);
}

// Sends an id with a payload of zeros as large as a recorder record, for a receiver that expects
// that size but needs none of its values.
void RecordIPCCommand(int type, int id)
{
    char zeros[KDCAPTURE_INFO_SIZE];
    memset(zeros, 0, sizeof(zeros));
    RecordLog(4, "IPC_MSG_TYPE_KDMAIN : %d\n", id);
    IpcSendData(type, id, zeros, sizeof(zeros));
}

void RecordAdasReport(int param1, int param2)
{
    RecordAppIPC2ParamCommand(IPC_MSG_ID_KDMAIN_ENCODING_ADAS_UPDATE, param1, param2);
}

// ---- in-process senders ----

static void RecordPost(int type, int id, int param1, int param2, void* data)
{
    // The message is not cleared beforehand, so all five fields are set here; a field added to the
    // structure has to be set here too. The type decides who reads it: RecordControlLoop takes
    // only RECORD_MSG_TYPE_SYSTEM.
    SYSTEM_MESSAGE message;
    message.type = type;
    message.id = id;
    message.param1 = param1;
    message.param2 = param2;
    message.data = data;
    SystemMessageSend(&message);
}

// Posts a bare id to the command thread. Settings do not travel with it; the IPC thread puts them
// in the staged record before it posts.
void RecordCommand(int id)
{
    RecordLog(3, "RECORD_MSG_TYPE_RECORD : %d\n", id);
    RecordPost(RECORD_MSG_TYPE_RECORD, id, 0, 0, nullptr);
}

void Record2ParamCommand(int id, int param1, int param2)
{
    RecordLog(3, "RECORD_MSG_TYPE_RECORD : %d, param1:%d, param2:%d\n", id, param1, param2);
    RecordPost(RECORD_MSG_TYPE_RECORD, id, param1, param2, nullptr);
}

// The message carries a pointer, so the request is copied to the heap: the caller's structure, a
// local in RecordIPCMessageProcess, is gone by the time the command thread reads it. If no memory
// is left, nothing is posted.
void RecordFileRemoveCommand(int id, const REMOVE_FILE_INFO* info)
{
    REMOVE_FILE_INFO* copy = static_cast<REMOVE_FILE_INFO*>(bbMemAlloc(sizeof(REMOVE_FILE_INFO)));
    if (copy == nullptr) return;
    memcpy(copy, info, sizeof(*copy));
    // The last byte of the path is forced to zero, so the trace below and later readers find an
    // end even when the path fills the field.
    copy->path[sizeof(copy->path) - 1] = '\0';
    RecordLog(3, "RecordFileRemoveCommand : %s\n", copy->path);
    RecordPost(RECORD_MSG_TYPE_RECORD, id, 0, sizeof(REMOVE_FILE_INFO), copy);
}

// For the exit message param1 decides how RecordControlLoop ends: above zero it is reported to
// kdmain as an id and the process then waits, otherwise the loop ends at once.
void RecordSystemParamCommand(int id, int param1)
{
    RecordLog(3, "RECORD_MSG_TYPE_SYSTEM : %d, %d\n", id, param1);
    RecordPost(RECORD_MSG_TYPE_SYSTEM, id, param1, 0, nullptr);
}

// Sends param1 as 0, so an exit message posted this way ends the control loop without a report.
void RecordSystemCommand(int id)
{
    RecordLog(3, "RECORD_MSG_TYPE_SYSTEM : %d\n", id);
    RecordPost(RECORD_MSG_TYPE_SYSTEM, id, 0, 0, nullptr);
}

void RecordRequestTimelapseNextFile()
{
    RecordCommand(RECORD_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_NEXT_FILE);
}

// ---- timers ----

int RecordTimerCallback(long id)
{
    RecordLog(4, "IPC_MSG_TYPE_KDCAPTURE - IPC_MSG_ID_KDCAPTURE_TIMER : %ld\n", id);
    IpcSendParam(IPC_MSG_TYPE_KDCAPTURE, IPC_MSG_ID_KDCAPTURE_TIMER, static_cast<int>(id));
    return 0;
}

// All this starts is the run update timer. Each tick sends a report with the working record to
// kdmain until RecordStopDiskManager ends it.
void RecordStartDiskManager()
{
    RecordLog(0, "Start VPM.\n");
    StartTimer(RECORD_TIMER_ID_RUN_UPDATE, RECORD_RUN_UPDATE_PERIOD_MS);
}

void RecordStopDiskManager()
{
    RecordLog(0, "Stop VPM.\n");
    KillTimer(RECORD_TIMER_ID_RUN_UPDATE);
}

void RecordSendRecordUpdateMsg()
{
    RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_RUN_UPDATE);
}

// Runs on the IPC thread once a tick has come back from the queue. Reports are sent from here,
// while the automatic test timers only post a command, so that changes to recording stay with the
// command thread.
static void RecordTimerEvent(long id)
{
    switch (id) {
    case RECORD_TIMER_ID_USERDATA:
        if (RecordUserDataEnabled()) {
            unsigned char userData[RECORD_USER_DATA_SIZE];
            RecordUserDataSet(nullptr, 0);
            RecordUserDataCopy(userData);
            RECORD_VVR_PutUserData(userData, RECORD_USER_DATA_SIZE);
        } else {
            RecordLog(4, "User Data received. but it's disable.\n");
        }
        break;
    case RECORD_TIMER_ID_ALIVE:
        RecordLog(4, "Record Process is alive.\n");
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_ALIVE);
        break;
    case RECORD_TIMER_ID_AUTO_START_STOP:
        RecordCommand(RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_START_STOP);
        break;
    case RECORD_TIMER_ID_AUTO_EVENT:
        RecordCommand(RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_EVENT);
        break;
    case RECORD_TIMER_ID_AUTO_DRIVE_PARK:
        RecordCommand(RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_DRIVE_PARK);
        break;
    case RECORD_TIMER_ID_RUN_UPDATE:
        RecordLog(0, "Record run. it's not dead\n");
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_RUN_UPDATE);
        break;
    // The id arrives as a number in a message, so one that matches no timer is possible; it is
    // traced and ignored.
    default:
        RecordLog(-1, "Record ipc TIMER event : Not used TIMER event - %ld\n", id);
        break;
    }
}

// ---- receive thread ----

// A recorder record from the payload into staging (its size is checked).
static void RecordStageRecord(const IPC_MESSAGE* message, int setVersion)
{
    // The whole record is replaced under the lock, so RecordStagingCopy gives the command thread
    // either the old record or the new one, never a mix.
    RecordStagingLock();
    KDCAPTURE_INFO* stage = RecordStagingRecord();
    // A full record is copied whatever message->size says. That is correct only after the size
    // check at the top of RecordIPCMessageProcess, so this must not be called ahead of it.
    memcpy(stage, message->data, sizeof(*stage));
    // With setVersion the sender's version text is overwritten by the recorder's own. The start
    // commands ask for this, while the two restarts and the live start without encoding keep the
    // text as it came.
    if (setVersion)
        snprintf(stage->version, sizeof(stage->version), "%d.%d%d", RECORD_VERSION_MAJOR, RECORD_VERSION_MINOR,
                 RECORD_VERSION_PATCH);
    RecordStagingUnlock();
}

// The payload viewed as a recorder record; the bytes behind `size` are zero.
static const KDCAPTURE_INFO* RecordPayloadInfo(const IPC_MESSAGE* message)
{
    // The build stops if the record ever outgrows a payload. The view points into the message and
    // copies nothing, so it is valid only as long as the message is.
    static_assert(sizeof(KDCAPTURE_INFO) <= IPC_MESSAGE_DATA_MAX, "a record fits a payload");
    return reinterpret_cast<const KDCAPTURE_INFO*>(message->data);
}

// Relayed ids without a trace line.
#define RECORD_NO_TRACE (-2)

static void RecordRelay(const IPC_MESSAGE* message, int level, int command)
{
    // The marker has to be tested here: RecordLog drops only levels above its limit, so -2 passed
    // on to it would not be dropped for being high.
    if (level != RECORD_NO_TRACE) RecordLog(level, "ipc msg : %s\n", IpcMsgName(message->id));
    RecordCommand(command);
}

// Turns one message from the IPC queue into its effect. Most ids become a command for the command
// thread; user data, the off reason, the ISP reload and timer ticks are dealt with on the calling
// thread. Both exits return 1, so the result does not tell a refused message from a handled one.
int RecordIPCMessageProcess(const IPC_MESSAGE* message)
{
    char refusal[IPC_RECORD_REFUSAL_MAX];
    // The size is checked before any case reads the payload, which is what lets the cases below
    // use its fields without tests of their own. A refused message is traced and changes nothing.
    if (IpcRecordSizeRefused(message, refusal, sizeof(refusal))) {
        RecordLog(-1, "Record ipc msg : %s\n", refusal);
        return 1;
    }
    const KDCAPTURE_INFO* payload = RecordPayloadInfo(message);
    switch (message->id) {
    case IPC_MSG_ID_KDCAPTURE_ENCODING_START:
        // Staging comes before the relay. The command thread may run as soon as the command is
        // posted, and in the other order it could start with the previous settings.
        RecordStageRecord(message, 1);
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_START);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_STOP:
        RecordRelay(message, 1, RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_SLEEP_STOP:
        RecordRelay(message, 1, RECORD_MSG_ID_KDCAPTURE_ENCODING_SLEEP_STOP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START:
        RecordStageRecord(message, 1);
        RecordRelay(message, 1, RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_START:
        RecordStageRecord(message, 1);
        RecordRelay(message, 1, RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_START);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_POWEROFF_STOP:
        RecordRelay(message, RECORD_NO_TRACE, RECORD_MSG_ID_KDCAPTURE_ENCODING_POWEROFF_STOP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_RESTART:
        RecordRelay(message, 1, RECORD_MSG_ID_KDCAPTURE_ENCODING_RESTART);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_START:
        RecordStageRecord(message, 1);
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_START);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_STOP:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_STOP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_TO_DRIVE:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_TO_DRIVE);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_TO_PARK:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_TO_PARK);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_SAVE_START:
        RecordLog(2, "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_TO_PARK_SAVE_START\n");
        RecordCommand(RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_SAVE_START);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RESTART:
        // A restart also replaces the staged record, but with 0 for setVersion, so the version
        // text stays as the sender wrote it.
        RecordStageRecord(message, 0);
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RESTART);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_RESTART:
        RecordStageRecord(message, 0);
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_RESTART);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_CLOCK_UP:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_CLOCK_UP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_CLOCK_DOWN:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_CLOCK_DOWN);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP);
        break;
    // Six ids share one calculation: 4020 is two above the first, so it becomes 218 + 2 = 220.
    // Both lists have to stay in the same order without gaps, or the wrong command would be
    // posted.
    case IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RECORD_TO_READY:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_READY_TO_RECORD:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_MOTION_RECORD_TO_READY:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_MOTION_READY_TO_RECORD:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_RECORD_TO_READY:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_READY_TO_RECORD:
        // 4018..4023 become 218..223 in the same order.
        RecordRelay(message, 2,
                    RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RECORD_TO_READY +
                        (message->id - IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RECORD_TO_READY));
        break;
    case IPC_MSG_ID_KDCAPTURE_NO_ENCODING_LIVE_START:
        RecordStageRecord(message, 0);
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_NO_ENCODING_LIVE_START);
        break;
    case IPC_MSG_ID_KDCAPTURE_NO_ENCODING_LIVE_STOP:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_NO_ENCODING_LIVE_STOP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_GSENSOR);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_MANUAL:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_MANUAL);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_MOTION:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_MOTION);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_SNAPSHOT:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_SNAPSHOT);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_EVENT_STOP:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_EVENT_STOP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI: {
        // Read as unsigned bytes, since plain char may be signed and would turn a value of 200
        // into -56.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(message->data);
        RecordLog(2,
                  "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI. kind:%d, strength:%d, conf:%d, "
                  "strength_value:%d\n",
                  bytes[0], bytes[1], bytes[2], bytes[3]);
        // Only the first two bytes, kind and strength, go on with the command. The other two
        // appear in the trace and nowhere else.
        Record2ParamCommand(RECORD_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI, bytes[0], bytes[1]);
        break;
    }
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_POSITION_CHANGE: {
        // Both ids update the same staged fields; the flag only chooses which command is posted
        // after the lock is released.
        int typeChange = message->id == IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE;
        RecordStagingLock();
        KDCAPTURE_INFO* stage = RecordStagingRecord();
        // Only the picture-in-picture fields are taken from the payload. Copying the whole record
        // would overwrite staged settings that this message is not meant to change.
        stage->pip.pipType = payload->pip.pipType;
        stage->pip.pipPosition = payload->pip.pipPosition;
        stage->pip.front = payload->pip.front;
        for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) stage->pip.rear[k] = payload->pip.rear[k];
        RecordStagingUnlock();
        RecordLog(2, "ipc msg : %s(pipType:%d,pipPosition:%d)\n", IpcMsgName(message->id), payload->pip.pipType,
                  payload->pip.pipPosition);
        RecordCommand(typeChange ? RECORD_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE
                                 : RECORD_MSG_ID_KDCAPTURE_ENCODING_PIP_POSITION_CHANGE);
        break;
    }
    case IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START:
        RecordRelay(message, 2, RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET:
        RecordStagingLock();
        // Replaces the audio part alone, leaving the rest of the staged record as the last full
        // record or partial update left it.
        RecordStagingRecord()->audioEncoder = payload->audioEncoder;
        RecordStagingUnlock();
        RecordLog(2, "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET(volume:%d,mute:%d)\n",
                  payload->audioEncoder.micVolume, payload->audioEncoder.micMute);
        RecordCommand(RECORD_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PREVIEW_ON:
        RecordRelay(message, RECORD_NO_TRACE, RECORD_MSG_ID_KDCAPTURE_ENCODING_PREVIEW_ON);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_PREVIEW_OFF:
        RecordRelay(message, RECORD_NO_TRACE, RECORD_MSG_ID_KDCAPTURE_ENCODING_PREVIEW_OFF);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE:
        RecordLog(4, "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE(%d)\n", message->size);
        // User data skips the command queue and goes to the encoder straight from this thread.
        // While it is disabled the payload is dropped and the stored block stays unchanged.
        if (RecordUserDataEnabled()) {
            // The size is brought into the range from 0 to the block size. The encoder is then
            // handed the complete block from a private copy, not just the bytes that arrived.
            int size = message->size < RECORD_USER_DATA_SIZE ? message->size : RECORD_USER_DATA_SIZE;
            if (size < 0) size = 0;
            // Written under its lock: the overlay reads it on the framework's threads.
            unsigned char userData[RECORD_USER_DATA_SIZE];
            RecordUserDataSet(message->data, size);
            RecordUserDataCopy(userData);
            RECORD_VVR_PutUserData(userData, RECORD_USER_DATA_SIZE);
        } else {
            RecordLog(4, "User Data received. but it's disable.\n");
        }
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_OFFREASON_UPDATE:
        RecordLog(2, "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_OFFREASON_UPDATE(reason:%d)\n", payload->offReason);
        // The reason takes effect in the working record at once, without a command. It is written
        // to the staged record as well, so a later copy from staging carries the same reason and
        // not an older one.
        RecordSetOffReason(payload->offReason);
        RecordStagingLock();
        RecordStagingRecord()->offReason = payload->offReason;
        RecordStagingUnlock();
        break;
    // The same calculation as for the ready and record ids: 4047 is two above the first and
    // becomes 246 + 2 = 248. The order of both lists matters here too.
    case IPC_MSG_ID_KDCAPTURE_ENCODING_LDWS_SCALE:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_SCALE:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_LDWS_START:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_LDWS_STOP:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_START:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_STOP:
    case IPC_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP:
        // 4045..4051 become 246..252 in the same order.
        RecordRelay(message, 2,
                    RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_SCALE +
                        (message->id - IPC_MSG_ID_KDCAPTURE_ENCODING_LDWS_SCALE));
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_ISP_UPDATED:
        RecordLog(2, "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_ISP_UPDATED\n");
        // Called directly on this thread; no command is posted for it.
        Record_isp_tuning_ver_reload(0);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE: {
        REMOVE_FILE_INFO remove;
        // A message may be shorter than the structure. Zeroing first means the fields it does not
        // reach are zero and not leftovers from the stack.
        memset(&remove, 0, sizeof(remove));
        int size = message->size < static_cast<int>(sizeof(remove)) ? message->size : static_cast<int>(sizeof(remove));
        // The test keeps a negative size away from memcpy, which would take it as a huge unsigned
        // count.
        if (size > 0) memcpy(&remove, message->data, size);
        remove.path[sizeof(remove.path) - 1] = '\0';
        RecordLog(0, "Record ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE:%s\n", remove.path);
        RecordFileRemoveCommand(RECORD_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, &remove);
        break;
    }
    case IPC_MSG_ID_KDCAPTURE_TIMER: {
        int32_t id;
        // Reads the four bytes that RecordTimerCallback sent as an int. memcpy is used because the
        // payload is a byte buffer with no promise of alignment for an integer.
        memcpy(&id, message->data, sizeof(id));
        RecordLog(4, "ipc msg : IPC_MSG_ID_KDCAPTURE_TIMER\n");
        RecordTimerEvent(id);
        break;
    }
    case IPC_MSG_ID_KDCAPTURE_TEST_REC_CHANGE:
        RecordAutoRecChangeStart(message->data, message->size);
        break;
    case IPC_MSG_ID_KDCAPTURE_ENTER_SLEEP:
        RecordLog(0, "Record ipc msg : IPC_MSG_ID_KDCAPTURE_ENTER_SLEEP\n");
        RecordCommand(RECORD_MSG_ID_KDCAPTURE_ENTER_SLEEP);
        break;
    case IPC_MSG_ID_KDCAPTURE_EXIT_SLEEP:
        RecordLog(0, "Record ipc msg : IPC_MSG_ID_KDCAPTURE_EXIT_SLEEP\n");
        RecordCommand(RECORD_MSG_ID_KDCAPTURE_EXIT_SLEEP);
        break;
    default:
        // -1 among them: the end of the threads is the process's own affair,
        // never a record a peer can send.
        RecordLog(-1, "Record ipc msg : Unknown msg : %ld\n", static_cast<long>(message->id));
        break;
    }
    return 1;
}

// Receives and handles one message at a time, so messages take effect in the order they were
// received. ipcRun is looked at between messages, and RecordDestroy clears it and then joins this
// thread.
void* IPCRecordInterfaceThread(void* arg)
{
    RecordLog(0, "run IPC Record Thread\n");
    while (recordContext.ipcRun) {
        IPC_MESSAGE message;
        if (IPCMessageReceiveBlocked(&message, IPC_MSG_TYPE_KDCAPTURE) < 1) {
            // The pause keeps the loop from spinning when receiving fails at once. The continue
            // leads back to the test of ipcRun, so a stop request is seen here as well.
            usleep(10000);
            continue;
        }
        RecordIPCMessageProcess(&message);
    }
    RecordLog(0, "stop IPC Record Thread\n");
    return nullptr;
}

// Throws away the messages waiting for the recorder, tracing each one, until a receive brings
// nothing more. Commands among them are lost, so it belongs only where old commands must not be
// carried out.
void RecordClearIPCMsg()
{
    IPC_MESSAGE message;
    while (IPCMessageReceive(&message, IPC_MSG_TYPE_KDCAPTURE, 1) > 0)
        RecordLog(-1, "[IPC MSG Clear] type:%d, id:%d, size:%d\n", message.type, message.id, message.size);
}
