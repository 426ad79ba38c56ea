// The processes of this board. On a PC a process belongs to the board whose
// folder its environment names in KD_BOARD_ROOT, so two boards, or a
// developer's own processes, never see each other.
#include "board_internal.h"
#include "board_sim.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>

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

#ifndef KD_TARGET_BOARD
// The canonical board folder a process's environment names, or "".
std::string ProcessBoard(const std::string& procDir, std::map<std::string, std::string>* seen)
{
    std::string environ;
    if (!board::ReadFile(procDir + "/environ", &environ)) return "";
    static const std::string key = "KD_BOARD_ROOT=";
    for (const std::string& entry : SplitNul(environ)) {
        if (entry.compare(0, key.size(), key) != 0) continue;
        std::string value = entry.substr(key.size());
        if (value.empty()) return "";
        if (value[0] != '/') {
            char cwd[PATH_MAX];
            ssize_t n = readlink((procDir + "/cwd").c_str(), cwd, sizeof cwd - 1);
            if (n <= 0) return "";
            value = std::string(cwd, static_cast<size_t>(n)) + "/" + value;
        }
        auto known = seen->find(value);
        if (known != seen->end()) return known->second;
        std::string normal = board::NormalizeAbsolute(value);
        char resolved[PATH_MAX];
        std::string canonical = realpath(normal.c_str(), resolved) ? resolved : normal;
        (*seen)[value] = canonical;
        return canonical;
    }
    return "";
}
#endif

}  // namespace

std::vector<BoardProcess> BoardListProcesses()
{
    std::vector<BoardProcess> found;
#ifndef KD_TARGET_BOARD
    std::string root = BoardRoot();
    if (root.empty()) return found;
    std::map<std::string, std::string> seen;
#endif
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (struct dirent* entry = readdir(proc)) {
        const char* name = entry->d_name;
        if (!isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::string dir = std::string("/proc/") + name;
        std::string stat;
        if (!board::ReadFile(dir + "/stat", &stat)) continue;
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
#ifndef KD_TARGET_BOARD
        if (ProcessBoard(dir, &seen) != root) continue;
#endif
        BoardProcess process;
        process.pid = atoi(name);
        process.comm = stat.substr(open + 1, close - open - 1);
        process.state = stat[close + 2];
        std::string cmdline;
        if (board::ReadFile(dir + "/cmdline", &cmdline)) process.argv = SplitNul(cmdline);
        found.push_back(process);
    }
    closedir(proc);
    std::sort(found.begin(), found.end(), [](const BoardProcess& a, const BoardProcess& b) { return a.pid < b.pid; });
    return found;
}
