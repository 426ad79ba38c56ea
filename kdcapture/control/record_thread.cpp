// The command thread: carries out the internal commands one at a time, with
// the start, stop, restart, live-view and drive/park sequences and their
// replies to kdmain. Events and the framework's reports are record_event.cpp.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "clock_service.h"
#include "ipc_catalogue.h"
#include "platform_util.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "timer_service.h"

// Least age in whole seconds a recording must reach before RecordStop ends it, when it is called
// with wait 0 as the restart commands do.
#define RECORD_STABLE_SECONDS 5
// Preset for the file count when RecordEncoderInit finds the encoder already up. RECORD_VVR_SDInit
// then gets the address of that count, so this number is passed on unless the call writes another.
#define RECORD_FILE_COUNT_REUSED 8888
// With this returnMute value a start is answered with the "error restarted" reply instead of the
// usual "started" one.
#define RECORD_RETURN_MUTE_RESTART 16

// The cases come from record_msg.def: each RECORD_MSG entry there turns into one case that returns
// the entry's own name as text. Two entries with the same number would not compile, as a switch
// cannot hold a case twice. An id outside the list gives null, so a caller that prints the result
// with %s must pass a listed id.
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

// Packs the microphone settings into one number: the volume in the low eight bits, the mute flag
// from bit 8 up. Volume 5 with mute 1 gives 5 | 256 = 261. The volume has to stay below 256, or it
// would run into the mute bit.
static int RecordVolumeWord(const KDCAPTURE_INFO* info)
{
    return info->audioEncoder.micVolume | (info->audioEncoder.micMute << 8);
}

// Copies one block of bytes that starts at rearTotal, not field by field. The members of
// KDCAPTURE_INFO from rearTotal on must therefore keep the order, types and padding of
// RECORD_REAR_STATUS; moving or inserting a field there changes what the framework is told about
// the rear cameras.
static void RecordRearBlock(const KDCAPTURE_INFO* info, RECORD_REAR_STATUS* rear)
{
    memcpy(rear, &info->rearTotal, sizeof(*rear));
}

static void RecordTraceRear(const KDCAPTURE_INFO* info)
{
    // Runs over the full table rather than up to rearTotal, so unused slots show up in the log
    // too.
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++)
        RecordLog(0, "rearConnect[%d]:%d,rearIndex[%d]:%d,rearResolution[%d]:%d\n", k, info->rearConnect[k], k,
                  info->rearIndex[k], k, info->rearResolution[k]);
}

// The staging record replaces the working one; what only the recorder knows
// (its recording, event and snapshot state) stays its own.
static void RecordTakeStaging(const KDCAPTURE_INFO* stage)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    // One lock spans the saving, the copy and the putting back. In between, the working record
    // holds the staging record's status values, which a thread that takes the lock must not see.
    RecordLock();
    int32_t recordStatus = info->recordStatus;
    uint32_t eventStatus = info->eventStatus;
    uint32_t snapshotStatus = info->snapshotStatus;
    uint8_t userDataEnable = info->userDataEnable;
    memcpy(info, stage, sizeof(*info));
    info->recordStatus = recordStatus;
    info->eventStatus = eventStatus;
    info->snapshotStatus = snapshotStatus;
    info->userDataEnable = userDataEnable;
    RecordUnlock();
}

// ---- recording operations of the start sequence ----

