// Start-up and shutdown of the recorder: the trace, the working record and
// its defaults, the threads, the control loop and the clean-up.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock_service.h"
#include "debug_print.h"
#include "ipc_catalogue.h"
#include "klv_util.h"
#include "platform_util.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "timer_service.h"

// State shared by the whole process. The run flags end the loops, while the started flags tell
// RecordDestroy which threads exist and still have to be joined.
RECORD_CONTEXT recordContext;

// The working record (written by the command thread), the staging copy the
// IPC thread fills, and the user data handed to the media framework.
static KDCAPTURE_INFO kdCaptureInfo;
static KDCAPTURE_INFO kdCaptureStage;
static unsigned char recordUserData[RECORD_USER_DATA_SIZE];
static pthread_mutex_t recordStageLock = PTHREAD_MUTEX_INITIALIZER;
// Recursive: a report sent under it copies the record under it again.
static pthread_mutex_t recordLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
static pthread_mutex_t recordUserDataLock = PTHREAD_MUTEX_INITIALIZER;

// Sets up what RecordLog tests on each call: the level, taken from the environment, and the
// buffer. A second call reads the level again but keeps the buffer it already has.
void RecordLogInit()
{
    recordContext.logLevel = DebugLevelFromEnv("BB_DEBUG_RECORD");
    if (recordContext.logBuffer == nullptr)
        recordContext.logBuffer = static_cast<char*>(bbMemAlloc(RECORD_LOG_BUFFER_SIZE));
}

void RecordLogDeinit()
{
    // The pointer is swapped for null before the block is freed, so a RecordLog call that starts
    // later sees no buffer and returns at its first test.
    bbMemFree(recordContext.logBuffer.exchange(nullptr));
}

// Writes one trace line to standard output. Level -1 passes whatever the limit is; any other level
// passes only up to logLevel, so with a limit of 2 a level 2 line appears and a level 4 line does
// not.
void RecordLog(int level, const char* format, ...)
{
    // The shared buffer holds no text here. Its presence is the switch that turns tracing on, so
    // nothing is traced before RecordLogInit or after RecordLogDeinit.
    if (recordContext.logBuffer == nullptr) return;
    if (level != -1 && level > recordContext.logLevel) return;
    // Every thread traces: each line is formatted on its own stack.
    char line[RECORD_LOG_BUFFER_SIZE];
    int used = snprintf(line, sizeof(line), "[RECORD] ");
    va_list args;
    va_start(args, format);
    // The prefix takes nine characters and the message gets what is left of the line. vsnprintf
    // cuts a longer message and still ends it with a zero.
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    // The finished line goes out through "%s" because it may hold percent signs, from a file name
    // for instance, which must not be read as a format again.
    printf("%s", line);
}

// Hands out the working record itself without taking the lock. A caller that needs a consistent
// view holds RecordLock around its access, as RecordAppIPCCommand does for its copy.
KDCAPTURE_INFO* GetRecordInfo()
{
    return &kdCaptureInfo;
}

unsigned char* GetRecordUserData()
{
    return recordUserData;
}

int RecordIsDrive()
{
    return kdCaptureInfo.recordMode == 0 ? 1 : 0;
}

// Status 1 and status 2 both count as recording here; RecordEncoderDeInit is where the two are
// told apart.
int RecordIsRecord()
{
    return kdCaptureInfo.recordStatus > 0 ? 1 : 0;
}

void RecordStopOverwrite()
{
    RecordLog(-1, "RecordStopOverwrite\n");
}

void RecordLock()
{
    pthread_mutex_lock(&recordLock);
}

void RecordUnlock()
{
    pthread_mutex_unlock(&recordLock);
}

// Gives the caller a private snapshot, so the lock is held for the copy only and not while the
// bytes are being used. The pointer from GetRecordUserData has no such protection.
void RecordUserDataCopy(unsigned char out[RECORD_USER_DATA_SIZE])
{
    pthread_mutex_lock(&recordUserDataLock);
    // The size comes from the constant, since an array parameter is really a pointer and
    // sizeof(out) would give the pointer's size.
    memcpy(out, recordUserData, RECORD_USER_DATA_SIZE);
    pthread_mutex_unlock(&recordUserDataLock);
}

