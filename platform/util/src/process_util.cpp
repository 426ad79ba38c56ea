// Process lookup and ending by name, and the call-stack print.
#include "board.h"
#include "board_sim.h"
#include "platform_util.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

std::string Basename(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Named(const BoardProcess& process, const char* name)
{
    if (process.state == 'Z') return false;
    if (!process.argv.empty() && Basename(process.argv[0]) == name) return true;
    return process.comm == name;
}

// Gone, or only a zombie waiting for its parent.
bool Ended(int pid)
{
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

bool WaitEnded(int pid, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (Ended(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Ended(pid);
}

}  // namespace

int AppIsRunning(const char* name)
{
    if (!name || !*name) return -1;
    for (const BoardProcess& process : BoardListProcesses())
        if (Named(process, name)) return process.pid;
    return -1;
}

int KillApp(const char* name, int pid)
{
    if (!name || pid <= 0) return 0;
    // Only a process of this board that still carries the name: a stale pid
    // never reaches a stranger.
    bool found = false;
    for (const BoardProcess& process : BoardListProcesses())
        if (process.pid == pid) found = Named(process, name);
    if (!found || kill(pid, SIGTERM) != 0) return 0;
    BoardJournal("kill: %s [%d] SIGTERM", name, pid);
    if (!WaitEnded(pid, 2000)) {
        BoardJournal("kill: %s [%d] still running, SIGKILL", name, pid);
        kill(pid, SIGKILL);
        WaitEnded(pid, 1000);
    }
    return 1;
}

int KillApp(const char* name)
{
    int killed = 0;
    for (int round = 0; round < 16; ++round) {
        int pid = AppIsRunning(name);
        if (pid <= 0 || !KillApp(name, pid)) break;
        killed = 1;
    }
    return killed;
}

namespace {

// The unwinder is loaded, and allocates, at the first backtrace: that happens
// here at start, not in the crash handler that prints a stack.
[[maybe_unused]] const bool kUnwinderLoaded = [] {
    void* frame;
    return backtrace(&frame, 1) >= 0;
}();

}  // namespace

void API_PrintCallStack()
{
    void* frames[64];
    int count = backtrace(frames, 64);
    fflush(stdout);
    char head[64];
    int n = snprintf(head, sizeof head, "Call stack (%d frames):\n", count);
    if (write(1, head, static_cast<size_t>(n)) < 0) return;
    backtrace_symbols_fd(frames, count, 1);
}