int RecordEncoderInit(KDCAPTURE_INFO* info, int* fileCount)
{
    // The result is that of RECORD_VVR_SDInit: 0 when the card is ready, a positive number for the
    // card that needs formatting, a negative one for no disk. The callers test only for a positive
    // result.
    RecordLog(0, "Init Start(%d). ch:%d, record:%d, temp:%d\n", recordContext.encoderInit, info->rearTotal + 1,
              info->recordMode, info->tempOn);
    // Bounded by the table size as well, so a rearTotal larger than the table does not read past
    // its end.
    for (int k = 0; k < info->rearTotal && k < KDCAPTURE_REAR_MAX; k++)
        RecordLog(0, "Init Start. rearIndex[%d]:%d,rearResolution[%d]:%d\n", k, info->rearIndex[k], k,
                  info->rearResolution[k]);
    RECORD_VVR_TextOverlay_TempOn(info->tempOn);
    RECORD_REAR_STATUS rear;
    RecordRearBlock(info, &rear);
    int count = 0;
    // The full framework init runs until one card init has succeeded. From then on a start only
    // reconfigures the channels for the present rear cameras.
    if (!recordContext.encoderInit) {
        RECORD_VVR_Init(&rear);
    } else {
        RECORD_VVR_ChReconfig(&rear);
        RECORD_VVR_SetDisplay(0);
        count = RECORD_FILE_COUNT_REUSED;
        RecordLog(-1, "Record already initialized. Init skip.\n");
    }
    // Drive mode (recordMode 0) is passed as 1 and parking as 4, the same numbers RecordStart
    // gives to RECORD_VVR_Start.
    int result = RECORD_VVR_SDInit(info->recordMode == 0 ? 1 : 4, info->rtcTm, &count);
    if (result > 0) {
        RecordLog(-1, "Init Error. Need Format(%d)\n", result);
    } else if (result < 0) {
        RecordLog(-1, "Init Error. No disk(%d)\n", result);
    } else {
        RecordLog(0, "Init End(fileCount:%d)\n", count);
        // Set on success alone: after a card error the next call goes through RECORD_VVR_Init
        // again.
        recordContext.encoderInit = 1;
    }
    // The count is kept and handed out after a failure too, so a caller has to look at the result
    // first. A null fileCount is allowed.
    recordContext.fileCount = count;
    if (fileCount != nullptr) *fileCount = count;
    return result;
}

// True when either side uses motion: a front sensitivity other than 0, or the rear switch.
// RecordStart and RecordLiveOn set the motion thresholds only in that case.
static int RecordMotionConfigured(const KDCAPTURE_INFO* info)
{
    return info->motion.frontMotionSense != 0 || info->motion.rearMotionEnable != 0;
}

// Logs a pair of thresholds per channel; channel 0 is the front, channels 1 and 2 are the first
// two rear entries.
static void RecordTraceThresholds(const char* mode, const KDCAPTURE_INFO* info)
{
    const KDCAPTURE_MOTION* m = &info->motion;
    RecordLog(0, "Start - %s. Motion Thresold Ch0:%d/%d, Ch1:%d/%d, Ch2:%d/%d\n", mode, m->frontMotionParam[0],
              m->frontMotionParam[1], m->rearMotionParam[0][0], m->rearMotionParam[0][1], m->rearMotionParam[1][0],
              m->rearMotionParam[1][1]);
}

