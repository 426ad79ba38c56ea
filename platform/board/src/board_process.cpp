// The processes of this board. On a PC the board keeps its own register of
// the processes it started or that started on it (one file per process in
// "sim/processes/" of the board folder), so two boards, or a developer's own
// processes, never see each other and nothing of another process but its
// status line is ever read.
#include "board_internal.h"
#include "board_sim.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

std::vector<std::string> SplitNul(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The kernel's status line of a process: its name, state and start time
// (clock ticks after boot, which tells a reused pid from the process that had it).
struct ProcessStatus {
    std::string comm;
    char state = '?';
    unsigned long long start = 0;
};

bool ReadStatus(int pid, ProcessStatus* status)
{
    std::string stat;
    if (!board::ReadFile("/proc/" + std::to_string(pid) + "/stat", &stat)) return false;
    size_t open = stat.find('(');
    size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) return false;
    status->comm = stat.substr(open + 1, close - open - 1);
    status->state = stat[close + 2];
    // Fields after the name: state is the 3rd field, start time the 22nd.
    size_t at = close + 2;
    for (int field = 3; field < 22 && at != std::string::npos; ++field) {
        at = stat.find(' ', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return false;
    status->start = strtoull(stat.c_str() + at, nullptr, 10);
    return true;
}

#ifndef KD_TARGET_BOARD
std::string RegisterFolder(const std::string& root)
{
    return root + "/sim/processes";
}
#endif

}  // namespace

void BoardRegisterProcess(int pid, const std::vector<std::string>& argv, const std::string& boardRoot)
{
#ifdef KD_TARGET_BOARD
    (void)pid;
    (void)argv;
    (void)boardRoot;
#else
    std::string root = boardRoot.empty() ? BoardRoot() : boardRoot;
    ProcessStatus status;
    if (root.empty() || pid <= 0 || !ReadStatus(pid, &status)) return;
    int savedErrno = errno;
    std::string folder = RegisterFolder(root);
    mkdir((root + "/sim").c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::string entry = std::to_string(status.start) + "\n";
    for (const std::string& word : argv) entry += word + std::string(1, '\0');
    // Written aside and renamed: a reader never sees half an entry.
    std::string path = folder + "/" + std::to_string(pid);
    std::string temporary = path + ".new" + std::to_string(getpid());
    if (board::WriteFile(temporary, entry, false) && rename(temporary.c_str(), path.c_str()) == 0) {
        errno = savedErrno;
        return;
    }
    unlink(temporary.c_str());
    errno = savedErrno;
#endif
}

void BoardRegisterSelf()
{
#ifndef KD_TARGET_BOARD
    std::string cmdline;
    if (!board::ReadFile("/proc/self/cmdline", &cmdline)) return;
    BoardRegisterProcess(getpid(), SplitNul(cmdline));
#endif
}

std::vector<BoardProcess> BoardListProcesses()
{
    std::vector<BoardProcess> found;
#ifndef KD_TARGET_BOARD
    std::string root = BoardRoot();
    if (root.empty()) return found;
    int savedErrno = errno;
    std::string folder = RegisterFolder(root);
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        errno = savedErrno;
        return found;
    }
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!isdigit(static_cast<unsigned char>(name[0])) || strchr(name, '.') != nullptr) continue;
        std::string path = folder + "/" + name;
        std::string text;
        if (!board::ReadFile(path, &text)) continue;
        size_t newline = text.find('\n');
        BoardProcess process;
        process.pid = atoi(name);
        ProcessStatus status;
        // A process that ended, or a pid the kernel gave to another since: the entry is stale.
        if (newline == std::string::npos || !ReadStatus(process.pid, &status) ||
            status.start != strtoull(text.c_str(), nullptr, 10)) {
            unlink(path.c_str());
            continue;
        }
        process.comm = status.comm;
        process.state = status.state;
        if (status.state != 'Z') process.argv = SplitNul(text.substr(newline + 1));
        found.push_back(process);
    }
    closedir(dir);
    errno = savedErrno;
#else
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (struct dirent* entry = readdir(proc)) {
        const char* name = entry->d_name;
        if (!isdigit(static_cast<unsigned char>(name[0]))) continue;
        BoardProcess process;
        process.pid = atoi(name);
        ProcessStatus status;
        if (!ReadStatus(process.pid, &status)) continue;
        process.comm = status.comm;
        process.state = status.state;
        std::string cmdline;
        if (board::ReadFile("/proc/" + std::string(name) + "/cmdline", &cmdline)) process.argv = SplitNul(cmdline);
        found.push_back(process);
    }
    closedir(proc);
#endif
    std::sort(found.begin(), found.end(), [](const BoardProcess& a, const BoardProcess& b) { return a.pid < b.pid; });
    return found;
}
