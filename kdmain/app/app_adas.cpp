/*
 * Picks from the car's speed which analysis the recorder runs, lane departure or stop-and-go, and
 * turns the detections that come back into UI alarms. AppAdasDebugCheck loads overrides from the
 * card and AppAdasInit copies them into the state record, so the check has to come first to count.
 * AppSetAdasSpeed then moves the record between modes and sends the recorder a command on a
 * change, while a separate thread receives detections and hands them to adas_callback with a
 * snapshot of the record. Both sides share the record and the alarm count under adasLock, which is
 * released before a command or debug line goes out.
 */
#include "app_adas.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_record.h"
#include "board.h"
#include "debug_print.h"
#include "ipc_catalogue.h"
#include "platform_util.h"
#include "settings_getters.h"
#include "system_message_service.h"

#define ADAS_TEXT_SIZE 1024
#define ADAS_DASHES "----------------------------------------------------------\n"
#define ADAS_RED "\033[1m\033[31m"
#define ADAS_COLOR_END "\033[0m"

static int adasDbgLevel;
static char* adasDebugText;

// One lock over the state record, the stop-and-go arming and its alarm count.
static pthread_mutex_t adasLock = PTHREAD_MUTEX_INITIALIZER;
// Its scale field is the analysis last chosen: 0 none, 1 lane departure, 2 stop-and-go. Horizon,
// bonnet and center are held in buffer coordinates, not LCD ones.
static ADAS_INFO adasInfo;
// Set once the car has driven clearly faster than the stop-and-go limit, so a car that has not yet
// moved off does not start that analysis.
static int stopngoArmed;
static int stopngoAlarmCount;
static int stopngoRefreshed;
// The lane-departure overrides of "ldws.txt" (0: not set).
static int ldwsLeftAngle, ldwsRightAngle, ldwsHeightOffset, ldwsVertexBoxVgap, ldwsVertexBoxHgap;

// Atomic because one thread clears it while the ADAS thread polls it without adasLock.
static std::atomic<int> thread_adas_app_run;
static pthread_t adasThread;
// adasThread holds a joinable thread only while this is 1.
static int adasThreadStarted;

// May be called again: the level is read afresh, but the text buffer is allocated once and kept.
void AppAdasDebugInit()
{
    adasDbgLevel = DebugLevelFromEnv("BB_DEBUG_ADAS");
    if (adasDebugText == nullptr) adasDebugText = static_cast<char*>(bbMemAlloc(ADAS_TEXT_SIZE));
}

// Prints nothing until AppAdasDebugInit has made the buffer. A lower level is more urgent: -1
// still prints at debug level 0, while 3 needs a debug level of at least 3.
void AdasDebug(int level, const char* format, ...)
{
    if (adasDebugText == nullptr || level > adasDbgLevel) return;
    static pthread_mutex_t textLock = PTHREAD_MUTEX_INITIALIZER;
    // The buffer is shared by all callers, so the lock spans both the formatting and the print;
    // otherwise two threads could mix their texts.
    pthread_mutex_lock(&textLock);
    va_list args;
    va_start(args, format);
    vsnprintf(adasDebugText, ADAS_TEXT_SIZE, format, args);
    va_end(args);
    DebugPrint("[ADAS] ", "%s", adasDebugText);
    pthread_mutex_unlock(&textLock);
}

void AppAdasCreateMem()
{
}

void AppAdasPreInit()
{
    AdasDebug(0, "AppAdasPreInit In\n");
    AdasDebug(0, "AppAdasPreInit Out\n");
}

void AppAdasDeInit()
{
}

/* Parameters */

