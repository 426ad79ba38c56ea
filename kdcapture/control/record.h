// kdcapture's control half: the process state, its trace, the IPC interface
// to kdmain, the in-process command senders and the command thread.
#pragma once

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <ctime>

#include "ipc_message.h"
#include "kdcapture_info.h"
#include "kdreplay_info.h"
#include "system_message.h"

#define RECORD_VERSION_MAJOR 0
#define RECORD_VERSION_MINOR 2
#define RECORD_VERSION_PATCH 0

#define RECORD_PROCESS_NAME "kdcapture"
#define RECORD_SYSTEM_MESSAGE_KEY 67896789
#define RECORD_TIMER_NAME "Record"
#define RECORD_TIMER_COUNT 6
#define RECORD_USER_DATA_SIZE 64
#define RECORD_LOG_BUFFER_SIZE 1024

// Channels and ids of the process's own queue.
#define RECORD_MSG_TYPE_SYSTEM 100
#define RECORD_MSG_ID_SYSTEM_EXIT 101
#define RECORD_MSG_TYPE_RECORD 200

enum RECORD_MSG_ID {
#define RECORD_MSG(name, number) name = number,
#include "record_msg.def"
};

// The name of an internal command, or null for an id without one.
const char* RecordMsgName(int id);

// The six timers and their periods.
#define RECORD_TIMER_ID_USERDATA 0
#define RECORD_TIMER_ID_ALIVE 1
#define RECORD_TIMER_ID_AUTO_START_STOP 2
#define RECORD_TIMER_ID_AUTO_EVENT 3
#define RECORD_TIMER_ID_AUTO_DRIVE_PARK 4
#define RECORD_TIMER_ID_RUN_UPDATE 5
#define RECORD_ALIVE_PERIOD_MS 1000
#define RECORD_RUN_UPDATE_PERIOD_MS 10000

// Process-wide state besides the records.
typedef struct {
    std::atomic<int> mainRun;     // control loop
    std::atomic<int> threadRun;   // command thread
    std::atomic<int> ipcRun;      // IPC receive thread
    int threadStarted;
    pthread_t thread;
    int ipcStarted;
    pthread_t ipcThread;
    std::atomic<int> crashed;     // a crash signal was taken: joins are bounded
    int encoderInit;              // set by the first encoder set-up
    int fileCount;                // of the last encoder set-up
    struct timeval startTime;     // wall clock when recording last started
    std::atomic<long> motionTime; // seconds of the last motion request
    int autoEventCount;           // test automation
    int logLevel;
    std::atomic<char*> logBuffer; // no trace without it
} RECORD_CONTEXT;

extern RECORD_CONTEXT recordContext;

// ---- start-up and shutdown (record_init.cpp) ----
void RecordLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RecordLogInit();
void RecordLogDeinit();
// rear: the three rear-camera flags. 0, or -1 when a live start finds no usable card.
int RecordInit(int waitMode, int recordMode, const int rear[KDCAPTURE_REAR_MAX], int timelapse, int factory);
// Clears both records and the user data and writes the defaults.
void RecordSetDefaultInfo(const int rear[KDCAPTURE_REAR_MAX], int factory);
void RecordDestroy();
void DeInit(int param);
// The main thread's loop on the system channel; returns when it should shut down.
void RecordControlLoop();
// The orderly shutdown after the loop: threads, encoder, timers, queue.
void RecordShutdown();