// Null data clears the whole block. Otherwise up to RECORD_USER_DATA_SIZE bytes replace the start
// of the block: a longer input is cut, a shorter one leaves the bytes behind it as they were, and
// a size of zero or less changes nothing.
void RecordUserDataSet(const void* data, int size)
{
    pthread_mutex_lock(&recordUserDataLock);
    if (data == nullptr)
        memset(recordUserData, 0, sizeof(recordUserData));
    else if (size > 0)
        memcpy(recordUserData, data, size < RECORD_USER_DATA_SIZE ? size : RECORD_USER_DATA_SIZE);
    pthread_mutex_unlock(&recordUserDataLock);
}

// A word of the working record, read or written under the recorder lock.
template <typename Word>
static int RecordLockedGet(const Word* word)
{
    RecordLock();
    // The value is taken into a local while the lock is held, so the caller gets a copy that later
    // writes cannot alter. The template lets fields of different widths share this code.
    int value = static_cast<int>(*word);
    RecordUnlock();
    return value;
}

template <typename Word>
static void RecordLockedSet(Word* word, int value)
{
    RecordLock();
    *word = static_cast<Word>(value);
    RecordUnlock();
}

int RecordGetOffReason()
{
    return RecordLockedGet(&kdCaptureInfo.offReason);
}

void RecordSetOffReason(int reason)
{
    RecordLockedSet(&kdCaptureInfo.offReason, reason);
}

int RecordUserDataEnabled()
{
    return RecordLockedGet(&kdCaptureInfo.userDataEnable);
}

void RecordUserDataEnable(int on)
{
    RecordLockedSet(&kdCaptureInfo.userDataEnable, on);
}

int RecordGetChipID()
{
    return 2;
}

// Returns the number of rear cameras rather than a plain yes or no, so a caller must not compare
// it with 1.
int RecordIsRearCam()
{
    return kdCaptureInfo.rearTotal;
}

// Only the field changes here. The user data timer gets its period from the rate when
// RecordInitDirect starts it, so this call by itself does not alter a running timer.
void RecordUserDataRateSet(int rate)
{
    kdCaptureInfo.userDataRate = static_cast<uint32_t>(rate);
}

// All rear cameras share one bitrate per mode. With the defaults, rear = 1 and park = 0 gives
// 5000000, and rear = 0 gives 7000000 in either mode.
int RecordGetBitrate(int rear, int park)
{
    const KDCAPTURE_BITRATE* b = &kdCaptureInfo.bitrate;
    if (park) return static_cast<int>(rear ? b->parkRearBitrate : b->parkFrontBitrate);
    return static_cast<int>(rear ? b->driveRearBitrate : b->driveFrontBitrate);
}

// Channel 0 is the front camera and every higher channel is a rear one, hence the test ch > 0.
void RecordTotalChGetBitrate(int drive[KDCAPTURE_CHANNEL_MAX], int park[KDCAPTURE_CHANNEL_MAX])
{
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        drive[ch] = RecordGetBitrate(ch > 0, 0);
        park[ch] = RecordGetBitrate(ch > 0, 1);
    }
}

// Folds the event code of the VVR layer into a small number: 1 and 64 become 0, 2 and 32 become 1,
// 4 becomes 2 and 8 becomes 3. Any other code is returned unchanged, so 16 stays 16, and a code of
// 0 cannot be told from 1 or 64.
int RecordEventGetStatus()
{
    int status = RECORD_VVR_EventGetStatus();
    switch (status) {
    case 1:
    case 64: return 0;
    case 2:
    case 32: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return status;
    }
}

int RecordCaptureMemoryJpeg()
{
    return 1;
}

int RecordSet360Mode()
{
    return 1;
}

int RecordGetAdasMem()
{
    return 0;
}

void RecordCreateAdasMem()
{
}

void RecordAdasMemUpdate()
{
}

void RecordADASCall()
{
}

void RecordSetHoldingISP()
{
}

void RecordHDMILiveOn()
{
    RecordLog(0, "HDMILiveOn\n");
}

void RecordHDMILiveOff()
{
    RecordLog(0, "HDMILiveOff\n");
}

void RecordNetPost(int state)
{
    RecordLog(0, "NET ready status (%d)\n", state);
}

void RecordFileOpenErrorReport()
{
}

// Takes a whole staged record in one step, so the reader never sees half of a record that the IPC
// thread is still writing. The lock is not recursive: calling this between RecordStagingLock and
// RecordStagingUnlock on the same thread would block forever.
void RecordStagingCopy(KDCAPTURE_INFO* out)
{
    pthread_mutex_lock(&recordStageLock);
    memcpy(out, &kdCaptureStage, sizeof(*out));
    pthread_mutex_unlock(&recordStageLock);
}

