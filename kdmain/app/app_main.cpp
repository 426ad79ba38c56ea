// Start-up, runs and shutdown of the controller process, and the fatal-signal
// clean-up.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app.h"
#include "app_adas.h"
#include "app_ipc.h"
#include "app_power.h"
#include "app_record.h"
#include "app_sound.h"
#include "app_thread.h"
#include "board_lasting.h"
#include "clock_service.h"
#include "device_manager.h"
#include "ipc_service.h"
#include "log.h"
#include "platform_util.h"
#include "sdcard.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "timer_service.h"

void AppStart()
{
    APP_CONTEXT* app = &appContext;
    memset(&app->info, 0, sizeof(app->info));
    app->parkTimeoutValue = 0;
    app->parkTimeout = 0;

    AppCallGui();

    app->ipcThreadRun = 1;
    int result = pthread_create(&app->ipcThread, nullptr, IPCAppInterfaceThread, nullptr);
    if (result != 0) {
        AppDebug(-1, "IPC App Interface - create error:%d(%s)\n", result, strerror(result));
    } else {
        app->ipcThreadStarted = 1;
        AppDebug(0, "IPC App Interface - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(app->ipcThread));
    }

    AppAdasCreateThread();

    app->cpuMonitorRun = 1;
    result = pthread_create(&app->cpuThread, nullptr, AppMonitorCpuUsage, nullptr);
    if (result != 0) {
        AppDebug(-1, "AppMonitorCpuUsage - create error:%d(%s)\n", result, strerror(result));
    } else {
        app->cpuThreadStarted = 1;
        AppDebug(0, "AppMonitorCpuUsage - create ok : ret - %d, tid - %ld\n", result, static_cast<long>(app->cpuThread));
    }
}

void AppInit(POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    int64_t ms = Clock_GetSystemElapseMSEC();
    AppDebug(0, "[Elapse Init] time: %d.%03dsec\n", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));

    memset(&app->info, 0, sizeof(app->info));
    app->rearConnected = 0;
    snprintf(app->info.version, sizeof(app->info.version), "%d.%d%d", APP_VERSION_MAJOR, APP_VERSION_MINOR,
             APP_VERSION_PATCH);
    memcpy(app->info.modelName, app->modelName, sizeof(app->info.modelName));
    app->info.sdStatus = -1;
    app->info.powerStatus = 0;
    AppDebug(0, ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> KDMAIN_INFO size is OK(%d/%d).\n", static_cast<int>(sizeof(KDMAIN_INFO)),
             IPC_MESSAGE_DATA_MAX);

    pthread_mutex_lock(&recordInfoLock);
    memset(&app->recordInfo, 0, sizeof(app->recordInfo));
    app->recordInfo.recordStatus = -1;
    pthread_mutex_unlock(&recordInfoLock);
    AppDebug(0, ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> KDCAPTURE_INFO size is OK(%d/%d).\n",
             static_cast<int>(sizeof(KDCAPTURE_INFO)), IPC_MESSAGE_DATA_MAX);

    AppThreadReset();
    pendingStopType = -1;
    startFailCode = -1;
    lastErrorCode = -1;
    app->serviceOption1 = -1;
    app->serviceOption2 = -1;
    app->quickPowerOff = 0;
    app->gpsAnnounceSkip = 0;

    DeviceDrvStopWithRecord();
    *result = AppThread();
    AppPlaySettingOut(1);
    KillAllTimer();
}

// Set while the fatal-signal clean-up runs; its joins must not wait forever
// for a thread that is stuck in the signal handler. A main thread already in
// its shutdown reads it too; the fault thread is set before it.
static std::atomic<int> appSignalCleanup;
static pthread_t appFaultThread;
static int appFaultThreadKnown;

void AppThreadJoin(pthread_t thread)
{
    if (!appSignalCleanup) {
        pthread_join(thread, nullptr);
        return;
    }
    if (appFaultThreadKnown && pthread_equal(thread, appFaultThread)) return;
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 3;
    pthread_timedjoin_np(thread, nullptr, &until);
}

