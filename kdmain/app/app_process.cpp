// Process-wide functions: debug print, identity, program directory, child
// processes, CPU-usage thread and the usage report.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "board.h"
#include "platform_util.h"

APP_CONTEXT appContext;
int appChipId;
int appDebugLevel;
pthread_mutex_t recordInfoLock = PTHREAD_MUTEX_INITIALIZER;
int pendingStopType = -1;
int startFailCode = -1;
int lastErrorCode = -1;
int speakerVolumeOverride = -1;

#define APP_DEBUG_TEXT_SIZE 1024

void AppDebug(int level, const char* format, ...)
{
    if (appContext.debugText == nullptr || level > appDebugLevel) return;
    // Composed on the caller's stack so that threads never share a half-built line.
    char line[APP_DEBUG_TEXT_SIZE];
    int used = snprintf(line, sizeof(line), "[APP] ");
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    printf("%s", line);
}

void AppDebugInit()
{
    const char* level = getenv("BB_DEBUG_APP");
    appDebugLevel = level != nullptr ? atoi(level) : 0;
    // Once per process: a second call keeps the buffer it has.
    if (appContext.debugText == nullptr) appContext.debugText = static_cast<char*>(bbMemAlloc(APP_DEBUG_TEXT_SIZE));
    if (appContext.debugText != nullptr) memset(appContext.debugText, 0, APP_DEBUG_TEXT_SIZE);
}

void SetModelName()
{
    memset(appContext.modelName, 0, sizeof(appContext.modelName));
    strncpy(appContext.modelName, APP_MODEL_NAME, sizeof(appContext.modelName) - 1);
    AppDebug(-1, "MODEL : %s(%s)\n", appContext.modelName, APP_MODEL_NAME);
}

char* GetModelName()
{
    return appContext.modelName;
}

int AppSetChipID()
{
    appChipId = APP_CHIP_ID;
    AppDebug(-1, "AppSetChipID : %d\n", appChipId);
    return appChipId;
}

int AppGetChipID()
{
    return appChipId;
}

// Folds "." and ".." out of an absolute path, by its text alone.
static void AppNormalizePath(const char* path, char* out, size_t size)
{
    char work[PATH_MAX];
    strncpy(work, path, sizeof(work) - 1);
    work[sizeof(work) - 1] = '\0';
    const char* parts[PATH_MAX / 2];
    int count = 0;
    char* save = nullptr;
    for (char* part = strtok_r(work, "/", &save); part != nullptr; part = strtok_r(nullptr, "/", &save)) {
        if (strcmp(part, ".") == 0) continue;
        if (strcmp(part, "..") == 0) {
            if (count > 0) count--;
            continue;
        }
        parts[count++] = part;
    }
    size_t used = 0;
    out[0] = '\0';
    for (int i = 0; i < count && used + 1 < size; i++) {
        int written = snprintf(out + used, size - used, "/%s", parts[i]);
        if (written < 0) break;
        used += static_cast<size_t>(written);
    }
    if (count == 0) snprintf(out, size, "/");
}

// The directory of the program file, resolved against the working directory
// so that "./kdmain" and "../bin/kdmain" both name the folder the program
// lies in. A bare name means the program came from the search path: the
// board's program folder. A program or working folder inside the board
// folder is taken by its board path, which fits the record however long the
// board folder's own path is.
void SetCurrPath(char* programPath)
{
    std::string program = programPath != nullptr ? BoardUnmapPath(programPath) : "";
    std::string workDir;
    std::string directory;
    size_t slash = program.rfind('/');
    memset(appContext.appPath, 0, sizeof(appContext.appPath));

    if (slash != std::string::npos) {
        directory = program.substr(0, slash);
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)) != nullptr) workDir = BoardUnmapPath(cwd);
        std::string absolute;
        if (program[0] == '/') {
            absolute = directory.empty() ? "/" : directory;
        } else {
            absolute = workDir + "/" + directory;
        }
        char resolved[PATH_MAX];
        AppNormalizePath(absolute.c_str(), resolved, sizeof(resolved));
        if (strlen(resolved) >= sizeof(appContext.appPath)) AppDebug(-1, "App Curr Path too long:%s\n", resolved);
        snprintf(appContext.appPath, sizeof(appContext.appPath), "%s", resolved);
    } else {
        strncpy(appContext.appPath, APP_DEFAULT_PATH, sizeof(appContext.appPath) - 1);
    }
    AppDebug(-1, "App Curr Path:%s(%s, %s)\n", appContext.appPath, workDir.c_str(), directory.c_str());
}

char* GetCurrPath()
{
    return appContext.appPath;
}