// The IPC thread's side of the staging copy.
void RecordStagingLock()
{
    pthread_mutex_lock(&recordStageLock);
}

void RecordStagingUnlock()
{
    pthread_mutex_unlock(&recordStageLock);
}

// The pointer may be used only between RecordStagingLock and RecordStagingUnlock; this function
// does not take the lock itself.
KDCAPTURE_INFO* RecordStagingRecord()
{
    return &kdCaptureStage;
}

static void RecordSetPipWindow(PIP_WINDOW* window, int startx, int width, int height, int top)
{
    window->startx = startx;
    window->width = width;
    window->height = height;
    window->enable = 1;
    window->top = top;
}

// Brings the working record, the staged record and the user data back to a known start. Everything
// is zeroed first and only the values that differ from zero are then set, so a new field starts at
// zero unless it is given a default here.
void RecordSetDefaultInfo(const int rear[KDCAPTURE_REAR_MAX], int factory)
{
    KDCAPTURE_INFO* info = &kdCaptureInfo;
    pthread_mutex_lock(&recordStageLock);
    memset(&kdCaptureStage, 0, sizeof(kdCaptureStage));
    pthread_mutex_unlock(&recordStageLock);
    memset(info, 0, sizeof(*info));
    RecordUserDataSet(nullptr, 0);

    // No dot stands between the last two numbers: major 1, minor 2 and patch 3 would give "1.23".
    snprintf(info->version, sizeof(info->version), "%d.%d%d", RECORD_VERSION_MAJOR, RECORD_VERSION_MINOR,
             RECORD_VERSION_PATCH);
    // A resolution of -1 marks a rear slot without a camera. RecordInitDirect later replaces it
    // with a width for the slots that are in use.
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) info->rearResolution[k] = -1;
    // The loop begins at channel 1, so the front channel keeps zero in these fields until direct
    // mode or a later record fills them.
    for (int ch = 1; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        info->timelapse.timelapseDriveCapFPS[ch] = 30;
        info->timelapse.timelapseParkCapFPS[ch] = 30;
        info->timelapse.timelapseDrivePlayFPS[ch] = 30;
        info->timelapse.timelapseParkPlayFPS[ch] = 30;
        info->fps.driveCapFPS[ch] = 30;
        info->fps.parkCapFPS[ch] = 30;
        info->fps.driveEncFPS[ch] = 1;
        info->fps.parkEncFPS[ch] = 1;
    }
    info->motion.frontMotionSense = 1;
    info->motion.frontMotionParam[0] = 6;
    info->motion.frontMotionParam[1] = 10;
    info->motion.rearMotionSense[0] = 1;
    info->motion.rearMotionParam[0][0] = 10;
    info->motion.rearMotionParam[0][1] = 10;
    info->bitrate.driveFrontBitrate = 7000000;
    info->bitrate.driveRearBitrate = 5000000;
    info->bitrate.parkFrontBitrate = 7000000;
    info->bitrate.parkRearBitrate = 5000000;
    // Three rear cameras make every file of the kind larger.
    int third = rear != nullptr && rear[2] != 0;
    // In both layouts a drive file is three times the size of an event, park or user file: 3 x
    // 32931840 = 98795520 and 3 x 60375040 = 181125120. A null rear array counts as no third
    // camera.
    info->fixedSize.fixedDrv[0] = third ? 181125120 : 98795520;
    info->fixedSize.fixedEvt[0] = third ? 60375040 : 32931840;
    info->fixedSize.fixedPark[0] = third ? 60375040 : 32931840;
    info->fixedSize.fixedUser[0] = third ? 60375040 : 32931840;
    info->fixedSize.fixedJpeg[0] = 524288;
    info->userDataRate = 20;
    info->fixedEnable = 1;
    SD_RATIO* ratio = &info->sdRatio[0];
    ratio->ratioDrive = 60;
    ratio->ratioPark = 10;
    ratio->ratioEvent = 20;
    ratio->numManual = 10;
    ratio->ratioParkEvent = 10;
    ratio->infEnable = 1;
    ratio->evtEnable = 1;
    ratio->parkEnable = 1;
    ratio->userEnable = 1;
    ratio->parkEvtEnable = 1;
    info->pip.pipPosition = 1;
    RecordSetPipWindow(&info->pip.front, 0, 800, 480, 1);
    // The factory layout splits the area beside the front picture: the first rear window runs from
    // 280 to 540 and the other two both from 540 to 800. Otherwise every rear window runs from 400
    // to 800, the right half of the 800 wide front window.
    static const int factoryStartx[KDCAPTURE_REAR_MAX] = {280, 540, 540};
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        if (factory > 0)
            RecordSetPipWindow(&info->pip.rear[k], factoryStartx[k], 260, 160, 2);
        else
            RecordSetPipWindow(&info->pip.rear[k], 400, 400, 240, 2);
    }
    info->audioEncoder.micVolume = 100;
    info->audioEncoder.micMute = 0;
}