void AppDestroy(int final)
{
    APP_CONTEXT* app = &appContext;
    if (final) {
        AppPlayStopWait(0);
        if (app->ipcThreadStarted) {
            app->ipcThreadRun = 0;
            usleep(1000);
            AppThreadJoin(app->ipcThread);
            app->ipcThreadStarted = 0;
            AppDebug(0, "IPC App Destroy\n");
        }
        AppAdasDestroyThread();
    }
    if (app->info.playEnter) {
        AppDebug(0, "++++++++++++++++++++++++++++++++++\n");
        AppDebug(0, " Player Run. Kill player process. \n");
        AppDebug(0, "++++++++++++++++++++++++++++++++++\n");
        app->info.playEnter = 0;
        KillApp("kdreplay", AppIsRunning("kdreplay"));
    }
    if (app->info.settingEnter) {
        AppDebug(0, "Gui Setting.\n");
        app->info.settingEnter = 0;
        if (IsSettingUpdate()) {
            ClearSettingUpdate();
            AppDebug(0, "+++++++++++++++++++++++++++++++++++++++++++\n");
            AppDebug(0, " App Setting Crash. Setting Update Cancel. \n");
            AppDebug(0, " (Power off(or reset) on Gui Setting)      \n");
            AppDebug(0, "+++++++++++++++++++++++++++++++++++++++++++\n");
        }
    }
    if (CSDcard::SDReady(0) > 0) CloseSetting(1);
    if (!final) return;

    if (app->cpuThreadStarted) {
        app->cpuMonitorRun = 0;
        AppThreadJoin(app->cpuThread);
        app->cpuThreadStarted = 0;
    }
    AppAdasDeInit();
    AppRecordDeinit();
}

// Runs a teardown step; during the fatal-signal clean-up it is given at
// most a few seconds, since a thread stuck in the handler may hold what the
// step waits for.
static void* AppStepThread(void* arg)
{
    int (*step)() = reinterpret_cast<int (*)()>(arg);
    step();
    return nullptr;
}

static void AppTeardownStep(int (*step)())
{
    if (!appSignalCleanup) {
        step();
        return;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, AppStepThread, reinterpret_cast<void*>(step)) != 0) return;
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 3;
    if (pthread_timedjoin_np(thread, nullptr, &until) != 0) pthread_detach(thread);
}

void DeInit()
{
    puts("KDMAIN kill KDSCREEN.");
    KillApp("kdscreen", AppIsRunning("kdscreen"));
    puts("KDMAIN kill KDREPLAY.");
    KillApp("kdreplay", AppIsRunning("kdreplay"));
    DeviceDrvDestroy();
    AppTeardownStep(TimerDestroy);
    IPCMessageRemove();
    SystemMessageRemove();
}

// ---- the main thread's stop for the signal clean-up -------------------------
//
// The clean-up tears down what start-up and the runs build, so it must not run
// while the main thread is still building or using it. The main thread passes
// stop points between its steps; once the clean-up asks, it stays at the next
// one, and the clean-up begins its teardown only then.

enum class AppMainState { Running, Stopped, ShuttingDown };

struct APP_MAIN_GATE {
    std::mutex lock;
    std::condition_variable changed;
    bool stopAsked = false;
    AppMainState state = AppMainState::Running;
};

// Never destroyed: the clean-up may still wait on it while the main thread's
// exit() runs the destructors.
static APP_MAIN_GATE& AppMainGate()
{
    return board::Lasting<APP_MAIN_GATE>();
}

static pthread_t appMainThread;
static int appMainThreadKnown;

// How long the clean-up waits for the main thread: past the longest step
// (the device start-up waits up to 10 s for the battery).
static const int APP_MAIN_STOP_WAIT_MS = 30000;

[[noreturn]] static void AppMainPark(std::unique_lock<std::mutex>& hold)
{
    AppMainGate().state = AppMainState::Stopped;
    AppMainGate().changed.notify_all();
    hold.unlock();
    for (;;) pause();
}

void AppMainStopPoint()
{
    std::unique_lock<std::mutex> hold(AppMainGate().lock);
    if (AppMainGate().stopAsked) AppMainPark(hold);
}

void AppMainRestBegin()
{
    APP_MAIN_GATE& gate = AppMainGate();
    std::lock_guard<std::mutex> hold(gate.lock);
    if (gate.state == AppMainState::Running) gate.state = AppMainState::Stopped;
    gate.changed.notify_all();
}

void AppMainRestEnd()
{
    APP_MAIN_GATE& gate = AppMainGate();
    std::unique_lock<std::mutex> hold(gate.lock);
    if (gate.stopAsked) AppMainPark(hold);
    gate.state = AppMainState::Running;
}