void AppAdasInit(ADAS_INIT* init)
{
    if (init == nullptr) return;
    // The limits are in LCD coordinates, so this test has to precede the scaling below. A value
    // out of range is replaced in the caller's struct too.
    if (init->bonnet < 240 || init->bonnet > 427) {
        AdasDebug(-1, "[Error] bonnet Y pos error. bonnetY:%d\n", init->bonnet);
        init->bonnet = GetAdasBonnetDefaultValue();
    }
    if (init->center < 200 || init->center > 600) {
        AdasDebug(-1, "[Error] center X pos error. centerX:%d\n", init->center);
        init->center = GetAdasCenterDefaultValue();
    }
    pthread_mutex_lock(&adasLock);
    ADAS_INFO* a = &adasInfo;
    // Also clears scale and the last speed, so the next AppSetAdasSpeed chooses the mode from
    // nothing. Fields skipped below for a zero LCD size stay 0.
    memset(a, 0, sizeof *a);
    a->bufferWidth = init->bufferWidth;
    a->bufferHeight = init->bufferHeight;
    a->lcdWidth = init->lcdWidth;
    a->lcdHeight = init->lcdHeight;
    if (init->lcdHeight > 0) {
        // Multiplies before dividing to keep precision in integers: a bonnet of 360 on a 480-high
        // LCD with a 1080-high buffer gives 360 * 1080 / 480 = 810.
        a->horizon = init->horizon * init->bufferHeight / init->lcdHeight;
        a->bonnet = init->bonnet * init->bufferHeight / init->lcdHeight;
    }
    if (init->lcdWidth > 0) a->center = init->center * init->bufferWidth / init->lcdWidth;
    stopngoArmed = 0;
    a->ldwsEnable = init->ldwsEnable;
    a->stopngoEnable = init->stopngoEnable;
    // One number carries two levels: the tens go to lane departure, capped at 2, and the units to
    // stop-and-go, capped at 3. So 12 gives 1 and 2, 47 gives 2 and 3, and 5 gives 0 and 3.
    if (init->debug > 9) a->ldwsDebug = std::min(init->debug / 10, 2);
    if (init->debug % 10 > 0) a->stopngoDebug = std::min(init->debug % 10, 3);
    // An override above 0 wins over the setting; 0 or a negative one falls back to it. The other
    // overrides below follow the same rule.
    a->leftAngle = ldwsLeftAngle > 0 ? ldwsLeftAngle : init->ldwsLeft;
    a->rightAngle = ldwsRightAngle > 0 ? ldwsRightAngle : init->ldwsRight;
    a->carType = init->carType;
    a->ldwsHeightOffset = ldwsHeightOffset > 0 ? ldwsHeightOffset : init->heightOffset;
    a->ldwsVertexBoxVgap = ldwsVertexBoxVgap > 0 ? ldwsVertexBoxVgap : init->vertexBoxVgap;
    a->ldwsVertexBoxHgap = ldwsVertexBoxHgap > 0 ? ldwsVertexBoxHgap : init->vertexBoxHgap;
    // A height offset of 0 marks the whole set as not given, so both gaps are replaced as well,
    // even if they had values.
    if (a->ldwsHeightOffset == 0) {
        a->ldwsHeightOffset = 80;
        a->ldwsVertexBoxVgap = 80;
        a->ldwsVertexBoxHgap = 90;
    }
    a->ldwsLimitSpeed = init->ldwsLimitSpeed;
    a->stopngoLimitSpeed = init->stopngoLimitSpeed;
    a->fcwsLimitSpeed = init->fcwsLimitSpeed;
    // Copied so that the long print below runs without holding adasLock.
    ADAS_INFO shown = *a;
    pthread_mutex_unlock(&adasLock);

    AdasDebug(0, ADAS_DASHES);
    AdasDebug(0, "Adas Init\n");
    AdasDebug(0, "ldwsDebug   : %d\n", shown.ldwsDebug);
    AdasDebug(0, "stopngoDebug: %d\n", shown.stopngoDebug);
    AdasDebug(0, "LDWS Enable : %d\n", shown.ldwsEnable);
    AdasDebug(0, "ST&GO Enable: %d\n", shown.stopngoEnable);
    AdasDebug(0, "Buff Width  : %d\n", shown.bufferWidth);
    AdasDebug(0, "Buff Height : %d\n", shown.bufferHeight);
    AdasDebug(0, "LCD Width   : %d\n", shown.lcdWidth);
    AdasDebug(0, "LCD Height  : %d\n", shown.lcdHeight);
    AdasDebug(0, "Horizon     : %d\n", shown.horizon);
    AdasDebug(0, "Bonnet      : %d\n", shown.bonnet);
    AdasDebug(0, "Center      : %d\n", shown.center);
    AdasDebug(0, "Scale      : %d\n", shown.scale);
    AdasDebug(0, "ldwsLimitSpeed   : %d\n", shown.ldwsLimitSpeed);
    AdasDebug(0, "stopngoLimitSpeed: %d\n", shown.stopngoLimitSpeed);
    AdasDebug(0, "fcwsLimitSpeed   : %d\n", shown.fcwsLimitSpeed);
    AdasDebug(0, "leftAngle   : %d(ldws_left_angle :%d, ldwsLeft :%d)\n", shown.leftAngle, ldwsLeftAngle, init->ldwsLeft);
    AdasDebug(0, "rightAngle  : %d(ldws_right_angle:%d, ldwsRight:%d)\n", shown.rightAngle, ldwsRightAngle,
              init->ldwsRight);
    AdasDebug(0, "carType     : %d\n", shown.carType);
    AdasDebug(0, "ldwsHeightOffset : %d\n", shown.ldwsHeightOffset);
    AdasDebug(0, "ldwsVertexBoxVgap: %d\n", shown.ldwsVertexBoxVgap);
    AdasDebug(0, "ldwsVertexBoxHgap: %d\n", shown.ldwsVertexBoxHgap);
    AdasDebug(0, ADAS_DASHES);
}