void AppSetPlayerStartMode(int mode)
{
    if (mode < 1) {
        appContext.playerStartMode = 0;
        return;
    }
    appContext.playerStartMode = mode;
    if (AppIsRunning("kdcapture") < 0) {
        AppDebug(0, "KDMAIN run KDCAPTURE.\n");
        AppCallRecord();
    }
}

void AppSetUpgradeMode()
{
    appContext.upgradeMode = 1;
}

int AppGetUpgradeMode()
{
    return appContext.upgradeMode;
}

void AppSetSystemInitMode(int mode)
{
    appContext.systemInitMode = mode;
}

// The programs this controller starts and reaps: whether one was ever
// started, and how many of its processes are not yet reaped.
typedef struct {
    const char* name;
    int started;
    int running;
} APP_CHILD;

typedef struct {
    pid_t pid;
    APP_CHILD* child;
} APP_CHILD_REAP;

pthread_mutex_t appChildLock = PTHREAD_MUTEX_INITIALIZER;
static APP_CHILD appChildren[] = {{"kdscreen", 0, 0}, {"kdcapture", 0, 0}};

static APP_CHILD* AppChildFind(const char* name)
{
    for (APP_CHILD& child : appChildren) {
        if (strcmp(child.name, name) == 0) return &child;
    }
    return nullptr;
}

// One process of the child is about to start: the records sent to it from
// now on wait for it. Returns whether the child had been started before.
static int AppChildStarting(APP_CHILD* child)
{
    if (child == nullptr) return 0;
    pthread_mutex_lock(&appChildLock);
    int before = child->started;
    child->started = 1;
    child->running++;
    pthread_mutex_unlock(&appChildLock);
    return before;
}

// The start failed: the child is as it was before.
static void AppChildStartFailed(APP_CHILD* child, int startedBefore)
{
    if (child == nullptr) return;
    pthread_mutex_lock(&appChildLock);
    child->started = startedBefore;
    child->running--;
    pthread_mutex_unlock(&appChildLock);
}

static void AppChildReaped(APP_CHILD* child)
{
    if (child == nullptr) return;
    pthread_mutex_lock(&appChildLock);
    child->running--;
    pthread_mutex_unlock(&appChildLock);
}

int AppChildEnded(const char* name)
{
    const APP_CHILD* child = AppChildFind(name);
    return child != nullptr && child->started && child->running == 0 ? 1 : 0;
}

static void* AppChildReaper(void* arg)
{
    APP_CHILD_REAP* reap = static_cast<APP_CHILD_REAP*>(arg);
    int status = 0;
    while (waitpid(reap->pid, &status, 0) < 0 && errno == EINTR) {
    }
    AppChildReaped(reap->child);
    delete reap;
    return nullptr;
}

// Starts a program of the program directory in the background, without a
// shell: the arguments go to it as they are. The child is reaped when it
// ends. It counts as running from before its start, so that the records
// sent to it from then on wait for it.
static int AppSpawn(const char* program, const char* const* arguments, int count)
{
    char path[PATH_MAX];
    snprintf(path, sizeof(path), "%s/%s", appContext.appPath, program);
    std::vector<std::string> argv = {path};
    for (int i = 0; i < count; i++) argv.push_back(arguments[i]);
    APP_CHILD* child = AppChildFind(program);
    int startedBefore = AppChildStarting(child);
    int pid = BoardSpawn(argv);
    if (pid < 0) {
        int error = errno;
        AppChildStartFailed(child, startedBefore);
        AppDebug(-1, "%s - start error:%d(%s)\n", path, error, strerror(error));
        return 0;
    }
    APP_CHILD_REAP* reap = new APP_CHILD_REAP{pid, child};
    pthread_t reaper;
    pthread_attr_t threadAttributes;
    pthread_attr_init(&threadAttributes);
    pthread_attr_setdetachstate(&threadAttributes, PTHREAD_CREATE_DETACHED);
    int result = pthread_create(&reaper, &threadAttributes, AppChildReaper, reap);
    pthread_attr_destroy(&threadAttributes);
    if (result != 0) {
        // Never reaped, it counts as running for good: its records stay.
        AppDebug(-1, "%s - reaper create error:%d(%s)\n", path, result, strerror(result));
        delete reap;
    }
    return 1;
}