// The main thread's own shutdown has begun: a signal from now on leaves the
// teardown to it. One that came before stops it here.
static void AppMainShutdownBegin()
{
    APP_MAIN_GATE& gate = AppMainGate();
    std::unique_lock<std::mutex> hold(gate.lock);
    if (gate.stopAsked) AppMainPark(hold);
    gate.state = AppMainState::ShuttingDown;
}

// For the clean-up: asks the main thread to stop and waits for it. A main
// thread that took a crash itself stands in the handler and runs no further.
static AppMainState AppMainStop()
{
    APP_MAIN_GATE& gate = AppMainGate();
    std::unique_lock<std::mutex> hold(gate.lock);
    gate.stopAsked = true;
    if (appFaultThreadKnown && appMainThreadKnown && pthread_equal(appFaultThread, appMainThread))
        return AppMainState::Stopped;
    if (gate.state == AppMainState::Running) AppDebug(0, "signal clean-up waits for the main thread to stop\n");
    auto settled = [&gate] { return gate.state != AppMainState::Running; };
    if (!gate.changed.wait_for(hold, std::chrono::milliseconds(APP_MAIN_STOP_WAIT_MS), settled)) {
        AppDebug(-1, "signal clean-up: the main thread did not stop within %d ms; tearing down anyway\n",
                 APP_MAIN_STOP_WAIT_MS);
        return AppMainState::Stopped;
    }
    return gate.state;
}

void AppSignalPowerOff(int sig)
{
    if (logDrv != nullptr) logDrv->BootLogPush(1, 23, sig);
}

static const int appSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void unregister_signal()
{
    for (int sig : appSignals) signal(sig, SIG_IGN);
}

// The handler only writes to these pipes (write and read are safe in a
// handler); the clean-up runs on its own thread, so a signal that arrives
// while some lock is held cannot hang the clean-up.
static int appSignalWake[2] = {-1, -1};
static int appStackRequest[2] = {-1, -1};
static int appStackDone[2] = {-1, -1};
static volatile sig_atomic_t appSignalTaken;

typedef struct {
    int sig;
    pthread_t thread;
} APP_SIGNAL_NOTE;

static int AppCrashSignal(int sig)
{
    return sig != SIGINT && sig != SIGTERM;
}

void AppSignalHandler(int sig)
{
    int saved = errno;
    int first = !appSignalTaken;
    appSignalTaken = 1;
    if (first) {
        APP_SIGNAL_NOTE note = {sig, pthread_self()};
        ssize_t ignored = write(appSignalWake[1], &note, sizeof(note));
        (void)ignored;
    }
    if (!AppCrashSignal(sig)) {
        errno = saved;
        return;
    }
    // A crash: this thread cannot go on. It prints its own call stack when
    // the clean-up asks, then waits for the end (at most 20 s, then it ends
    // the process itself).
    if (first) {
        char request;
        if (read(appStackRequest[0], &request, 1) == 1) {
            API_PrintCallStack();
            char done = 1;
            ssize_t ignored = write(appStackDone[1], &done, 1);
            (void)ignored;
        }
    }
    struct pollfd never = {-1, 0, 0};
    poll(&never, 0, 20000);
    _exit(1);
}

static void AppSignalLine(const char* text)
{
    puts(text);
}

static void* AppSignalCleanupThread(void* arg)
{
    // The signals go to the other threads; this one only waits to be woken.
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : appSignals) sigaddset(&handled, sig);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    APP_SIGNAL_NOTE note;
    while (read(appSignalWake[0], &note, sizeof(note)) != sizeof(note)) {
        if (errno != EINTR) return nullptr;
    }
    int sig = note.sig;
    if (AppCrashSignal(sig)) {
        appFaultThread = note.thread;
        appFaultThreadKnown = 1;
    }
    appSignalCleanup = 1;

    printf("KdMain Aborted by signal %s (%d)..\n", strsignal(sig), sig);
    int stack = 1;
    switch (sig) {
    case SIGINT: AppSignalLine("KdMain SIGINT.."); stack = 0; break;
    case SIGTERM: AppSignalLine("KdMain SIGTERM.."); stack = 0; break;
    case SIGILL: AppSignalLine("KdMain SIGILL.."); break;
    case SIGABRT: AppSignalLine("KdMain SIGABRT.."); break;
    case SIGBUS: AppSignalLine("KdMain SIGBUS.."); break;
    case SIGFPE: AppSignalLine("KdMain SIGFPE.."); break;
    case SIGSEGV: AppSignalLine("KdMain SIGSEGV.."); break;
    default: printf("KdMain unknown signal(%d)..\n", sig); break;
    }
    unregister_signal();
    fflush(stdout);
    if (stack) {
        // The stack worth printing is the faulting thread's own.
        char request = 1;
        ssize_t ignored = write(appStackRequest[1], &request, 1);
        (void)ignored;
        struct pollfd done = {appStackDone[0], POLLIN, 0};
        if (poll(&done, 1, 3000) == 1) {
            char value;
            ignored = read(appStackDone[0], &value, 1);
        }
    }

    // The main thread stops first, out of the controller loop's receive too:
    // its queue goes with DeInit.
    if (AppMainStop() == AppMainState::ShuttingDown) {
        AppDebug(0, "signal clean-up: the shutdown under way ends the unit\n");
        return nullptr;
    }
    AppDestroy(1);
    AppSignalPowerOff(sig);
    DeInit();
    DeviceDrvMicomDestroy();
    puts("----------------------------------------");
    puts("          app stoppped in handler       ");
    puts("----------------------------------------");
    fflush(stdout);
    exit(1);
}

