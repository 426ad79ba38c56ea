// kdscreen's process shell below main: the start modes, GuiInit /
// GuiDestroy and the teardown after a fatal signal.
#include "gui_main.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filelist.h"
#include "gui_apps.h"
#include "gui_ipc.h"
#include "guiapi.h"
#include "ipc_catalogue.h"
#include "platform_util.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "timer_service.h"

namespace {

struct GUI_PROCESS {
    pthread_t uiThread;
    int uiThreadCreated;
    pthread_t ipcThread;
    int ipcThreadCreated;
};

GUI_PROCESS s_gui = {pthread_t(), 0, pthread_t(), 0};

const char* kDash = "----------------------------------------";

// The thread a crash signal stopped; it is parked in the handler and never joined.
volatile sig_atomic_t s_parkedValid = 0;
pthread_t s_parkedThread;

bool IsParked(pthread_t thread)
{
    return s_parkedValid && pthread_equal(thread, s_parkedThread);
}

}  // namespace

std::atomic<int> g_guiUiThreadRun{0};
std::atomic<int> g_guiIpcThreadRun{0};

int GuiStartModeFromName(const char* name)
{
    static const struct {
        const char* name;
        int mode;
    } kModes[] = {
        {"POWERON", 0},      {"INITPOWERON", 1},  {"POWEROFF", 2},     {"RESET", 3},    {"CALIBRATION", 4},
        {"DRIVE", 5},        {"NORMAL", 5},       {"PARK", 6},         {"PLAY", 7},     {"SETTING", 8},
        {"NOSD", 9},         {"NOTSUPPORTSD", 10}, {"SDERROR", 11},    {"SDFORMAT", 12}, {"SDREVERSE", 13},
        {"SDSELECT", 14},    {"UPGRADE", 15},     {"UPGRADE_MODE", 16}, {"EVENT", 17},   {"SLEEP", 18},
        {"POPUP", 19},       {"CAPTURE", 20},     {"IMAGE", 21},       {"IMG", 22},     {"KS", 23},
        {"FBTEST", 24},      {"ONGPS", 25},       {"SPEEDCAM", 26},
    };
    if (name == nullptr) return -1;
    for (const auto& m : kModes)
        if (strcmp(m.name, name) == 0) return m.mode;
    return -1;
}

void GuiSystemCommand(int id)
{
    GuiDebug(3, "GUI_MSG_TYPE_SYSTEM - %d\n", id);
    SYSTEM_MESSAGE msg = {GUI_MSG_TYPE_SYSTEM, id, 0, 0, nullptr};
    SystemMessageSend(&msg);
}

int GuiInit(int startMode)
{
    GuiDispLayerInit();
    KillAllTimer();
    if (SettingBackupLoad() > 0)
        GuiDebug(0, "GUI backup config load Success.\n");
    else
        GuiDebug(0, "GUI backup config load Fail.\n");
    if (SDLInit() == 0) {
        GuiDebug(-1, "SDLInit fail\n");
        return 0;
    }
    GuiIpcClearCopies();
    FileListInit();
    GuiAppInit();

    g_guiUiThreadRun = 1;
    int result = pthread_create(&s_gui.uiThread, nullptr, GuiThread, nullptr);
    if (result == 0) {
        s_gui.uiThreadCreated = 1;
        GuiDebug(0, "GuiInit - create ok : pid - %d, tid - %ld, param:%d\n", result,
                 static_cast<long>(s_gui.uiThread), startMode);
    } else {
        GuiDebug(-1, "GuiInit - create error:%d(%s)\n", result, strerror(result));
    }

    g_guiIpcThreadRun = 1;
    result = pthread_create(&s_gui.ipcThread, nullptr, IPCGuiInterfaceThread,
                            reinterpret_cast<void*>(static_cast<intptr_t>(startMode)));
    if (result == 0) {
        s_gui.ipcThreadCreated = 1;
        GuiDebug(0, "IPC Gui Interface - create ok : pid - %d, tid - %ld, param:%d\n", result,
                 static_cast<long>(s_gui.ipcThread), startMode);
    } else {
        GuiDebug(-1, "IPC Gui Interface - create error:%d(%s)\n", result, strerror(result));
    }
    return 1;
}