void AppCallGui()
{
    char command[256];
    const char* mode = appContext.systemInitMode ? "INITPOWERON" : "POWERON";
    char name[48];
    char start[24];
    snprintf(name, sizeof(name), "-n%s", appContext.modelName);
    snprintf(start, sizeof(start), "-s%s", mode);
    if (appContext.upgradeMode == 1) {
        const char* arguments[] = {name, start, "-u"};
        AppSpawn("kdscreen", arguments, 3);
        snprintf(command, sizeof(command), "%s/%s -n%s -s%s -u &", appContext.appPath, "kdscreen", appContext.modelName,
                 mode);
    } else {
        const char* arguments[] = {name, start};
        AppSpawn("kdscreen", arguments, 2);
        snprintf(command, sizeof(command), "%s/%s -n%s -s%s &", appContext.appPath, "kdscreen", appContext.modelName,
                 mode);
    }
    AppDebug(0, "%s\n", command);
}

void AppCallRecord()
{
    char command[256];
    AppSpawn("kdcapture", nullptr, 0);
    snprintf(command, sizeof(command), "%s/%s &", appContext.appPath, "kdcapture");
    AppDebug(0, "%s\n", command);
}

void AppCallFactoryRecord()
{
    char command[256];
    const char* arguments[] = {"-r2", "-c2", "-f1"};
    AppSpawn("kdcapture", arguments, 3);
    snprintf(command, sizeof(command), "%s/%s -r2 -c2 -f1 &", appContext.appPath, "kdcapture");
    AppDebug(0, "%s\n", command);
}

void* AppMonitorCpuUsage(void* arg)
{
    int handle = KLVUTIL_UsageCpuOpen();
    while (appContext.cpuMonitorRun) {
        KLVUTIL_CPU_USAGE sample;
        memset(&sample, 0, sizeof(sample));
        if (KLVUTIL_UsageCpuGet(handle, &sample)) {
            sample.name[sizeof(sample.name) - 1] = '\0';
            AppDebug(-1, "%s: USR %d%% / SYS %d%% (%d%%)\n", sample.name, sample.user, sample.system, sample.total);
            appContext.cpuUser = sample.user;
            appContext.cpuSystem = sample.system;
        }
        // 5 s in short steps, so that the join at the end does not wait them out.
        for (int i = 0; i < 50 && appContext.cpuMonitorRun; i++) usleep(100000);
    }
    KLVUTIL_UsageCpuClose(handle);
    return nullptr;
}

// Reads one "Name:   123 kB" number.
static int AppMemValue(const char* line)
{
    char label[128];
    int value = 0;
    if (sscanf(line, "%127[^0-9]%d[0-9]", label, &value) < 2) return 0;
    return value;
}

void AppDisplayUsage(int unused)
{
    KDMAIN_INFO* info = &appContext.info;
    int total = 100;
    int freeMem = 0;
    int buffers = 0;
    int cached = 0;
    int cmaTotal = 0;
    int cmaFree = 0;
    int used = 0;
    int totalMB = total >> 10;

    FILE* file = fopen(BoardPath("/proc/meminfo").c_str(), "r");
    if (file != nullptr) {
        char line[128];
        int afterCached = 0;
        for (int n = 0; n < 45 && fgets(line, sizeof(line), file) != nullptr; n++) {
            if (!afterCached) {
                if (strncmp(line, "MemTotal:", 9) == 0) total = AppMemValue(line);
                else if (strncmp(line, "MemFree:", 8) == 0) freeMem = AppMemValue(line);
                else if (strncmp(line, "Buffers:", 8) == 0) buffers = AppMemValue(line);
                else if (strncmp(line, "Cached:", 7) == 0) {
                    cached = AppMemValue(line);
                    afterCached = 1;
                }
            } else if (strncmp(line, "CmaTotal:", 9) == 0) {
                cmaTotal = AppMemValue(line);
            } else if (strncmp(line, "CmaFree:", 8) == 0) {
                cmaFree = AppMemValue(line);
            }
        }
        fclose(file);
        used = ((total - freeMem) >> 10) - (buffers >> 10) - (cached >> 10);
        totalMB = total >> 10;
    } else {
        totalMB = total;
    }

    AppDebug(-1, "Temp:%03d 'C. Volt:%02.1f V GPS:%d dB\n", info->temperature, static_cast<double>(info->voltageLevel),
             info->gpsSnr);
    if (totalMB == 0) {
        AppDebug(-1, "MEM: total mem error:0\n");
    } else {
        char text[256];
        snprintf(text, sizeof(text), "MEM: %dM/%dM %d%% (CMA %dM/%dM, free %.1fM)", used, totalMB, used * 100 / totalMB,
                 (cmaTotal - cmaFree) >> 10, cmaTotal >> 10, cmaFree / 1024.0);
        AppDebug(-1, "%s\n", text);
    }
    appContext.usageReport[0] = used;
    appContext.usageReport[1] = totalMB;
    appContext.usageReport[2] = appContext.cpuUser;
    appContext.usageReport[3] = appContext.cpuSystem;
}