// Starts the framework for drive (mode 0) or parking (mode 1) and returns 1 once it records, 0
// when the framework refuses or the mode is unknown. The callers send their "started" or
// "restarted" reply only on 1. The parameter audioEncoder is the packed number from
// RecordVolumeWord. Nothing running is stopped here; that is the caller's task beforehand.
int RecordStart(int mode, const KDCAPTURE_TIMELAPSE* timelapse, int audioEncoder)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    struct timeval begin;
    Clock_GetTimeVal(&begin);
    // Switched on ahead of the framework start, so each exit that returns 0 has to switch it off
    // again.
    RecordUserDataEnable(1);
    int drive[KDCAPTURE_CHANNEL_MAX], park[KDCAPTURE_CHANNEL_MAX];
    // Both bitrate sets go to the framework whichever mode starts, so RecordCommandModeChange can
    // later switch between them with a single number.
    RecordTotalChGetBitrate(drive, park);
    recordContext.motionTime = 0;
    int motion = RecordMotionConfigured(info);
    int result;
    if (mode == 0) {
        RecordLog(0, "Start - Drive\n");
        // The first argument picks the kind of recording: 1 for drive, 4 for parking below, 64 for
        // the live view in RecordLiveOn.
        result = RECORD_VVR_Start(1, *timelapse, info->motion.frontMotionSense, info->motion.rearMotionSense,
                                  info->adas, drive, park, info->memoryManage, audioEncoder);
        if (result == 0) {
            if (motion) {
                RecordTraceThresholds("Drive", info);
                RECORD_VVR_Set_MD_Param(info->motion);
            } else {
                RecordLog(0, "Start - Drive. Motion start skip. Motion is disable.\n");
            }
            // In drive mode detection is stopped even when motion is configured; the thresholds
            // set above do not start it.
            RECORD_VVR_MD_Stop();
        }
    } else if (mode == 1) {
        // A timelapsePark of 0 means parking that records on motion; other values mean time-lapse
        // parking.
        int motionParking = timelapse->timelapsePark == 0;
        RecordLog(0, "Start - Park(%s)\n", motionParking ? "MOTION" : "TIMELAPSE");
        result = RECORD_VVR_Start(4, *timelapse, info->motion.frontMotionSense, info->motion.rearMotionSense,
                                  info->adas, drive, park, info->memoryManage, audioEncoder);
        if (result == 0) {
            if (motion) {
                RecordTraceThresholds("Park", info);
                RECORD_VVR_Set_MD_Param(info->motion);
                // Time-lapse parking gets the thresholds but no start of the detection.
                if (motionParking) RECORD_VVR_MD_Start();
            } else {
                RecordLog(0, "Start - Park. Motion start skip. Motion is disable.\n");
                if (motionParking) RECORD_VVR_MD_Stop();
            }
        }
    } else {
        RecordLog(-1, "Start Error(Record Type Error). Type:%d, timelapseDrive:%d, timelapsePark:%d\n", mode,
                  timelapse->timelapseDrive, timelapse->timelapsePark);
        // Undoes the switch-on from the top; recordStatus has not been touched yet.
        RecordUserDataEnable(0);
        return 0;
    }
    if (result != 0) {
        // The framework refused: the error report has gone to kdmain.
        RecordUserDataEnable(0);
        return 0;
    }
    RecordLock();
    // The status is 0 when stopped, 1 when recording and 2 in live view. It becomes 1 only after
    // the framework has accepted the start, since RecordStopRunning decides by it what has to be
    // stopped.
    info->recordStatus = 1;
    RecordUnlock();
    struct timeval now;
    Clock_GetTimeVal(&now);
    // RecordStop measures the age of the recording from this moment.
    recordContext.startTime = now;
    // The microsecond part may be negative and then takes away from the seconds. From 10.900000 to
    // 12.100000 this is 2000 - 800 = 1200 ms, logged as 1.200.
    int64_t took = (static_cast<int64_t>(now.tv_sec) - begin.tv_sec) * 1000 + (now.tv_usec - begin.tv_usec) / 1000;
    RecordLog(0, "Start End(%d.%03dsec)\n", static_cast<int>(took / 1000), static_cast<int>(took % 1000));
    int64_t boot = Clock_GetSystemElapseMSEC();
    RecordLog(-1, "[Elapse Record Start End] time: %d.%03dsec\n", static_cast<int>(boot / 1000),
              static_cast<int>(boot % 1000));
    return 1;
}

// Ends a recording and returns once the framework has stopped and the data is synced. Contrary to
// what the name suggests, wait 0 is the case that waits until the recording is old enough; other
// values stop at once, and 1 and 2 act alike. The parameters mode and timelapse only feed the log.
void RecordStop(int wait, int mode, const KDCAPTURE_TIMELAPSE* timelapse)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    struct timeval begin;
    Clock_GetTimeVal(&begin);
    if (wait == 0) {
        const struct timeval& start = recordContext.startTime;
        long seconds = begin.tv_sec - start.tv_sec;
        long micro = begin.tv_usec - start.tv_usec;
        // Borrows a second when the microseconds come out negative. A start at 10.900000 and a
        // stop at 12.100000 give 2 s and -800000, which becomes 1 s and 200000.
        if (micro < 0) {
            seconds--;
            micro += 1000000;
        }
        int64_t boot = Clock_GetSystemElapseMSEC();
        RecordLog(0, "Stop Start(%d.%03dsec. Rec Time:%ld.%03ldsec). Type:%d, Timelapse:%d,%d\n",
                  static_cast<int>(boot / 1000), static_cast<int>(boot % 1000), seconds, micro / 1000, mode,
                  timelapse->timelapseDrive, timelapse->timelapsePark);
        // Only whole seconds count: an age of 1.200 s gives a sleep of 5 - 1 = 4 s. A negative
        // age, as after a clock set back, is taken as 0, so the sleep is at most five seconds. It
        // holds up the command thread, and later commands wait with it.
        if (seconds < RECORD_STABLE_SECONDS) {
            long rest = RECORD_STABLE_SECONDS - (seconds < 0 ? 0 : seconds);
            RecordLog(-1, "Recording is not stable yet. Need more time. wait %ld secs...\n", rest);
            sleep(static_cast<unsigned>(rest));
        }
    } else {
        RecordLog(0, "Stop Start. Type:%d, Timelapse:%d,%d\n", mode, timelapse->timelapseDrive,
                  timelapse->timelapsePark);
    }
    // The user data and its timer end before the framework does, so the timer does not go on for a
    // recording that is being closed.
    RecordUserDataEnable(0);
    KillTimer(RECORD_TIMER_ID_USERDATA);
    // The finished-file reports come in during the stop; the lock is free for them.
    RECORD_VVR_Stop();
    // Writes what the system still buffers to the card before the status, and after it the reply
    // to kdmain, says the recording has stopped.
    sync();
    RecordLog(0, "Stop End\n");
    RecordLock();
    info->recordStatus = 0;
    // A running event ends with its recording. Left set, it would survive into the next start,
    // because RecordTakeStaging keeps the event status.
    info->eventStatus = 0;
    RecordUnlock();
    struct timeval end;
    Clock_GetTimeVal(&end);
    long took = (end.tv_sec - begin.tv_sec) * 1000 + (end.tv_usec - begin.tv_usec) / 1000;
    RecordLog(3, "RecordStop time:%ld.%03ldsec(start:%ld.%03ldsec, end:%ld.%03ldsec)\n", took / 1000, took % 1000,
              static_cast<long>(begin.tv_sec), static_cast<long>(begin.tv_usec / 1000),
              static_cast<long>(end.tv_sec), static_cast<long>(end.tv_usec / 1000));
}