// Direct mode: the options fill the record and recording starts at once.
static int RecordInitDirect(int recordMode, const int rear[KDCAPTURE_REAR_MAX], int timelapse)
{
    KDCAPTURE_INFO* info = &kdCaptureInfo;
    // The record stores plain 0 or 1, whatever non-zero value the option carried.
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) info->rearConnect[k] = rear[k] ? 1 : 0;
    info->timelapse.timelapseDrive = 0;
    info->timelapse.timelapsePark = static_cast<uint8_t>(timelapse);
    // Capture, drive and park encoding all get the one size reported for the channel, so direct
    // mode does no scaling between them.
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        int width = static_cast<int>(info->resolution.captureWidth[ch]);
        int height = static_cast<int>(info->resolution.captureHeight[ch]);
        RECORD_VVR_GetResolution(ch, &width, &height);
        info->resolution.captureWidth[ch] = width;
        info->resolution.captureHeight[ch] = height;
        info->resolution.driveEncWidth[ch] = width;
        info->resolution.driveEncHeight[ch] = height;
        info->resolution.parkEncWidth[ch] = width;
        info->resolution.parkEncHeight[ch] = height;
        info->fps.driveCapFPS[ch] = 30;
        info->fps.parkCapFPS[ch] = 30;
        info->timelapse.timelapseDriveCapFPS[ch] = 30;
        info->timelapse.timelapseParkCapFPS[ch] = 30;
        info->timelapse.timelapseParkPlayFPS[ch] = 30;
        info->fps.driveEncFPS[ch] = 1;
        info->fps.parkEncFPS[ch] = 1;
        info->timelapse.timelapseDrivePlayFPS[ch] = 0;
        info->timelapse.timelapseDriveGOP[ch] = 0;
        info->timelapse.timelapseParkGOP[ch] = 0;
        info->timelapse.timelapseDrivePCnt[ch] = 0;
        info->timelapse.timelapseParkPCnt[ch] = 0;
    }
    // Modes other than 0 and 1 are stored as drive, so a live start with mode 2 leaves recordMode
    // at 0 and RecordIsDrive answers 1. The branches further down therefore test the argument and
    // not the field.
    info->recordMode = (recordMode == 0 || recordMode == 1) ? recordMode : 0;
    info->timelapse.timelapseDriveDuration = 0;
    info->timelapse.timelapseParkDuration = 100;
    // Channels are numbered without gaps while rear slots may have them. With rear = {1, 0, 1},
    // slot 0 reads channel 1, slot 2 reads channel 2, slot 1 keeps -1 and rearTotal ends at 2. The
    // count relies on RecordSetDefaultInfo having zeroed rearTotal.
    int channel = 1;
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        if (!rear[k]) continue;
        info->rearTotal++;
        int width = 0, height = 0;
        RECORD_VVR_GetResolution(channel, &width, &height);
        info->rearResolution[k] = width;
        channel++;
    }
    info->rearIndex[0] = 0;
    if (recordContext.logLevel > 2) RecordDumpInfo();

    int fileCount = 0;
    if (recordMode == 0 || recordMode == 1) {
        int result = RecordEncoderInit(info, &fileCount);
        // A positive result selects the format request by its offset: 1 gives the SD1 id itself
        // and 2 the id after it. Recording is not started, yet 0 is returned so that RecordInit
        // still creates the threads.
        if (result > 0) {
            RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_SD1_NEED_FORMAT + result - 1);
            return 0;
        }
        RecordAppIPCParamCommand(IPC_MSG_ID_KDMAIN_ENCODING_FILECOUNT, fileCount);
        // Volume and mute travel in one number, the mute flag above the low eight bits: volume 100
        // unmuted gives 100, and with mute set to 1 it gives 356. The volume must therefore stay
        // below 256.
        RecordStart(static_cast<int>(info->recordMode), &info->timelapse,
                    info->audioEncoder.micVolume | (info->audioEncoder.micMute << 8));
        // The rate is tested before it divides, so a rate of 0 switches user data off instead of
        // dividing by zero. The default rate of 20 gives a period of 50 ms.
        if (RecordUserDataEnabled() && info->userDataRate >= 1)
            StartTimer(RECORD_TIMER_ID_USERDATA, static_cast<int>(1000 / info->userDataRate));
        else
            RecordUserDataEnable(0);
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_STARTED);
    } else if (recordMode == 2) {
        int result = RecordEncoderInit(info, &fileCount);
        if (result > 0) RecordLog(-1, "Live Start Encoder Error. SD need format. ret(%d)\n", result);
        // Only a negative result ends a live start. A positive one is traced and live goes on.
        if (result < 0) {
            RecordLog(-1, "Live Start Encoder Error. SD Error. ret(%d)\n", result);
            return -1;
        }
        RecordLiveOn();
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_LIVE_STARTED);
    }
    return 0;
}