ADAS_INFO* AppGetAdasInfo()
{
    return &adasInfo;
}

// Kinds are 1 lane departure, 2 fcws and 3 stop-and-go, with 0 for an unknown kind. This is not
// the numbering of scale, where 2 means stop-and-go.
int AppGetAdasLimitSpeed(int kind)
{
    pthread_mutex_lock(&adasLock);
    int limit = kind == 1 ? adasInfo.ldwsLimitSpeed : kind == 3 ? adasInfo.stopngoLimitSpeed
                                                   : kind == 2 ? adasInfo.fcwsLimitSpeed : 0;
    pthread_mutex_unlock(&adasLock);
    return limit;
}

/* The stop-and-go alarm */

static void AdasRefreshLocked()
{
    stopngoAlarmCount = 0;
    stopngoRefreshed = 1;
}

// Takes adasLock itself, so code that already holds it must use AdasRefreshLocked or it would
// block on itself.
int AppAdasRefresh()
{
    pthread_mutex_lock(&adasLock);
    AdasRefreshLocked();
    pthread_mutex_unlock(&adasLock);
    return 1;
}

int adas_refresh()
{
    return AppAdasRefresh();
}

// Returns the number of alarms since the last refresh, not just a flag; adas_callback alarms only
// when it is 0.
int is_stopngo_alarm()
{
    pthread_mutex_lock(&adasLock);
    int count = stopngoAlarmCount;
    pthread_mutex_unlock(&adasLock);
    return count;
}

int add_stopngo_alarm()
{
    pthread_mutex_lock(&adasLock);
    int count = ++stopngoAlarmCount;
    pthread_mutex_unlock(&adasLock);
    return count;
}

/* The speed and the analysis the recorder runs */

static int AdasScaleCommand(int scale)
{
    return scale == 1 ? IPC_MSG_ID_KDCAPTURE_ENCODING_LDWS_START
                      : scale == 2 ? IPC_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_START : IPC_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP;
}

// Sends the command for the present mode again without changing the mode; a scale of 0 sends the
// stop.
void AppAdasCmdRefresh()
{
    pthread_mutex_lock(&adasLock);
    int scale = adasInfo.scale;
    pthread_mutex_unlock(&adasLock);
    AppRecordIPCCommand(AdasScaleCommand(scale));
}