// Starts the framework for viewing with type 64, no time-lapse and 0 in place of the
// driver-assistance settings. The last argument 100, read like the number from RecordVolumeWord,
// is volume 100 without mute. When the framework refuses, the user data is switched off again and
// recordStatus stays as it was.
void RecordLiveOn()
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordUserDataEnable(1);
    KDCAPTURE_TIMELAPSE none;
    memset(&none, 0, sizeof(none));
    int drive[KDCAPTURE_CHANNEL_MAX], park[KDCAPTURE_CHANNEL_MAX];
    RecordTotalChGetBitrate(drive, park);
    int result = RECORD_VVR_Start(64, none, info->motion.frontMotionSense, info->motion.rearMotionSense, 0, drive,
                                  park, info->memoryManage, 100);
    if (result != 0) {
        RecordUserDataEnable(0);
        return;
    }
    if (RecordMotionConfigured(info)) {
        RecordTraceThresholds("Park", info);
        RECORD_VVR_Set_MD_Param(info->motion);
    }
    RecordLock();
    info->recordStatus = 2;
    RecordUnlock();
}

// The counterpart of RecordLiveOn, used when recordStatus is 2. Unlike RecordStop it has no
// minimum age to wait for and does no sync.
void RecordLiveOff()
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordLog(0, "LiveOff\n");
    RecordUserDataEnable(0);
    KillTimer(RECORD_TIMER_ID_USERDATA);
    RECORD_VVR_Stop();
    RecordLock();
    info->recordStatus = 0;
    RecordUnlock();
}

// A running recording or live view ends before anything is started again,
// so the framework is never started twice. kdmain switches drive and park
// with start commands alone, so this stop is not reported.
static void RecordStopRunning()
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    // Has to run before RecordTakeStaging, while the working record still describes what is
    // running. The 1 passed to RecordStop skips the wait for the minimum age.
    if (info->recordStatus == 1) {
        RecordLog(0, "Start - the running recording is stopped first\n");
        RecordStop(1, static_cast<int>(info->recordMode), &info->timelapse);
    } else if (info->recordStatus == 2) {
        RecordLog(0, "Start - the live view is stopped first\n");
        RecordLiveOff();
    }
}

// ---- command handlers ----