void AppSignalInit()
{
    appMainThread = pthread_self();
    appMainThreadKnown = 1;
    if (pipe2(appSignalWake, O_CLOEXEC) != 0 || pipe2(appStackRequest, O_CLOEXEC) != 0 ||
        pipe2(appStackDone, O_CLOEXEC) != 0) {
        AppDebug(-1, "signal pipe - create error:%d(%s)\n", errno, strerror(errno));
    }
    pthread_t cleanup;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&cleanup, &attributes, AppSignalCleanupThread, nullptr) != 0) {
        AppDebug(-1, "signal clean-up thread - create error\n");
    }
    pthread_attr_destroy(&attributes);
    for (int sig : appSignals) {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = AppSignalHandler;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

int AppRunLoop()
{
    POWER_OFF result;
    for (;;) {
        AppMainStopPoint();
        AppInit(&result);
        if (result.command <= 0) return 1;

        AppMainStopPoint();
        DeviceDrvWatchdogPowerOffSet();
        AppDestroy(0);
        AppMainStopPoint();
        int mode = AppSystemPowerOff(result);
        printf("AppSystemPowerOff - power_mode : %d\n", mode);
        AppMainStopPoint();
        DeviceDrvMicomWaitEnd();

        if (mode == 3) {
            DeviceDrvWatchdogPowerOffCancel(1);
            puts("\n--------------------------");
            puts("     Enter Sleep Mode     ");
            puts("--------------------------\n");
            POWER_OFF wake = {0, 0};
            AppPowerOnWaitThread(&wake);
            if (wake.command > 0) {
                puts("\n------------------------------------");
                puts("     Exit Sleep Mode(Power Off)     ");
                puts("------------------------------------\n");
                return 1;
            }
            puts("\n----------------------------------");
            puts(DeviceDrvAccStatus() > 0 ? "\t Exit Sleep Mode(Restart)\t  " : "\t Exit Sleep Mode(Ongoing)\t  ");
            puts("----------------------------------\n");
            DeviceDrvRestart();
            continue;
        }
        DeviceDrvWatchdogOff();
        return mode;
    }
}

void AppShutdown(int mode)
{
    AppMainShutdownBegin();
    puts("kdmain DeviceDrvWatchdogOff");
    DeviceDrvWatchdogOff();
    puts("kdmain AppDestroy");
    AppDestroy(1);
    puts("kdmain unregister_signal");
    unregister_signal();
    puts("kdmain DeInit");
    DeInit();
    puts("\n----------------------------------------");
    printf("      End Of Blackbox Application(%d)   \n\n", mode);
    puts("----------------------------------------\n");

    DeviceDrvRunExtWDG();
    if (CSDcard::SDReady(0) > 0) sync();
    DeviceDrvSensorOff();
    fflush(stdout);
    int tries = 0;
    for (;;) {
        if (mode == 1) {
            printf("System power off(%d)\n", tries);
            fflush(stdout);
            DeviceDrvPowerOff();
            if (tries <= 4) {
                tries++;
            } else {
                puts("System reboot(Tried power off. but system alive because of DC in)");
                DeviceDrvSystemReboot(0);
            }
        } else {
            puts("System reboot");
            fflush(stdout);
            DeviceDrvSystemReboot(0);
        }
        usleep(100000);
    }
}
