/*
 * Reads and replaces whole files, parses simple settings, and derives from the board folder both
 * the paths of the simulation's files and the name of its uevent socket. Writing creates the
 * missing parent folders first. The path and socket helpers ask for the board folder on each call
 * and keep nothing between calls.
 */
#include "hw_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "board_sim.h"

#include <cstddef>
#include <cstdint>

namespace hw {

// If opening fails the text is left alone; if a read fails midway the result is false, but the
// text holds what was read so far.
bool ReadWholeFile(const std::string& hostPath, std::string* text)
{
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text->clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

// Creates each folder before the last slash, so "/a/b/c" makes "/a" and "/a/b" but not "c".
// Starting at 1 skips the root; existing folders are fine.
bool MakeParent(const std::string& hostPath)
{
    size_t slash = hostPath.find('/', 1);
    while (slash != std::string::npos) {
        std::string dir = hostPath.substr(0, slash);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
        slash = hostPath.find('/', slash + 1);
    }
    return true;
}

bool WriteWholeFile(const std::string& hostPath, const std::string& text)
{
    if (!MakeParent(hostPath)) return false;
    std::string temporary = hostPath + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as failure; the old file then stays and the temporary one is removed.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), hostPath.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// Splits at the first '=', so "a = b=c # x" gives "a" the value "b=c". Lines without '=' or
// without a key are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> ParseConf(const std::string& text)
{
    auto trim = [](std::string s) {
        size_t first = s.find_first_not_of(" \t\r");
        if (first == std::string::npos) return std::string();
        size_t last = s.find_last_not_of(" \t\r");
        return s.substr(first, last - first + 1);
    };
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = trim(line.substr(0, equals));
        if (!key.empty()) values[key] = trim(line.substr(equals + 1));
    }
    return values;
}

std::string SimPath(const std::string& name)
{
    std::string root = BoardRoot();
    return root.empty() ? std::string() : root + "/sim/" + name;
}

bool UeventAddress(struct sockaddr_un* address, socklen_t* length, std::string* shown)
{
    std::string root = BoardRoot();
    if (root.empty()) return false;
    uint64_t hash = 1469598103934665603ull;   // FNV-1a
    for (unsigned char c : root) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[64];
    snprintf(name, sizeof name, "kd-uevent-%016llx", static_cast<unsigned long long>(hash));
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    size_t size = strlen(name);
    // An abstract name is every byte the length covers, so the length stops right after the text;
    // counting the zero padding would name a different socket.
    memcpy(address->sun_path + 1, name, size);   // sun_path[0] = 0: abstract
    *length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + size);
    if (shown) *shown = std::string("@") + name;
    return true;
}

}  // namespace hw