static void RecordTraceRecord(int id, const KDCAPTURE_INFO* info, int withReturnMute)
{
    // Only the start commands pass 1 here, as their choice of reply depends on returnMute.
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
    // The whole sequence works from this one copy, so a change made to the staging record
    // meanwhile does not mix into a start already under way.
    RecordStagingCopy(&stage);
    RecordTraceRecord(id, &stage, 1);
    RecordStopRunning();
    RecordTakeStaging(&stage);
    KDCAPTURE_INFO* info = GetRecordInfo();
    // Read after the staging record has been taken over, so it is the value that came with this
    // start command.
    int returnMute = info->returnMute;
    RecordTraceRear(info);
    // The full dump is written at log level 3 and above.
    if (recordContext.logLevel >= 3) RecordDumpInfo();

    int fileCount = 0;
    int result = RecordEncoderInit(info, &fileCount);
    // Only a card that needs formatting ends the start here; with no disk the sequence goes on to
    // RecordStart.
    if (result > 0) {
        RecordStop(1, static_cast<int>(info->recordMode), &info->timelapse);
        RecordLog(-1, "Record Start Encoder Error. SD%d need format.\n", result);
        // Card 1 gives the SD1 message itself, card 2 the id right after it. The ids for the cards
        // must therefore stay consecutive and in card order.
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_SD1_NEED_FORMAT + result - 1);
        return;
    }
    // kdmain gets the file count before the "started" reply, and also when the start that follows
    // fails.
    RecordAppIPCParamCommand(IPC_MSG_ID_KDMAIN_ENCODING_FILECOUNT, fileCount);
    if (!RecordStart(static_cast<int>(info->recordMode), &info->timelapse, RecordVolumeWord(info))) return;

    int reply = id == RECORD_MSG_ID_KDCAPTURE_ENCODING_START        ? IPC_MSG_ID_KDMAIN_ENCODING_STARTED
                : id == RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START ? IPC_MSG_ID_KDMAIN_ENCODING_DRIVE_STARTED
                                                                     : IPC_MSG_ID_KDMAIN_ENCODING_PARK_STARTED;
    // Cleared in the working record once answered, so the mark for a restart after an error does
    // not stay there.
    if (returnMute == RECORD_RETURN_MUTE_RESTART) {
        info->returnMute = 0;
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_ERROR_RESTARTED);
    } else {
        info->returnMute = static_cast<uint8_t>(returnMute);
        RecordAppIPCCommand(reply);
    }
}

// 202, 203: stop without waiting (203 is the sleep stop and not traced).
static void RecordCommandStop(int id)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    int sleepStop = id == RECORD_MSG_ID_KDCAPTURE_ENCODING_SLEEP_STOP;
    if (!sleepStop)
        RecordLog(1, "record msg : %s(recordMode:%d,timelapseDrive:%d,timelapsePark:%d)\n", RecordMsgName(id),
                  info->recordMode, info->timelapse.timelapseDrive, info->timelapse.timelapsePark);
    // A stop while nothing runs takes the RecordStop path too, and kdmain gets its "stopped" reply
    // in each case.
    if (info->recordStatus == 2)
        RecordLiveOff();
    else
        RecordStop(sleepStop ? 2 : 1, static_cast<int>(info->recordMode), &info->timelapse);
    RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_STOPPED);
}

// 206: the fast stop before power-off; the main thread then reports the
// stop to kdmain and waits to be ended, and this thread ends.
static void RecordCommandPowerOffStop(int id)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordTraceName(id);
    // Takes the place of RecordStop: no minimum age and no log of the recording time, but still a
    // sync before the status is cleared.
    RECORD_VVR_FastStop(1);
    sync();
    RecordLog(0, "RecordPowerOffStop End\n");
    RecordUserDataEnable(0);
    RecordLock();
    info->recordStatus = 0;
    info->eventStatus = 0;
    RecordUnlock();
    KillTimer(RECORD_TIMER_ID_USERDATA);
    // The second argument is the message the main thread is to pass on, which is why no reply is
    // sent to kdmain from here.
    RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_KDMAIN_ENCODING_STOPPED);
    // RecordThread checks this after the present command has returned, so it takes no further
    // command, even one already queued.
    recordContext.threadRun = 0;
}

// 207, 213, 214: stop, then start again (213 and 214 with the staging record).
static void RecordCommandRestart(int id)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    if (id == RECORD_MSG_ID_KDCAPTURE_ENCODING_RESTART) {
        RecordTraceRecord(id, info, 0);
        // Restarts with the working record as it is; the staging record is not looked at. The 0
        // makes RecordStop wait for the minimum age.
        RecordStop(0, static_cast<int>(info->recordMode), &info->timelapse);
        if (RecordStart(static_cast<int>(info->recordMode), &info->timelapse, RecordVolumeWord(info)))
            RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_RESTARTED);
        return;
    }
    KDCAPTURE_INFO stage;
    RecordStagingCopy(&stage);
    RecordTraceRecord(id, &stage, 0);
    // Stops with the old mode and time-lapse values, so the staging record may replace them only
    // after this call.
    RecordStop(0, static_cast<int>(info->recordMode), &info->timelapse);
    sleep(1);
    RecordTakeStaging(&stage);
    RecordTraceRear(info);
    RECORD_REAR_STATUS rear;
    RecordRearBlock(info, &rear);
    // Sets up the channels directly, without RecordEncoderInit. A drive or park restart thus does
    // no card init and reports no file count.
    RECORD_VVR_ChReconfig(&rear);
    if (RecordStart(static_cast<int>(info->recordMode), &info->timelapse, RecordVolumeWord(info)))
        RecordAppIPCCommand(id == RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RESTART
                                ? IPC_MSG_ID_KDMAIN_ENCODING_DRIVE_RESTARTED
                                : IPC_MSG_ID_KDMAIN_ENCODING_PARK_RESTARTED);
}