void GuiDestroy()
{
    if (s_gui.uiThreadCreated) {
        g_guiUiThreadRun = 0;
        usleep(1000);
        if (!IsParked(s_gui.uiThread)) pthread_join(s_gui.uiThread, nullptr);
        s_gui.uiThreadCreated = 0;
        GuiDebug(0, "GuiDestroy\n");
    }
    if (s_gui.ipcThreadCreated) {
        g_guiIpcThreadRun = 0;
        usleep(1000);
        if (!IsParked(s_gui.ipcThread)) pthread_join(s_gui.ipcThread, nullptr);
        s_gui.ipcThreadCreated = 0;
        GuiDebug(0, "IPC Gui Destroy\n");
    }
    // A screen that crashed stays where it stopped; its objects are left alone.
    if (!s_parkedValid) GuiAppDestroy();
    FileListDeinit();
    GuiDispLayerDeInit();
    SDLDestroy();
}

void DeInit()
{
    GuiDestroy();
    TimerDestroy();
    SystemMessageRemove();
}

// ---- fatal signals ----------------------------------------------------------
//
// The handler only notes the signal; the main thread, which waits for control
// messages at most 100 ms at a time, sees it and does the lines and the
// teardown. A thread that faulted itself cannot go on, so it waits in the
// handler.

namespace {

// Set by the handler on whichever thread took the signal, read by the main
// thread: lock-free atomics, which a handler may use.
std::atomic<int> s_fatalSignal{0};
std::atomic<int> s_interruptSignal{0};
pthread_t s_mainThread;

const int kFatalSignals[] = {SIGKILL, SIGINT, SIGTERM, SIGABRT, SIGSEGV};

void IgnoreFatalSignals()
{
    for (int s : kFatalSignals) signal(s, SIG_IGN);
}

void FatalSignalEntry(int signo, siginfo_t* info, void*)
{
    OnFatalSignal(signo);
    if (signo == SIGINT) return;
    // A fault raised by this thread's own code (or its own abort) would come
    // straight back on return: the thread stays here while the main thread
    // ends the process.
    bool own = info != nullptr && (info->si_code > 0 || (signo == SIGABRT && info->si_pid == getpid()));
    if (!own) return;
    if (pthread_equal(pthread_self(), s_mainThread)) {
        // Nobody else polls for the signal: the teardown runs here.
        GuiHandleFatalSignal(signo);
    }
    s_parkedThread = pthread_self();
    s_parkedValid = 1;
    for (;;) pause();
}

}  // namespace

void OnFatalSignal(int signo)
{
    if (signo == SIGINT) {
        s_interruptSignal = 1;
        return;
    }
    if (s_fatalSignal != 0) return;
    s_fatalSignal = signo;
    IgnoreFatalSignals();
}

void GuiInstallSignalHandlers()
{
    s_mainThread = pthread_self();
    for (int s : kFatalSignals) {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = FatalSignalEntry;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);   // the kernel refuses SIGKILL
    }
}

int GuiTakeSignal()
{
    if (s_interruptSignal) {
        s_interruptSignal = 0;
        GuiHandleFatalSignal(SIGINT);
    }
    return s_fatalSignal;
}

int GuiHandleFatalSignal(int signo)
{
    printf("KdScreen Aborted by signal %s (%d)..\n", strsignal(signo), signo);
    bool report = true;
    switch (signo) {
    case SIGINT:
        puts("KdScreen SIGINT..");
        fflush(stdout);
        return 1;
    case SIGKILL:
        puts("KdScreen SIGKILL..");
        report = false;
        break;
    case SIGTERM:
        puts("KdScreen SIGTERM..");
        report = false;
        break;
    case SIGABRT:
        puts("KdScreen SIGABRT..");
        break;
    case SIGSEGV:
        puts("KdScreen SIGSEGV..");
        break;
    default:
        printf("KdScreen unknown signal(%d)..\n", signo);
        break;
    }
    fflush(stdout);
    IgnoreFatalSignals();
    if (report) {
        API_PrintCallStack();
        puts("gui process send IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR msg in handler");
        fflush(stdout);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR, signo);
    }
    GuiDestroy();
    TimerDestroy();
    SystemMessageRemove();
    puts(kDash);
    puts("         gui stoppped in handler        ");
    puts(kDash);
    fflush(stdout);
    exit(1);
}
