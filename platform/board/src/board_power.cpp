// The journal, and the ends of the process: power-off, reboot, watchdog expiry.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <fcntl.h>
#include <sys/reboot.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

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

void BoardReboot(const char* reason)
{
#ifdef KD_TARGET_BOARD
    (void)reason;
    fflush(nullptr);
    sync();
    reboot(RB_AUTOBOOT);
    for (;;) pause();
#else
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
    BoardJournal("watchdog: expired: %s (process ends with status %d)", reason ? reason : "", BOARD_EXIT_WATCHDOG);
    fflush(nullptr);
    _exit(BOARD_EXIT_WATCHDOG);
#endif
}