// 208, 209: live view on and off.
static void RecordCommandLive(int id)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    if (id == RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_STOP) {
        RecordTraceName(id);
        RecordLiveOff();
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_LIVE_STOPPED);
        return;
    }
    KDCAPTURE_INFO stage;
    RecordStagingCopy(&stage);
    RecordTraceRecord(id, &stage, 0);
    RecordStopRunning();
    // Drops the count of the recording before; RecordEncoderInit then stores the new one.
    recordContext.fileCount = 0;
    RecordTakeStaging(&stage);
    if (recordContext.logLevel >= 3) RecordDumpInfo();
    RecordTraceRear(info);
    int fileCount = 0;
    int result = RecordEncoderInit(info, &fileCount);
    // Unlike in RecordCommandStart, a card that needs formatting is only logged and the live view
    // starts nevertheless.
    if (result > 0) RecordLog(-1, "Live Start Encoder Error. SD%d need format.\n", result);
    RecordLiveOn();
    RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_LIVE_STARTED);
}

// 210, 211: drive and park switch while recording.
static void RecordCommandModeChange(int id)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordTraceRecord(id, info, 0);
    // Bytes 721 to 723 of the record, the first the lowest.
    int modeBytes = info->nightVision | (info->ispReserved << 8) | (info->frontWdr << 16);
    // Tells which kind of parking is entered or left, as the framework has a separate call for
    // motion and for time-lapse in each direction.
    int motion = info->timelapse.timelapsePark == 0;
    int toPark = id == RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_TO_PARK;
    if (toPark) {
        if (motion)
            RECORD_VVR_DriveToMotion(modeBytes);
        else
            RECORD_VVR_DriveToTimelapse(modeBytes);
        // 1 selects the parking bitrates, 0 below the drive ones; both sets were handed over at
        // the start.
        RECORD_VVR_SetBitrate(1);
    } else {
        if (motion)
            RECORD_VVR_MotionToDrive(modeBytes);
        else
            RECORD_VVR_TimelapseToDrive(modeBytes);
        RECORD_VVR_SetBitrate(0);
    }
    RecordLock();
    // The mode changes in the working record alone and without a stop. The next stop, restart or
    // event command then sees the new mode.
    info->recordMode = toPark ? 1 : 0;
    // A switch while stopped starts nothing.
    if (info->recordStatus != 0) info->recordStatus = 1;
    // Event, snapshot and motion time begin afresh in the new mode.
    info->eventStatus = 0;
    info->snapshotStatus = 0;
    recordContext.motionTime = 0;
    RecordUnlock();
    RecordAppIPCCommand(toPark ? IPC_MSG_ID_KDMAIN_ENCODING_DRIVE_TO_PARK_DONE
                               : IPC_MSG_ID_KDMAIN_ENCODING_PARK_TO_DRIVE_DONE);
}

// 235, 236: the staging record's windows replace the working ones.
static void RecordCommandPip(int id)
{
    KDCAPTURE_INFO stage;
    RecordStagingCopy(&stage);
    RecordTraceName(id);
    KDCAPTURE_INFO* info = GetRecordInfo();
    // Only the window fields are taken over; other changes waiting in the staging record do not
    // take effect with this command. The lock is released again before the display is updated.
    RecordLock();
    info->pip.pipType = stage.pip.pipType;
    info->pip.pipPosition = stage.pip.pipPosition;
    info->pip.front = stage.pip.front;
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) info->pip.rear[k] = stage.pip.rear[k];
    RecordUnlock();
    RecordSetDisplay();
}

