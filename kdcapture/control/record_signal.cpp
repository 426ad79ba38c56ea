// Fatal signals. The handler only writes the signal number into a pipe; the
// signal thread reads it, prints, and has the main thread shut down in order.
// SIGKILL cannot be caught and is not in the list.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform_util.h"
#include "record.h"

static const int recordSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

static int recordSignalPipe[2] = {-1, -1};
static volatile sig_atomic_t recordSignalTaken;

#define RECORD_CRASH_WAIT_MS 20000

void RecordSignalIgnore()
{
    for (int sig : recordSignals) signal(sig, SIG_IGN);
}

// A fault of this thread's own (or its abort()): returning would run the
// faulting code again.
static int RecordSignalIsCrash(int sig, const siginfo_t* info)
{
    if (sig == SIGABRT) return info->si_pid == getpid();
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) return info->si_code > 0;
    return 0;
}

static void RecordSignalHandler(int sig, siginfo_t* info, void* context)
{
    int saved = errno;
    int crash = RecordSignalIsCrash(sig, info);
    if (!recordSignalTaken) {
        recordSignalTaken = 1;
        int note[2] = {sig, crash};
        ssize_t ignored = write(recordSignalPipe[1], note, sizeof(note));
        (void)ignored;
    }
    if (crash) {
        // This thread cannot go on; the clean-up runs on the main thread and
        // ends the process. Should it not, the process ends here.
        struct pollfd never = {-1, 0, 0};
        poll(&never, 0, RECORD_CRASH_WAIT_MS);
        _exit(1);
    }
    errno = saved;
}

static const char* RecordSignalLine(int sig)
{
    switch (sig) {
    case SIGINT: return "KdCapture SIGINT..";
    case SIGKILL: return "KdCapture SIGKILL..";
    case SIGTERM: return "KdCapture SIGTERM..";
    case SIGILL: return "KdCapture SIGILL..";
    case SIGABRT: return "KdCapture SIGABRT..";
    case SIGBUS: return "KdCapture SIGBUS..";
    case SIGFPE: return "KdCapture SIGFPE..";
    case SIGSEGV: return "KdCapture SIGSEGV..";
    default: return nullptr;
    }
}

static void* RecordSignalThread(void* arg)
{
    int note[2];
    for (;;) {
        ssize_t got = read(recordSignalPipe[0], note, sizeof(note));
        if (got == static_cast<ssize_t>(sizeof(note))) break;
        if (got < 0 && errno == EINTR) continue;
        return nullptr;
    }
    int sig = note[0];
    if (note[1]) recordContext.crashed = 1;
    RecordSignalIgnore();
    printf("\n\nKdCapture Aborted by signal %s (%d)..\n", strsignal(sig), sig);
    const char* line = RecordSignalLine(sig);
    if (line != nullptr)
        puts(line);
    else
        printf("KdCapture unknown signal(%d)..\n", sig);
    if (sig != SIGINT && sig != SIGTERM && sig != SIGKILL) API_PrintCallStack();
    printf("\n\n");
    fflush(stdout);
    recordContext.mainRun = 0;
    // Wakes the control loop at once.
    RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, 0);
    return nullptr;
}

void RecordSignalInit()
{
    if (pipe2(recordSignalPipe, O_CLOEXEC) != 0) {
        RecordLog(-1, "signal pipe - create error:%d(%s)\n", errno, strerror(errno));
        return;
    }
    // The signal thread itself never runs the handler.
    sigset_t handled, previous;
    sigemptyset(&handled);
    for (int sig : recordSignals) sigaddset(&handled, sig);
    pthread_sigmask(SIG_BLOCK, &handled, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, RecordSignalThread, nullptr);
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (result != 0) RecordLog(-1, "signal thread - create error:%d(%s)\n", result, strerror(result));

    for (int sig : recordSignals) {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = RecordSignalHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}