// Puts the record in its start state, optionally starts recording at once, then creates the
// command thread and the IPC thread. With waitMode set, recording waits for a command that comes
// in through those threads.
int RecordInit(int waitMode, int recordMode, const int rear[KDCAPTURE_REAR_MAX], int timelapse, int factory)
{
    RECORD_VVR_DebugInit();
    RecordStartOptionCheck();
    // Timers left from an earlier start are stopped before the record is reset, since the user
    // data period belongs to the old settings.
    KillTimer(RECORD_TIMER_ID_USERDATA);
    KillTimer(RECORD_TIMER_ID_RUN_UPDATE);

    RecordLog(0, "RecordInit. recordWaitMode:%d,recordMode:%d,timelapse:%d,factory:%d sizeof:%d\n", waitMode,
              recordMode, timelapse, factory, static_cast<int>(sizeof(KDCAPTURE_INFO)));
    for (int k = 1; k < KDCAPTURE_REAR_MAX; k++) RecordLog(0, "RecordInit. rear[%d]:%d\n", k, rear[k]);

    memset(&recordContext.startTime, 0, sizeof(recordContext.startTime));
    RecordSetDefaultInfo(rear, factory);
    StartTimer(RECORD_TIMER_ID_ALIVE, RECORD_ALIVE_PERIOD_MS);

    struct tm now;
    memset(&now, 0, sizeof(now));
    Clock_GetSystemTimeTM(&now);
    // The clock is stored after RecordSetDefaultInfo because that call zeroes the whole record,
    // this field included.
    BbTmFromTm(&kdCaptureInfo.rtcTm, now);

    if (!waitMode && RecordInitDirect(recordMode, rear, timelapse) < 0) return -1;

    // The run flag is raised before the thread exists, because a thread that found it at zero
    // would end at once. The IPC thread below follows the same rule, and a failed creation takes
    // its flag back.
    recordContext.threadRun = 1;
    int result = pthread_create(&recordContext.thread, nullptr, RecordThread, nullptr);
    if (result == 0) {
        recordContext.threadStarted = 1;
        RecordLog(0, "RecordInit - create ok : pid - %d, tid - %ld\n", static_cast<int>(getpid()),
                  static_cast<long>(recordContext.thread));
    } else {
        recordContext.threadRun = 0;
        RecordLog(-1, "RecordInit - create error:%d(%s)\n", result, strerror(result));
    }

    recordContext.ipcRun = 1;
    result = pthread_create(&recordContext.ipcThread, nullptr, IPCRecordInterfaceThread, nullptr);
    if (result == 0) {
        recordContext.ipcStarted = 1;
        RecordLog(0, "IPC Record Interface - create ok : pid:%d, tid:%ld\n", static_cast<int>(getpid()),
                  static_cast<long>(recordContext.ipcThread));
    } else {
        recordContext.ipcRun = 0;
        RecordLog(-1, "IPC Record Interface - create error:%d(%s)\n", result, strerror(result));
    }
    return 0;
}

// After a crash signal the faulting thread never ends, so the clean-up
// waits for a thread at most a few seconds.
static void RecordJoin(pthread_t thread)
{
    if (!recordContext.crashed) {
        pthread_join(thread, nullptr);
        return;
    }
    struct timespec until;
    // pthread_timedjoin_np expects an absolute time on the realtime clock, so the limit is now
    // plus three seconds and not a plain duration.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 3;
    pthread_timedjoin_np(thread, nullptr, &until);
}