// 243 to 245: test automation, reached only through timers 2 to 4.
static void RecordCommandTestAuto(int id)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordTraceName(id);
    if (id == RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_START_STOP) {
        RecordLog(0, "+++++++++++++++\n");
        RecordLog(0, "Auto Start/Stop\n");
        RecordLog(0, "+++++++++++++++\n");
        // The staging lock is taken first and the record lock inside it. Code that needs both must
        // keep this order, or two threads could block each other.
        RecordStagingLock();
        KDCAPTURE_INFO* stage = RecordStagingRecord();
        RecordLock();
        // The start command takes its settings from the staging record, so the working ones are
        // copied there first, with the mode set to drive.
        memcpy(stage, info, sizeof(*stage));
        RecordUnlock();
        stage->recordMode = 0;
        RecordStagingUnlock();
        // Hands over an ordinary start or stop id, so the test goes through the same handlers as a
        // normal command.
        RecordCommand(info->recordStatus == 0 ? RECORD_MSG_ID_KDCAPTURE_ENCODING_START
                                              : RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP);
    } else if (id == RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_EVENT) {
        RecordLog(0, "++++++++++++++\n");
        RecordLog(0, "Auto Event(%d)\n", recordContext.autoEventCount);
        RecordLog(0, "++++++++++++++\n");
        // Each call takes one step of a cycle of four: event 1, event 2, event 3, then a snapshot.
        // From 0 the default branch starts event 1 and sets the count to 1; after the snapshot the
        // count is 4, which leads to the default branch again.
        switch (recordContext.autoEventCount) {
        case 1:
            recordContext.autoEventCount = 2;
            RecordEventStart(2, 0);
            break;
        case 2:
            recordContext.autoEventCount = 3;
            RecordEventStart(3, 0);
            break;
        case 3:
            recordContext.autoEventCount = 4;
            RecordSnapshot();
            break;
        default:
            recordContext.autoEventCount = 1;
            RecordEventStart(1, 0);
            break;
        }
    } else {
        RecordLog(0, "+++++++++++++++\n");
        RecordLog(0, "Auto Drive/Park\n");
        RecordLog(0, "+++++++++++++++\n");
        RecordCommand(RecordIsDrive() ? RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_TO_PARK
                                      : RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_TO_DRIVE);
    }
}

// 226 to 233: events, the still capture and the next time-lapse file.
static void RecordCommandEvent(int id, int param1, int param2)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    // In time-lapse parking the G-sensor and manual events below first stop an event in the
    // framework, then start their own. The motion event does not do this.
    int timelapseParking = info->recordMode == 1 && info->timelapse.timelapsePark != 0;
    switch (id) {
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_GSENSOR:
        RecordTraceName(id);
        if (timelapseParking) RECORD_VVR_EventStop();
        RecordEventStart(1, 0);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_MANUAL:
        RecordTraceName(id);
        if (timelapseParking) RECORD_VVR_EventStop();
        RecordEventStart(3, 0);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_MOTION:
        RecordTraceName(id);
        RecordEventStart(2, 0);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_SNAPSHOT:
        RecordTraceName(id);
        RecordSnapshot();
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_MANUAL:
        RecordLog(1, "record msg : %s(eventStatus:%d)\n", RecordMsgName(id), info->eventStatus);
        // Uses the same numbers as RecordEventStart in this function: 1 for the G-sensor and 3 for
        // manual.
        RecordHighPriorityEvent(id == RECORD_MSG_ID_KDCAPTURE_ENCODING_HIGH_PRIORITY_GSENSOR ? 1 : 3);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_NEXT_FILE:
        RecordTraceName(id);
        RecordTimelapseNextFile();
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_EVENT_STOP: {
        RecordTraceName(id);
        RecordLock();
        // The status is read under the lock, but the lock is not held during the framework call.
        // With no event running the command does nothing.
        int running = info->eventStatus != 0;
        RecordUnlock();
        if (running) {
            RECORD_VVR_EventStop();
            RecordLock();
            info->eventStatus = 0;
            RecordUnlock();
        }
        break;
    }
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI:
        RecordLog(1, "record msg : %s(kind:%d, strength:%d)\n", RecordMsgName(id), param1, param2);
        // The two parameters are the kind and strength of the detection; outside parking mode they
        // are logged and dropped.
        if (info->recordMode == 1)
            RECORD_VVR_RecParkEvtTypeIsAI(param1, param2);
        else
            RecordLog(0, "ParkEvtAI skip. Recording mode is not park.(mode:%d)\n", info->recordMode);
        break;
    default: break;
    }
}

