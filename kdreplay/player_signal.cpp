// Fatal signals. The handler only notes the signal and clears the main-loop
// flag; the main thread, whose wait comes back within 100 ms, prints the
// signal's lines and tears down in order. SIGKILL (in the list of the
// signals a player ends on) cannot be caught and is not installed.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform_util.h"
#include "player.h"

static const int playerSignals[] = {SIGINT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

static volatile sig_atomic_t playerSignalTaken;
static pthread_t playerMainThread;

// A fault of the handling thread's own: the clean-up runs on the main thread,
// which ends the process; should it not, the process ends here.
#define PLAYER_CRASH_WAIT_MS 20000

void PlayerSignalIgnore()
{
    for (int sig : playerSignals) signal(sig, SIG_IGN);
}

static int PlayerSignalIsCrash(int sig, const siginfo_t* info)
{
    if (sig == SIGABRT) return info->si_pid == getpid() || info->si_code == SI_TKILL;
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) return info->si_code > 0;
    return 0;
}

static void PlayerSignalHandler(int sig, siginfo_t* info, void* context)
{
    int saved = errno;
    if (!playerSignalTaken) playerSignalTaken = sig;
    playerContext.mainRun = 0;
    if (PlayerSignalIsCrash(sig, info)) {
        // The main thread itself cannot tear down any more.
        if (pthread_equal(pthread_self(), playerMainThread)) _exit(1);
        struct pollfd never = {-1, 0, 0};
        poll(&never, 0, PLAYER_CRASH_WAIT_MS);
        _exit(1);
    }
    errno = saved;
}

void PlayerSignalInit()
{
    playerMainThread = pthread_self();
    for (int sig : playerSignals) {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = PlayerSignalHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

static const char* PlayerSignalLine(int sig)
{
    switch (sig) {
    case SIGINT: return "KdReplay SIGINT..";
    case SIGKILL: return "KdReplay SIGKILL..";
    case SIGTERM: return "KdReplay SIGTERM..";
    case SIGILL: return "KdReplay SIGILL..";
    case SIGABRT: return "KdReplay SIGABRT..";
    case SIGBUS: return "KdReplay SIGBUS..";
    case SIGFPE: return "KdReplay SIGFPE..";
    case SIGSEGV: return "KdReplay SIGSEGV..";
    default: return nullptr;
    }
}

int PlayerSignalReport()
{
    int sig = playerSignalTaken;
    if (sig == 0) return 0;
    PlayerSignalIgnore();
    printf("KdReplay Aborted by signal %s (%d)..\n", strsignal(sig), sig);
    const char* line = PlayerSignalLine(sig);
    if (line != nullptr)
        puts(line);
    else
        printf("KdReplay unknown signal(%d)..\n", sig);
    if (sig != SIGINT && sig != SIGTERM && sig != SIGKILL) API_PrintCallStack();
    fflush(stdout);
    return sig;
}