void AppSetAdasSpeed(const ADAS_SPEED_STATE* s)
{
    if (s == nullptr) return;
    int recording = AppIsRecord() && AppIsDriveRecord();
    int command = 0;
    pthread_mutex_lock(&adasLock);
    ADAS_INFO* a = &adasInfo;
    int oldSpeed = a->gpsSpeed, oldConnect = a->gpsConnect;
    a->speedUpdated = 1;
    int enabled = a->ldwsEnable > 0 || a->stopngoEnable > 0;
    // OBD speed takes precedence over GPS. With neither connected, or both functions disabled, the
    // speed counts as unknown and is stored as 0.
    if (enabled && s->obdC > 0) {
        a->gpsConnect = s->obdC;
        a->gpsSpeed = s->obdS;
    } else if (enabled && s->gpsC > 0) {
        // gpsC only tells whether GPS may be used; the stored connection is gpsS. If that is 0,
        // the speed is not acted on below.
        a->gpsConnect = s->gpsS;
        a->gpsSpeed = s->gpsSpeed;
    } else {
        a->gpsConnect = 0;
        a->gpsSpeed = 0;
    }
    const char* note = nullptr;
    if (!recording || !enabled) {
        // Not recording, or nothing enabled: the arming is dropped, so the car must pass the
        // arming speed again. The stop is sent only if an analysis was running, which avoids
        // repeating it on each speed update.
        stopngoArmed = 0;
        AdasRefreshLocked();
        if (a->scale != 0) command = IPC_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP;
        a->scale = 0;
    } else if (a->gpsConnect >= 1) {
        // Reached only with a connected speed. When the connection is lost during recording, mode,
        // arming and count stay as they are, and adas_callback rejects detections meanwhile.
        int v = a->gpsSpeed, lane = a->ldwsLimitSpeed, stopGo = a->stopngoLimitSpeed;
        // With a stop-and-go limit of 0 and a lane limit of 50, a speed of 12 arms (12 > 10), 0
        // starts stop-and-go, 2 keeps it, and 5 stops it and clears the alarm count. The arming
        // survives that, so the next 0 starts it again.
        if (v > stopGo + 10) stopngoArmed = 1;
        if (v >= lane) {
            if (a->ldwsEnable > 0 && a->scale != 1) {
                a->scale = 1;
                command = IPC_MSG_ID_KDCAPTURE_ENCODING_LDWS_START;
            } else if (a->scale == 1) {
                note = "Already LDWS start\n";
            }
            AdasRefreshLocked();
        } else if (v <= stopGo) {
            if (a->stopngoEnable > 0 && stopngoArmed) {
                if (a->scale != 2) {
                    a->scale = 2;
                    command = IPC_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_START;
                } else {
                    note = "Already Stop&Go start\n";
                }
            }
        } else if (a->scale == 2 && v <= 3) {
            // Keeps the analysis and the alarm count while the car creeps, so small speed changes
            // do not toggle the recorder or repeat the alarm. This band exists only for a
            // stop-and-go limit below 3, as lower speeds are taken by the branch above.
            note = "Wait stop & go re-enable\n";
        } else if (a->scale == 0) {
            note = "Already all stop\n";
            AdasRefreshLocked();
        } else {
            // Between the two limits no analysis runs, so whichever was on is stopped.
            a->scale = 0;
            command = IPC_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP;
            AdasRefreshLocked();
        }
    }
    ADAS_INFO now = *a;
    pthread_mutex_unlock(&adasLock);

    if (note != nullptr) AdasDebug(3, "%s", note);
    if (command != 0) AppRecordIPCCommand(command);
    AdasDebug(4, "old speed:%d(%d), new speed:%d(%d), scale:%d\n", oldSpeed, oldConnect, now.gpsSpeed, now.gpsConnect,
              now.scale);
    AdasDebug(4,
              "Adas L(%d),S(%d),gpsC:%d,gpsS:%d,gpsSpeed:%d,gsensorC:%d,gsensorS:%d,obdC:%d,obdS:%d=>gpsConnect:%d,"
              "gpsSpeed:%d\n",
              now.ldwsLimitSpeed, now.stopngoLimitSpeed, s->gpsC, s->gpsS, s->gpsSpeed, s->gsensorC, s->gsensorS, s->obdC,
              s->obdS, now.gpsConnect, now.gpsSpeed);
}