// 253: kdscreen moved a recording out of its folder.
static void RecordCommandFileRemove(SYSTEM_MESSAGE* message)
{
    RecordTraceName(message->id);
    // Data with a size below 1 is left in the message here; RecordCommandProcess frees it at its
    // end.
    if (message->data == nullptr || message->param2 < 1) return;
    REMOVE_FILE_INFO info;
    memset(&info, 0, sizeof(info));
    // param2 is the length of the data in bytes. A longer message is cut to the structure, and a
    // shorter one leaves the remaining fields zero from the memset.
    size_t size = static_cast<size_t>(message->param2) < sizeof(info) ? static_cast<size_t>(message->param2)
                                                                       : sizeof(info);
    memcpy(&info, message->data, size);
    bbMemFree(message->data);
    // Keeps the clean-up in RecordCommandProcess from freeing the same memory a second time.
    message->data = nullptr;
    // The path may fill its array to the last byte, so it is ended here before it is printed and
    // passed on.
    info.path[sizeof(info.path) - 1] = '\0';
    RecordLog(1, "FileRemove : %s\n", info.path);
    RECORD_VVR_RecRemove(&info);
}

// Sends one command to its handler by id and then frees the message's data, whatever the id was. A
// handler that frees the data itself must set the pointer to null, as RecordCommandFileRemove
// does. Handlers run to their end here, so a slow one delays the commands behind it.
void RecordCommandProcess(SYSTEM_MESSAGE* message)
{
    int id = message->id;
    KDCAPTURE_INFO* info = GetRecordInfo();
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
        RecordTraceName(id);
        // Ignored in drive mode and in motion parking.
        if (info->recordMode == 1 && info->timelapse.timelapsePark != 0) RECORD_VVR_TimelapseSaveStart();
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_CLOCK_UP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_CLOCK_DOWN:
        RecordTraceName(id);
        RECORD_VVR_ClockChange(id == RECORD_MSG_ID_KDCAPTURE_ENCODING_CLOCK_UP ? 1 : 0);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP:
        RecordTraceName(id);
        RecordLog(1, "RecordSetParkTimelapseLoopRecord : %s\n", "DISABLE");
        RECORD_VVR_SetParkTimelapseLoopRecord(0);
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
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI:
        RecordCommandEvent(id, message->param1, message->param2);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_PIP_POSITION_CHANGE:
        RecordCommandPip(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START:
        RecordTraceName(id);
        RecordLiveDisplayStop(id == RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP ? 1 : 0);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET: {
        RecordTraceName(id);
        KDCAPTURE_INFO stage;
        RecordStagingCopy(&stage);
        // Takes just the audio settings from the staging record and applies them as the packed
        // volume number, with no restart of the recording.
        info->audioEncoder = stage.audioEncoder;
        RecordSetAudioEncoder(RecordVolumeWord(info));
        break;
    }
    case RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_START_STOP:
    case RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_EVENT:
    case RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_DRIVE_PARK:
        RecordCommandTestAuto(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_SCALE:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_SCALE:
        RecordTraceName(id);
        // The id is passed along because one function serves both scale commands; the start and
        // stop commands below work the same way.
        RecordSetAdasScale(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_STOP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_START:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_STOP:
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP:
        RecordTraceName(id);
        RecordSetAdasStartStop(id);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE:
        RecordCommandFileRemove(message);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENTER_SLEEP:
    case RECORD_MSG_ID_KDCAPTURE_EXIT_SLEEP:
        RecordLog(-1, "record msg : %s\n", RecordMsgName(id));
        break;
    // An unknown id is logged, and its data is still freed below.
    default:
        RecordLog(-1, "Ui msg : Unknown msg : %ld\n", static_cast<long>(id));
        break;
    }
    if (message->data != nullptr) {
        bbMemFree(message->data);
        message->data = nullptr;
    }
}

// Waits for messages of the recorder's type and carries them out one after another. The loop
// condition is tested between messages, so clearing threadRun from outside takes effect once the
// blocking receive has returned.
void* RecordThread(void* arg)
{
    while (recordContext.threadRun) {
        SYSTEM_MESSAGE message;
        // Zeroed for each round, so the data pointer is null unless the receive fills it in, and
        // the previous message's values do not carry over.
        memset(&message, 0, sizeof(message));
        if (SystemMessageReceiveBlocked(&message, RECORD_MSG_TYPE_RECORD) < 1) {
            // The pause of 10 ms keeps the loop from using up the processor when the receive keeps
            // failing at once.
            usleep(10000);
            continue;
        }
        RecordCommandProcess(&message);
    }
    return nullptr;
}
