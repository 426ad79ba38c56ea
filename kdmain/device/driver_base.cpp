/*
 * Provides the common base of the device drivers: name and id, the enable and running flags, an
 * optional worker thread, an interruptible sleep and levelled debug output. A derived driver calls
 * DriverSetup, then either NoWorkerStart or WorkerStart. The worker is expected to loop while
 * running is set and to pause through Sleep, which WorkerStop cuts short before it joins the
 * thread. The stop mutex and condition tie those two together.
 */
#include "driver_base.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "clock_service.h"
#include "debug_print.h"
#include "platform_util.h"

#define DRIVER_NAME_SIZE 128

CDriverBase::CDriverBase()
    : running(0), name(nullptr), debugLevel(0), id(-1), enabled(0), period(0), thread(),
      threadResult(0), threadStarted(0), workerKind(0), wakePending(0), clock(Clock_GetSystemElapseMSEC)
{
    pthread_mutex_init(&stopMutex, nullptr);
    pthread_mutexattr_t recursive;
    pthread_mutexattr_init(&recursive);
    // Recursive, so a method that holds the state lock can call another one that takes it.
    pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&stateMutex, &recursive);
    pthread_mutexattr_destroy(&recursive);
    // The condition times its waits on the monotonic clock, so a change of
    // the wall clock neither stretches nor cuts a sleep.
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&stopCondition, &attributes);
    pthread_condattr_destroy(&attributes);
}

CDriverBase::~CDriverBase()
{
    // The worker has to be joined first, since it may still use the name, the mutexes and the
    // condition released below.
    WorkerStop();
    if (name != nullptr) {
        bbMemFree(name);
        name = nullptr;
    }
    pthread_cond_destroy(&stopCondition);
    pthread_mutex_destroy(&stopMutex);
    pthread_mutex_destroy(&stateMutex);
}

void CDriverBase::DriverSetup(int driverId, const char* driverName, const char* debugVariable)
{
    debugLevel = DebugLevelFromEnv(debugVariable);
    id = driverId;
    enabled = 0;
    threadResult = 0;
    threadStarted = 0;
    name = static_cast<char*>(bbMemAlloc(DRIVER_NAME_SIZE));
    if (name != nullptr) {
        memset(name, 0, DRIVER_NAME_SIZE);
        // Copies at most 127 characters; the cleared buffer supplies the terminator. If the
        // allocation failed, name stays null and GetName returns an empty string.
        if (driverName != nullptr) strncpy(name, driverName, DRIVER_NAME_SIZE - 1);
    }
}

void CDriverBase::DriverCreated()
{
    DrvDebug(0, "%s, ID:%d, Dbg:%d\n", GetName(), id, debugLevel);
}

int CDriverBase::GetId()
{
    return id;
}

char* CDriverBase::GetName()
{
    static char noName[] = "";
    return name != nullptr ? name : noName;
}

void CDriverBase::Init()
{
    NoWorkerStart();
}

void CDriverBase::NoWorkerStart()
{
    workerKind = 0;
    running = 1;
}

static std::atomic<int> allHandStepped(0);

void CDriverBase::SetAllHandStepped(int on)
{
    allHandStepped = on;
}

void CDriverBase::WorkerStart(int periodMs, void* (*entry)(void*), bool handStepped)
{
    workerKind = 1;
    period = periodMs;
    // Set before the thread is created, because a worker that saw 0 would take it as a stop.
    // Hand-stepped devices return just below with running set but no thread, so they can be
    // enabled as usual.
    running = 1;
    if (handStepped || allHandStepped) return;
    threadResult = pthread_create(&thread, nullptr, entry, this);
    if (threadResult != 0) {
        DrvDebug(-1, "thread - create error:%d(%s)\n", threadResult, strerror(threadResult));
        // running stays 1 here, while threadStarted stays 0 and keeps WorkerStop from joining a
        // thread that does not exist.
        return;
    }
    threadStarted = 1;
    // The thread carries the device's name (at most 15 characters), for top -H and debuggers.
    char threadName[16];
    // pthread_setname_np refuses longer names, so they are cut: "PowerCtrl Driver" would become
    // "PowerCtrl Drive".
    snprintf(threadName, sizeof(threadName), "%s", GetName());
    pthread_setname_np(thread, threadName);
    DrvDebug(0, "thread - create ok : pid - %d, tid - %ld\n", threadResult, static_cast<long>(thread));
}