static void RecordEncoderDeInit()
{
    RecordLog(0, "DeInit Start(%d).record status:%d\n", recordContext.encoderInit, kdCaptureInfo.recordStatus);
    // encoderInit makes a second call harmless: it is cleared at the end, and the next call only
    // traces that there is nothing to do. Recording or live is stopped first, while the encoder it
    // uses still exists.
    if (recordContext.encoderInit) {
        if (kdCaptureInfo.recordStatus == 1)
            RecordStop(1, static_cast<int>(kdCaptureInfo.recordMode), &kdCaptureInfo.timelapse);
        else if (kdCaptureInfo.recordStatus == 2)
            RecordLiveOff();
        RECORD_VVR_DeInit();
    } else {
        RecordLog(-1, "Record already de-initialized. DeInit skip.\n");
    }
    RecordLog(0, "DeInit End\n");
    recordContext.encoderInit = 0;
}

// Ends the threads first and the encoder after them. Each started flag is cleared after its join,
// so a repeated call does not join the same thread twice, which pthreads leaves undefined.
void RecordDestroy()
{
    KillTimer(RECORD_TIMER_ID_USERDATA);
    KillTimer(RECORD_TIMER_ID_ALIVE);
    if (recordContext.threadStarted) {
        // The flag may already have been cleared elsewhere; the short pause is needed only when it
        // is cleared here. The join follows in both cases.
        if (recordContext.threadRun) {
            recordContext.threadRun = 0;
            usleep(1000);
        }
        RecordJoin(recordContext.thread);
        recordContext.threadStarted = 0;
        RecordLog(0, "RecordDestroy\n");
    }
    // The IPC thread hands user data to the encoder itself: it has ended
    // before the encoder goes.
    if (recordContext.ipcStarted) {
        recordContext.ipcRun = 0;
        usleep(1000);
        RecordJoin(recordContext.ipcThread);
        recordContext.ipcStarted = 0;
        RecordLog(0, "IPC Record Destroy\n");
    }
    // The script runs only while the command thread runs.
    RecordAutoRecChangeStop();
    RecordEncoderDeInit();
    RECORD_VVR_DebugDeinit();
}

// A param above zero is the id of a last report to kdmain, sent once the recorder has been taken
// down. The message queue goes last.
void DeInit(int param)
{
    RecordDestroy();
    TimerDestroy();
    if (param > 0) RecordAppIPCParamCommand(param, 0);
    SystemMessageRemove();
}

// Waits for the exit message, or for mainRun to be cleared. Other messages are dropped after their
// data block is freed. A param1 of zero or less ends the loop at once; a positive one is the id of
// a report to send before waiting.
void RecordControlLoop()
{
    while (recordContext.mainRun) {
        SYSTEM_MESSAGE message;
        memset(&message, 0, sizeof(message));
        if (SystemMessageReceiveBlocked(&message, RECORD_MSG_TYPE_SYSTEM) < 1) {
            usleep(10000);
            continue;
        }
        // The receiver owns the attached block, so it is freed before the id is looked at;
        // otherwise the messages skipped on the next line would leak it.
        if (message.data != nullptr) bbMemFree(message.data);
        if (message.id != RECORD_MSG_ID_SYSTEM_EXIT) continue;
        RecordLog(0, "record control msg : RECORD_MSG_ID_SYSTEM_EXIT(%d)\n", message.param1);
        if (message.param1 <= 0) break;
        // The power-off stop: report it and wait to be ended by kdmain. A
        // termination signal in the wait still shuts down in order.
        RecordAppIPCParamCommand(message.param1, 0);
        while (recordContext.mainRun) {
            // The five second wait is cut into 50 steps of 100 ms, so a cleared mainRun is noticed
            // after about one step.
            for (int step = 0; step < 50 && recordContext.mainRun; step++) usleep(100000);
        }
        break;
    }
}

void RecordShutdown()
{
    // The threads end on their run flags, which they look at after every
    // bounded wait: no record on a queue, which any peer could send, ends them.
    // The IPC thread goes first, so no command is taken in after this point.
    recordContext.ipcRun = 0;
    RecordDestroy();
    TimerDestroy();
    SystemMessageRemove();
    puts("----------------------------------------");
    puts("            record stoppped             ");
    puts("----------------------------------------");
    // The trace parts go last, since the steps above still write trace lines. After
    // RecordLogDeinit any RecordLog call returns without printing.
    RecordSignalIgnore();
    KLV_TraceDeinit();
    RecordLogDeinit();
}
