// kdreplay, the player: process state, its trace, the IPC thread and the
// play state machine over the video layer (player_vp.h).
#pragma once

#include <pthread.h>

#include <atomic>

#include "ipc_message.h"
#include "kdreplay_info.h"

#define PLAYER_VERSION_MAJOR 0
#define PLAYER_VERSION_MINOR 2
#define PLAYER_VERSION_PATCH 0

#define PLAYER_PROCESS_NAME "KdReplay"
#define PLAYER_BOARD_NAME "kdreplay"
#define PLAYER_SCREEN_NAME "kdscreen"
#define PLAYER_SYSTEM_MESSAGE_KEY 54325432
#define PLAYER_TIMER_NAME "Player"
#define PLAYER_TIMER_COUNT 3
#define PLAYER_LOG_BUFFER_SIZE 1024
#define PLAYER_OPTION_STRING ":Hf:s:z:x:y:w:h:d:e:c:t:"

// The main thread's channel of the process's own queue.
#define PLAYER_MSG_TYPE_SYSTEM 100
#define PLAYER_MSG_ID_SYSTEM_EXIT 101

#define PLAYER_TIMER_ID_POSITION 0
#define PLAYER_TIMER_ID_FF 1
#define PLAYER_TIMER_ID_REW 2
#define PLAYER_POSITION_PERIOD_MS 1000
#define PLAYER_JUMP_DELAY_MS 500

#define PLAYER_CAPTURE_QUALITY 70

// The exit status when the first play, the one of the command line, fails.
#define PLAYER_EXIT_FIRST_PLAY_FAILED 1

// playStatus values.
#define PLAYER_STATUS_STOP 0
#define PLAYER_STATUS_PLAY 1
#define PLAYER_STATUS_PAUSE 2

typedef struct {
    std::atomic<int> mainRun;
    std::atomic<int> ipcRun;
    int ipcStarted;
    pthread_t ipcThread;
    int gui;                                            // replies go to kdscreen
    int endReported;                                    // the end of this play was reported
    char path[KDREPLAY_FILE_MAX][KDREPLAY_PATH_MAX];    // the files being played
    int pathCount;
    int logLevel;
    char* logBuffer;                                    // no trace without it
} PLAYER_CONTEXT;

extern PLAYER_CONTEXT playerContext;

// ---- process (player_init.cpp) ----
void PlayerDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PlayerDebugInit();
void PlayerDebugDeinit();
void PlayerBanner();
void PlayerUsage();
// The start-up request's defaults.
void PlayerSetDefaultRequest(KDREPLAY_INFO* request);
// Reads the command line into the request. 1: run; 0: the usage was asked
// for. *refused is 1 when a path was refused (the first play then fails).
int PlayerParseOptions(int argc, char** argv, KDREPLAY_INFO* request, int* refused);
// Status record, GUI flag, video layer.
void PlayerInit(int gui);
// Ends the IPC thread, then stops playing and shuts the video layer down.
void PlayerDestroy();
// The process's tear-down after the player: timers, queues, fatal signals.
void PlayerTeardown();
KDREPLAY_INFO* GetPlayerInfo();

// ---- signals (player_signal.cpp) ----
void PlayerSignalInit();
void PlayerSignalIgnore();
// The signal that ended the main loop (0: none), after its lines are printed.
int PlayerSignalReport();

// ---- IPC (player_ipc.cpp) ----
int PlayerCreateThread();
void PlayerDestroyThread();
void* IPCPlayerInterfaceThread(void* arg);
// Acts on one record; 0 when the thread is to end.
int PlayerIPCMessageProcess(const IPC_MESSAGE* message);
// Replies to kdscreen with the status.
void PlayerSendStatus(int id);
void PlayerSendSelf(int id);
void PlayerSendSelfParam(int id, int param);
int PlayerTimerCallback(long id);
// Drops what is left on the player's queue at exit.
void PlayerDrainQueue();

// ---- play state machine (player_control.cpp) ----
// 1 when the play started (or a play already runs), 0 when it failed.
int Play(const KDREPLAY_INFO* request);
void PlayerStop();
void PlayerPause();
void PlayerResume();
void PlayerFF(int speed);
void PlayerRewind(int speed);
void PlayerSeek(int ms);
void PlayerSetSpeed(int speed);
void PlayerTimerTick(int id);
void PlayerEndOfStream();
void PlayerCapture(const KDREPLAY_CAPTURE* capture);
void PlayerZoom(const KDREPLAY_ZOOM* zoom, int exitZoom);
void PlayerSetPipTypeRequest(int pipType);
void SetZoomStep();
void SetPipType(int count, int pipType);
// The zoom layout value of the stream shown on top for a layout and stream count.
int PlayerZoomPip(int pipType, int chNum);