// A second call returns at once, so Exit followed by the destructor is fine. It must not run on
// the worker itself, which cannot join itself.
void CDriverBase::WorkerStop()
{
    if (!running) return;
    pthread_mutex_lock(&stopMutex);
    // Cleared under the mutex, so Sleep cannot check the flag and then miss the broadcast.
    running = 0;
    enabled = 0;
    pthread_cond_broadcast(&stopCondition);
    pthread_mutex_unlock(&stopMutex);
    usleep(1000);
    if (threadStarted) {
        pthread_join(thread, nullptr);
        threadStarted = 0;
    }
    DrvDebug(2, "thread - destroy\n");
}

// For additional threads with their own run flag. It does not signal the condition, so the thread
// must notice the cleared flag by itself or the join keeps waiting.
void CDriverBase::ThreadStop(pthread_t handle, int* started, std::atomic<int>* flag, const char* line)
{
    if (!*started) return;
    *flag = 0;
    usleep(1000);
    pthread_join(handle, nullptr);
    *started = 0;
    DrvDebug(2, "%s", line);
}

void CDriverBase::Exit()
{
    if (workerKind) WorkerStop();
}

void CDriverBase::Enable()
{
    if (!workerKind) {
        enabled = 1;
        DrvDebug(0, "enable\n");
        return;
    }
    // A stopped worker cannot be enabled again; devices without a worker skip this check.
    if (!running) {
        DrvDebug(-1, "thread enable error - already destroy\n");
        return;
    }
    enabled = 1;
    DrvDebug(0, "thread enable\n");
}

void CDriverBase::Disable()
{
    if (!workerKind) {
        enabled = 0;
        DrvDebug(0, "disable\n");
        return;
    }
    if (!running) {
        DrvDebug(-1, "thread disable error - already destroy\n");
        return;
    }
    enabled = 0;
    DrvDebug(0, "thread disable\n");
}

unsigned char CDriverBase::IsEnable()
{
    return enabled;
}

// Returns 0 when the driver is stopping, and 1 when the time is up or a wake is pending. Below 1
// ms it returns 1 without looking at running.
int CDriverBase::Sleep(int ms)
{
    if (ms < 1) return 1;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // Carries the overflow: 900 ms into a second plus 250 ms gives the next second and 150 ms.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    int result = 1;
    pthread_mutex_lock(&stopMutex);
    // The deadline is absolute, so a spurious wakeup only repeats the checks and does not lengthen
    // the sleep.
    for (;;) {
        if (!running) {
            result = 0;
            break;
        }
        if (wakePending) break;
        if (pthread_cond_timedwait(&stopCondition, &stopMutex, &deadline) == ETIMEDOUT) {
            result = running ? 1 : 0;
            break;
        }
    }
    pthread_mutex_unlock(&stopMutex);
    return result;
}

// A pending wake is not used up by Sleep: later sleeps also return at once until this is called
// with 0.
void CDriverBase::SleepWake(int pending)
{
    pthread_mutex_lock(&stopMutex);
    wakePending = pending;
    if (pending) pthread_cond_broadcast(&stopCondition);
    pthread_mutex_unlock(&stopMutex);
}

// Affects ClockMSec only; Sleep reads the monotonic clock directly.
void CDriverBase::SetClock(int64_t (*newClock)())
{
    clock = newClock != nullptr ? newClock : Clock_GetSystemElapseMSEC;
}

int64_t CDriverBase::ClockMSec()
{
    return clock.load()();
}

int CDriverBase::IsRunning()
{
    return running;
}

int CDriverBase::GetDebugLevel()
{
    return debugLevel;
}

int CDriverBase::GetPeriod()
{
    return period;
}

void CDriverBase::DrvDebugV(int level, const char* format, va_list args)
{
    // With debug level 0, levels 0 and -1 are printed and 2 is dropped. Errors use -1, which
    // passes at any setting.
    if (level > debugLevel && level != -1) return;
    char prefix[DRIVER_NAME_SIZE + 4];
    snprintf(prefix, sizeof(prefix), "[%s] ", GetName());
    DebugVPrint(prefix, format, args);
}

void CDriverBase::DrvDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DrvDebugV(0, format, args);
    va_end(args);
}

void CDriverBase::DrvDebug(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DrvDebugV(level, format, args);
    va_end(args);
}

void CDriverBase::DrvEvent(int level, const char* format, ...)
{
    if (level > debugLevel && level != -1) return;
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    static const char dashes[] = "------------------------------------------------------------\n";
    DrvDebug(level, "%s", dashes);
    // The finished text goes through "%s", so a percent sign in it is not read as a format.
    DrvDebug(level, KD_COLOR_RED "%s" KD_COLOR_END "\n", text);
    DrvDebug(level, "%s", dashes);
}
