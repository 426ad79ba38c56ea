// The simulated panel's node in the board folder: writers append sample
// lines, every reader follows the file from where it was when it opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "touch_internal.h"

namespace {

// Past this size a writer starts the node afresh; readers then follow from its start.
const off_t kNodeLimit = 1 << 20;
const int kSampleMs = 10;

}  // namespace

namespace touch {

bool BoardNode::Open(const std::string& boardPath)
{
    Close();
    fd_ = open(BoardPath(boardPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    lseek(fd_, 0, SEEK_END);
    pending_.clear();
    return true;
}

void BoardNode::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pending_.clear();
}

bool BoardNode::Fill()
{
    struct stat st;
    // A file shorter than the read position has been truncated by a writer. Reading goes back to
    // offset 0, and pending text is dropped so that a partial old line does not join the first new
    // one.
    if (fstat(fd_, &st) == 0 && st.st_size < lseek(fd_, 0, SEEK_CUR)) {
        lseek(fd_, 0, SEEK_SET);   // the node was started afresh
        pending_.clear();
    }
    char buffer[4096];
    ssize_t n = read(fd_, buffer, sizeof(buffer));
    // End of file and a read error both count as nothing new for now.
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
}

bool BoardNode::Ready()
{
    if (fd_ < 0) return false;
    // Reads only when no complete line is held; a partial line stays in pending_ until its newline
    // arrives.
    if (pending_.find('\n') == std::string::npos) Fill();
    return pending_.find('\n') != std::string::npos;
}

// Takes one line off pending_ per sample, so a single Fill can serve several calls. Returns 0 when
// no complete line is left and -1 when the node is not open.
int BoardNode::Read(TOUCH_SAMPLE* sample)
{
    if (fd_ < 0) return -1;
    for (;;) {
        size_t end = pending_.find('\n');
        if (end == std::string::npos) {
            if (!Fill()) return 0;
            continue;
        }
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        long sec = 0, usec = 0;
        unsigned int pressure = 0;
        int x = 0, y = 0;
        // A line without all five numbers is dropped and the next one tried; the caller's sample
        // is written only after a full parse.
        if (sscanf(line.c_str(), "%d %d %u %ld %ld", &x, &y, &pressure, &sec, &usec) != 5) continue;
        sample->x = x;
        sample->y = y;
        sample->pressure = pressure;
        sample->tv.tv_sec = sec;
        sample->tv.tv_usec = usec;
        return 1;
    }
}

}  // namespace touch

bool TouchPanelWriteSample(int rawX, int rawY, unsigned int pressure, const struct timeval* tv)
{
    std::string node = BoardPath(TouchSourceDevice());
    struct timeval now;
    if (tv == nullptr) {
        BoardWallTimeOfDay(&now);
        tv = &now;
    }
    struct stat st;
    // Only a regular file is cut, so a device node or pipe keeps its content. The limit is 1048576
    // bytes, and after a failed cut the sample is still appended.
    if (stat(node.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kNodeLimit && truncate(node.c_str(), 0) != 0)
        fprintf(stderr, "touch panel: cannot start %s afresh: %s\n", node.c_str(), strerror(errno));
    // Without O_CREAT a missing node is an error and not a new file. O_APPEND places each write at
    // the current end, also when another writer has just added to the file or cut it.
    int fd = open(node.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "touch panel: cannot write %s: %s\n", node.c_str(), strerror(errno));
        return false;
    }
    char line[96];
    // With 64-bit longs the longest line is 72 characters of numbers, 4 spaces and a newline, 78
    // bytes with the terminator, so it fits.
    int n = snprintf(line, sizeof(line), "%d %d %u %ld %ld\n", rawX, rawY, pressure, static_cast<long>(tv->tv_sec),
                     static_cast<long>(tv->tv_usec));
    bool ok = write(fd, line, static_cast<size_t>(n)) == n;
    close(fd);
    return ok;
}

bool TouchPanelPress(int rawX, int rawY, int ms)
{
    if (!TouchPanelWriteSample(rawX, rawY, 255)) return false;
    // The first sample stands for time 0. With ms = 30 the loop adds samples at 10 and 20 and the
    // release follows at 30; with ms of 10 or less it adds none, and the release comes after 10
    // ms.
    for (int held = kSampleMs; held < ms; held += kSampleMs) {
        usleep(kSampleMs * 1000);
        if (!TouchPanelWriteSample(rawX, rawY, 255)) return false;
    }
    usleep(kSampleMs * 1000);
    return TouchPanelWriteSample(rawX, rawY, 0);
}

bool TouchPanelTouch(int screenX, int screenY, int ms)
{
    return TouchPanelPress(TouchPanelRawX(screenX, screenY), TouchPanelRawY(screenX, screenY), ms);
}