// Getters on the working record and the user data.
KDCAPTURE_INFO* GetRecordInfo();
unsigned char* GetRecordUserData();
int RecordIsDrive();
int RecordIsRecord();
void RecordStopOverwrite();
// The recorder lock: the command thread and the media framework's threads
// take it around their checks and writes of the event, snapshot and motion
// state. Never held across a call into the framework.
void RecordLock();
void RecordUnlock();
// The user data is written and read under its own lock, so a reader gets
// one consistent copy. Set: the first `size` bytes; null data clears it all.
void RecordUserDataCopy(unsigned char out[RECORD_USER_DATA_SIZE]);
void RecordUserDataSet(const void* data, int size);
// The recorder's own words of the working record, which the IPC and timer
// threads read and write besides the command thread: under the recorder lock.
int RecordGetOffReason();
void RecordSetOffReason(int reason);
int RecordUserDataEnabled();
void RecordUserDataEnable(int on);
int RecordGetChipID();
int RecordIsRearCam();
void RecordUserDataRateSet(int rate);
// Drive front, drive rear, park front or park rear bit rate.
int RecordGetBitrate(int rear, int park);
// Channel 0 the front rates, channels 1 to 3 the rear rates.
void RecordTotalChGetBitrate(int drive[KDCAPTURE_CHANNEL_MAX], int park[KDCAPTURE_CHANNEL_MAX]);
int RecordEventGetStatus();
int RecordCaptureMemoryJpeg();
int RecordSet360Mode();
int RecordGetAdasMem();
void RecordCreateAdasMem();
void RecordAdasMemUpdate();
void RecordADASCall();
void RecordSetHoldingISP();
void RecordHDMILiveOn();
void RecordHDMILiveOff();
void RecordNetPost(int state);
void RecordFileOpenErrorReport();
// The command thread's copy of the staging record (taken under the lock the
// IPC thread copies in with).
void RecordStagingCopy(KDCAPTURE_INFO* out);
// The IPC thread writes the staging record between these two.
void RecordStagingLock();
void RecordStagingUnlock();
KDCAPTURE_INFO* RecordStagingRecord();

// ---- IPC interface (record_ipc.cpp) ----
void* IPCRecordInterfaceThread(void* arg);
// Acts on one received record; always 1 (the thread ends on its run flag).
int RecordIPCMessageProcess(const IPC_MESSAGE* message);
void RecordClearIPCMsg();

// Senders to kdmain.
void RecordAppIPCCommand(int id);
void RecordAppIPCParamCommand(int id, int param);
void RecordAppIPC2ParamCommand(int id, int param1, int param2);
void RecordAppIPCRecDoneCommand(int id, const char* fileName);
void RecordAppIPCDataCommand(int id, const void* data, int size);
// The time as the board's 44-byte record; null sends all zero.
void RecordAppIPCRtcCommand(int id, const struct tm* time);
void RecordAppIPCDataParamCommand(int type, int id, const void* data, int size);
void RecordIPCCommand(int type, int id);
void RecordAdasReport(int param1, int param2);

// In-process senders.
void RecordCommand(int id);
void Record2ParamCommand(int id, int param1, int param2);
void RecordFileRemoveCommand(int id, const REMOVE_FILE_INFO* info);
void RecordSystemParamCommand(int id, int param1);
void RecordSystemCommand(int id);
void RecordRequestTimelapseNextFile();

// Timers.
int RecordTimerCallback(long id);
void RecordStartDiskManager();
void RecordStopDiskManager();
void RecordSendRecordUpdateMsg();

// ---- command thread (record_thread.cpp) ----
void* RecordThread(void* arg);
// Carries out one command and frees its block.
void RecordCommandProcess(SYSTEM_MESSAGE* message);
// The recording operations of the start sequence.
int RecordEncoderInit(KDCAPTURE_INFO* info, int* fileCount);
// 1 when the framework started recording.
int RecordStart(int mode, const KDCAPTURE_TIMELAPSE* timelapse, int audioEncoder);
// wait 0: a restart, which first lets a recording of under 5 s grow to 5 s.
void RecordStop(int wait, int mode, const KDCAPTURE_TIMELAPSE* timelapse);
void RecordLiveOn();
void RecordLiveOff();

// ---- events and the framework's reports (record_event.cpp) ----
// kind 1 impact, 2 motion, 3 manual; priority 1 pre-empts a running event.
int RecordEventStart(int kind, int priority);
void RecordHighPriorityEvent(int kind);
void RecordSnapshot();
void RecordTimelapseNextFile();
// A recording file was closed: kind 1 drive, 2 impact event, 4 parking, 8
// manual, 16 still picture, 32 parking impact; name null when none is kept.
void RecordEventStop(int kind, int channel, const char* fileName);
void RecordAIEventStop(int kind, int channel, const char* fileName);
void RecordMotionEventCheck(int channel, int state);
void RecordStopCallBack(int errorNumber, const char* text);
int RecordErrorReport(int type);
void RecordSetDisplay();
void RecordLiveDisplayStop(int on);
void RecordSetAudioEncoder(int value);
void RecordSetAdasScale(int id);
void RecordSetAdasStartStop(int id);

// ---- signals (record_signal.cpp) ----
// Handlers only hand the signal to the signal thread, which prints and asks
// the main thread to shut down.
void RecordSignalInit();
void RecordSignalIgnore();