/* Detections */

int adas_callback(ADAS_INFO info, int param1, int param2)
{
    (void)param2;
    // The speed decides which detections count, not param1 alone: 1 is accepted only in the
    // stop-and-go range, 2 (left) and 3 (right) only from the lane limit up. One that arrives
    // after the speed has left its range raises no alarm.
    if (info.gpsConnect < 1) {
        AdasDebug(3, "GPS is not connected(%d). ADAS is not run.\n", info.gpsConnect);
        return 0;
    }
    if (info.gpsSpeed < info.ldwsLimitSpeed) {
        if (info.gpsSpeed > info.stopngoLimitSpeed) {
            AdasDebug(3, "ADAS is not run. because speed(%d) is zero or too low.\n", info.gpsSpeed);
        } else if (info.stopngoEnable <= 0) {
            AdasDebug(3, "Stop&Go is disable. callback skip.\n");
        } else if (is_stopngo_alarm() == 0) {
            if (param1 == 1) {
                AdasDebug(-1, ADAS_DASHES);
                AdasDebug(-1, ADAS_RED "[EVENT] Stop&Go - Go !!! " ADAS_COLOR_END "\n");
                AdasDebug(-1, ADAS_DASHES);
                // Counted so that further Go detections stay silent until AppSetAdasSpeed or
                // AppAdasRefresh clears the count.
                add_stopngo_alarm();
                AppUiCommand(APP_MSG_ID_UI_STOP_GO);
            } else {
                AdasDebug(3, "Stop&Go param error. param1:%d\n", param1);
            }
        }
    } else if (info.ldwsEnable <= 0) {
        AdasDebug(3, "LDWS is disable. callback skip.\n");
    } else if (param1 == 2) {
        AdasDebug(-1, "[EVENT] LDWS <<<=== \n");
        AppUiCommand(APP_MSG_ID_UI_LDWS_LEFT);
    } else if (param1 == 3) {
        AdasDebug(-1, "[EVENT] LDWS ===>>> \n");
        AppUiCommand(APP_MSG_ID_UI_LDWS_RIGHT);
    } else {
        AdasDebug(3, "LDWS param error. param1:%d\n", param1);
    }
    AdasDebug(3, "gpsConnect:%d, gpsSpeed:%d, ldwsEnable:%d, stopngoEnable:%d\n", info.gpsConnect, info.gpsSpeed,
              info.ldwsEnable, info.stopngoEnable);
    return 0;
}

// adas_callback takes adasLock itself through the alarm count functions, so it must get a copy
// rather than run under the lock.
static ADAS_INFO AdasInfoCopy()
{
    pthread_mutex_lock(&adasLock);
    ADAS_INFO copy = adasInfo;
    pthread_mutex_unlock(&adasLock);
    return copy;
}

