// The journal, and the ends of the process: power-off, reboot, watchdog expiry.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/reboot.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

void BoardJournal(const char* format, ...)
{
#ifndef KD_TARGET_BOARD
    // Callers report errno after a journal line: it survives the line.
    int savedErrno = errno;
    std::string root = BoardRoot();
    if (root.empty() || !format) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = board::JournalTime() + " " + BoardProgramName() + "[" + std::to_string(getpid()) + "] ";
    for (const char* c = text; *c; ++c) line += (*c == '\n' || *c == '\r') ? ' ' : *c;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    // One write on an O_APPEND descriptor: lines of several processes never mix.
    int fd = open((root + "/journal.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t written = write(fd, line.data(), line.size());
        (void)written;
        close(fd);
    }
    errno = savedErrno;
#else
    (void)format;
#endif
}

#ifndef KD_TARGET_BOARD
namespace {

// Empties a folder of the board, keeping the folder; the number of entries removed.
int EmptyFolder(const std::string& hostPath)
{
    std::error_code error;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath, error)) {
        std::filesystem::remove_all(entry.path(), error);
        ++removed;
    }
    return removed;
}

// What a real power-off or reboot takes with it: every other process of the
// board, the mounts and the RAM folders.
void EndOfBoardRun(const char* what)
{
    std::string root = BoardRoot();
    if (root.empty()) return;
    std::string ended;
    for (const BoardProcess& p : BoardListProcesses()) {
        if (p.pid == getpid() || p.pid == getppid() || p.state == 'Z') continue;
        if (kill(p.pid, SIGKILL) == 0) ended += (ended.empty() ? "" : ", ") + p.comm + " [" + std::to_string(p.pid) + "]";
    }
    if (!ended.empty()) BoardJournal("%s: the board's other processes end: %s", what, ended.c_str());
    board::ReleaseSerialPorts();
    std::string mounts;
    board::ReadFile(root + "/proc/mounts", &mounts);
    board::WriteFile(root + "/proc/mounts", "", false);
    int cleared = EmptyFolder(root + "/tmp") + EmptyFolder(root + "/run");
    if (!mounts.empty() || cleared > 0)
        BoardJournal("%s: mounts, /tmp and /run cleared (%d entries)", what,
                     static_cast<int>(std::count(mounts.begin(), mounts.end(), '\n')) + cleared);
}

}  // namespace
#endif

void BoardReboot(const char* reason)
{
#ifdef KD_TARGET_BOARD
    (void)reason;
    fflush(nullptr);
    sync();
    reboot(RB_AUTOBOOT);
    for (;;) pause();
#else
    EndOfBoardRun("reboot");
    BoardJournal("reboot: %s (process ends with status %d)", reason ? reason : "", BOARD_EXIT_REBOOT);
    fflush(nullptr);
    _exit(BOARD_EXIT_REBOOT);
#endif
}

void BoardPowerOff(const char* reason)
{
#ifdef KD_TARGET_BOARD
    (void)reason;
    fflush(nullptr);
    sync();
    reboot(RB_POWER_OFF);
    for (;;) pause();
#else
    EndOfBoardRun("power-off");
    BoardJournal("power-off: %s (process ends with status %d)", reason ? reason : "", BOARD_EXIT_POWER_OFF);
    fflush(nullptr);
    _exit(BOARD_EXIT_POWER_OFF);
#endif
}

void BoardWatchdogExpire(const char* reason)
{
#ifdef KD_TARGET_BOARD
    // The hardware watchdog resets the board; nothing to do but wait for it.
    (void)reason;
    fflush(nullptr);
    for (;;) pause();
#else
    EndOfBoardRun("watchdog");
    BoardJournal("watchdog: expired: %s (process ends with status %d)", reason ? reason : "", BOARD_EXIT_WATCHDOG);
    fflush(nullptr);
    _exit(BOARD_EXIT_WATCHDOG);
#endif
}
