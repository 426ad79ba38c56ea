// Node writes. A sysfs node takes each write from its start, so a node kept
// open is written at offset 0; on a PC the file is cut to the text written, so
// that it holds what the kernel would show.
#include "board_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "board.h"
#include "board_internal.h"

namespace {

#ifndef KD_TARGET_BOARD
// Device threads may still write their nodes while exit() runs the destructors.
struct OpenNodes {
    std::mutex lock;
    std::map<int, std::string> paths;   // descriptor -> board path, for the journal
};
std::mutex& openLock = board::Lasting<OpenNodes>().lock;
std::map<int, std::string>& openNodes = board::Lasting<OpenNodes>().paths;
#endif

int WriteAt0(int fd, const char* text)
{
    size_t length = strlen(text);
    ssize_t written = pwrite(fd, text, length, 0);
#ifndef KD_TARGET_BOARD
    if (written >= 0 && ftruncate(fd, written) != 0) return 0;
#endif
    return written == static_cast<ssize_t>(length) ? 1 : 0;
}

}  // namespace

int BoardNodeWrite(const char* node, const char* text)
{
    if (node == nullptr || text == nullptr) return 0;
    int fd = open(BoardPath(node).c_str(), O_WRONLY | O_SYNC | O_CLOEXEC);
    if (fd < 0) return 0;
    int ok = WriteAt0(fd, text);
    close(fd);
    BoardJournal("node: %s = %s%s", node, text, ok ? "" : " (short write)");
    return ok;
}

int BoardNodeOpen(const char* node)
{
    if (node == nullptr) return -1;
    int fd = open(BoardPath(node).c_str(), O_RDWR | O_CLOEXEC);
#ifndef KD_TARGET_BOARD
    if (fd >= 0) {
        std::lock_guard<std::mutex> hold(openLock);
        openNodes[fd] = node;
    }
#endif
    return fd;
}

int BoardNodeWriteOpen(int fd, const char* text)
{
    if (fd < 0 || text == nullptr) return 0;
    int ok = WriteAt0(fd, text);
#ifndef KD_TARGET_BOARD
    std::string node;
    {
        std::lock_guard<std::mutex> hold(openLock);
        auto found = openNodes.find(fd);
        if (found != openNodes.end()) node = found->second;
    }
    BoardJournal("node: %s = %s%s", node.c_str(), text, ok ? "" : " (short write)");
#endif
    return ok;
}

void BoardNodeClose(int fd)
{
    if (fd < 0) return;
#ifndef KD_TARGET_BOARD
    {
        std::lock_guard<std::mutex> hold(openLock);
        openNodes.erase(fd);
    }
#endif
    close(fd);
}