static void* AppAdasThread(void* arg)
{
    (void)arg;
    SYSTEM_MESSAGE message;
    AdasDebug(0, "run App Adas Thread\n");
    while (thread_adas_app_run) {
        if (SystemMessageReceive(&message, APP_MSG_TYPE_ADAS, 1) <= 0) {
            // The pause keeps an empty queue from spinning the loop; the run flag is checked again
            // after it.
            usleep(30000);
            continue;
        }
        AppUiMessageFree(&message);
        switch (message.id) {
        case APP_MSG_ID_ADAS_ENCODING_UPDATE:
            AdasDebug(4, "app adas msg : APP_MSG_ID_ADAS_ENCODING_UPDATE(param1:%d,param2:%d)\n", message.param1,
                      message.param2);
            adas_callback(AdasInfoCopy(), message.param1, message.param2);
            break;
        case APP_MSG_ID_ADAS_DECODING_UPDATE:
            AdasDebug(4, "app adas msg : APP_MSG_ID_ADAS_DECODING_UPDATE\n");
            // 10 matches none of the detection codes 1, 2 and 3, so this message can lead to debug
            // lines but not to an alarm.
            adas_callback(AdasInfoCopy(), 10, 0);
            break;
        case APP_MSG_ID_ADAS_DECODING_START:
            AdasDebug(4, "app adas msg : APP_MSG_ID_ADAS_DECODING_START\n");
            break;
        case APP_MSG_ID_ADAS_DECODING_STOP:
            AdasDebug(4, "app adas msg : APP_MSG_ID_ADAS_DECODING_STOP\n");
            break;
        default:
            AppDebug(-1, "app adas msg : Unknown msg - %ld\n", static_cast<long>(message.id));
            break;
        }
    }
    AdasDebug(0, "stop App Adas Thread\n");
    return nullptr;
}

void AppAdasCreateThread()
{
    // Set before the thread exists, since a thread that saw 0 at its first check would end at
    // once.
    thread_adas_app_run = 1;
    int error = pthread_create(&adasThread, nullptr, AppAdasThread, nullptr);
    if (error != 0) {
        thread_adas_app_run = 0;
        AdasDebug(-1, "App Adas Interface - create error:%d(%s)\n", error, strerror(error));
        return;
    }
    adasThreadStarted = 1;
    AdasDebug(0, "App Adas Interface - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(adasThread));
}

void AppAdasDestroyThread()
{
    // Makes a call without a running thread, or a second call, do nothing.
    if (!adasThreadStarted) return;
    // Must be cleared before the join, which would otherwise wait for a loop that does not end.
    thread_adas_app_run = 0;
    usleep(1000);
    AppThreadJoin(adasThread);
    adasThreadStarted = 0;
    AdasDebug(0, "App Adas Destroy\n");
}

/* Service files */

static FILE* AdasServiceFile(const char* name)
{
    char path[128];
    snprintf(path, sizeof path, "%s/%s/%s", "/mnt/mmc", ".CONFIG", name);
    return fopen(BoardPath(path).c_str(), "r");
}

// Returns the level from "adas.txt", or 0 without that file or with no number in it.
int AppAdasDebugCheck()
{
    // Cleared first, so overrides from an earlier call do not outlive a removed or shortened file.
    ldwsLeftAngle = ldwsRightAngle = ldwsHeightOffset = ldwsVertexBoxVgap = ldwsVertexBoxHgap = 0;
    FILE* file = AdasServiceFile("ldws.txt");
    if (file != nullptr) {
        // One value per line in this order. A shorter file leaves the rest at 0, not set, and so
        // does a line that is not a number.
        int* values[5] = {&ldwsLeftAngle, &ldwsRightAngle, &ldwsHeightOffset, &ldwsVertexBoxVgap, &ldwsVertexBoxHgap};
        char line[64];
        int got = 0;
        while (got < 5 && fgets(line, sizeof line, file) != nullptr) *values[got++] = atoi(line);
        // The angles count only as a pair: a file with just one line sets neither.
        if (got < 2) ldwsLeftAngle = ldwsRightAngle = 0;
        fclose(file);
        AdasDebug(0, "LDWS Angle. Left:%d, Right:%d, heightOffset:%d, vertex_box_vgap:%d, vertex_box_hgap:%d\n",
                  ldwsLeftAngle, ldwsRightAngle, ldwsHeightOffset, ldwsVertexBoxVgap, ldwsVertexBoxHgap);
    }
    int level = 0;
    file = AdasServiceFile("adas.txt");
    if (file != nullptr) {
        char line[64];
        if (fgets(line, sizeof line, file) != nullptr) level = atoi(line);
        fclose(file);
        AdasDebug(0, "ADAS Debug OSD Enable. Level:%d\n", level);
    }
    return level;
}
