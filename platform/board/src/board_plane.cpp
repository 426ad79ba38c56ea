/*
 * Shares one video picture between processes through a memory-mapped file in the board folder.
 * Open maps the file and lays out its header when it holds none; after that Write and Blank
 * replace the picture and Read copies a rectangle out of it. File locks keep the copies whole,
 * while a sequence number in the header tells of changes and doubles as the futex word that
 * WaitForChange sleeps on. Until Open has succeeded the other calls do nothing or return false or
 * 0.
 */
#include "board_plane.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board.h"
#include "board_sim.h"

namespace {

// Seven letters and the terminating zero fill the eight bytes, and all eight are compared and
// copied.
const char kMagic[8] = "KDPLANE";
const size_t kPictureBytes = static_cast<size_t>(BOARD_PLANE_WIDTH) * BOARD_PLANE_HEIGHT * 4;

// Acquire pairs with the release in Store: a process that sees a new header value also sees what
// the writer stored before it.
uint32_t Load(const uint32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void Store(uint32_t* word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

// The sequence word is shared by every mapping of the file, so the wait and
// the wake are the process-shared kind.
long Futex(const uint32_t* word, int op, uint32_t value, const struct timespec* timeout)
{
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

// Writers hold the file exclusively, readers shared: a copy is never torn,
// and either side waits at most for one copy of a picture.
class FileLock {
public:
    FileLock(int fd, int mode) : fd_(fd)
    {
        // A signal can interrupt the wait for the lock, so it is tried again.
        while (flock(fd_, mode) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { flock(fd_, LOCK_UN); }

private:
    int fd_;
};

}  // namespace

BoardVideoPlane::~BoardVideoPlane()
{
    Close();
}

// Calling it again while open returns true without mapping twice. The members are set at the very
// end, so a failed attempt leaves the object closed.
bool BoardVideoPlane::Open()
{
    if (header_ != nullptr) return true;
    if (!BoardIsSimulated() || BoardRoot().empty()) return false;
    std::string path = BoardPath(BOARD_PLANE_PATH);
    std::string folder = path.substr(0, path.rfind('/'));
    mkdir(folder.c_str(), 0755);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        fprintf(stderr, "video plane %s: %s\n", BOARD_PLANE_PATH, strerror(errno));
        return false;
    }
    size_t size = BOARD_PLANE_HEADER_SIZE + kPictureBytes;
    void* map = MAP_FAILED;
    {
        // Size check and header setup happen under the exclusive lock, so of two processes opening
        // a new file one lays it out and the other finds it ready.
        FileLock hold(fd, LOCK_EX);
        struct stat info;
        // The file is only ever made longer: cutting it would take pages away from processes that
        // have it mapped.
        if (fstat(fd, &info) == 0 && (static_cast<size_t>(info.st_size) >= size || ftruncate(fd, size) == 0))
            map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            BOARD_PLANE_HEADER* h = static_cast<BOARD_PLANE_HEADER*>(map);
            if (memcmp(h->magic, kMagic, sizeof kMagic) != 0 || h->version != 1) {
                // Clearing the whole map also sets sequence and shown to 0, so a new plane starts
                // hidden with no frames.
                memset(map, 0, size);
                h->version = 1;
                h->width = BOARD_PLANE_WIDTH;
                h->height = BOARD_PLANE_HEIGHT;
                h->stride = BOARD_PLANE_WIDTH * 4;
                memcpy(h->format, "BGRX", 4);
                // The magic goes in last; a header found without it is laid out anew by the next
                // Open.
                memcpy(h->magic, kMagic, sizeof kMagic);
            }
        }
    }
    if (map == MAP_FAILED) {
        fprintf(stderr, "video plane %s: cannot map it: %s\n", BOARD_PLANE_PATH, strerror(errno));
        close(fd);
        return false;
    }
    fd_ = fd;
    size_ = size;
    header_ = static_cast<BOARD_PLANE_HEADER*>(map);
    pixels_ = static_cast<uint8_t*>(map) + BOARD_PLANE_HEADER_SIZE;
    return true;
}

// May be called repeatedly, as the destructor does after an explicit Close: the cleared members
// make a second call do nothing.
void BoardVideoPlane::Close()
{
    if (header_ != nullptr) munmap(header_, size_);
    if (fd_ >= 0) close(fd_);
    header_ = nullptr;
    pixels_ = nullptr;
    fd_ = -1;
}

void BoardVideoPlane::Put(const uint8_t* pixels, bool shown)
{
    if (header_ == nullptr) return;
    FileLock hold(fd_, LOCK_EX);
    uint32_t sequence = Load(&header_->sequence);
    // Odd means a picture is being written. From 6 the word goes to 7 and then 8; if a writer
    // ended halfway and left 7, it stays 7 here and still ends at 8.
    Store(&header_->sequence, sequence | 1);
    if (pixels != nullptr)
        memcpy(pixels_, pixels, kPictureBytes);
    else
        memset(pixels_, 0, kPictureBytes);
    header_->writer = getpid();
    Store(&header_->shown, shown ? 1 : 0);
    Store(&header_->sequence, (sequence | 1) + 1);
    // Sent after the final even value is stored. The lock is still held, so a woken reader waits
    // in Read until this function returns.
    Wake();
}

void BoardVideoPlane::Write(const uint8_t* pixels)
{
    Put(pixels, true);
}

void BoardVideoPlane::Blank()
{
    Put(nullptr, false);
}

// Copies the rectangle as tightly packed rows of four bytes a pixel: with w = 10, row 2 starts at
// byte 80 of out. A rectangle that is empty or reaches over the edge is refused.
bool BoardVideoPlane::Read(int x, int y, int w, int h, std::vector<uint8_t>* out, uint32_t* sequence) const
{
    if (header_ == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > BOARD_PLANE_WIDTH ||
        y + h > BOARD_PLANE_HEIGHT)
        return false;
    FileLock hold(fd_, LOCK_SH);
    // Stored before the shown test, so a caller told false for a hidden plane still has a number
    // to pass to WaitForChange.
    if (sequence != nullptr) *sequence = Load(&header_->sequence);
    if (!Load(&header_->shown)) return false;
    out->resize(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; row++)
        memcpy(out->data() + static_cast<size_t>(row) * w * 4, pixels_ + (y + row) * Stride() + x * 4,
               static_cast<size_t>(w) * 4);
    return true;
}

bool BoardVideoPlane::Shown() const
{
    return header_ != nullptr && Load(&header_->shown) != 0;
}

// Each Put moves the sequence on by two, so 8 means four; blanking counts as well, and a picture
// still being written (7) is not yet counted.
uint32_t BoardVideoPlane::Frames() const
{
    return header_ != nullptr ? Load(&header_->sequence) / 2 : 0;
}

uint32_t BoardVideoPlane::Sequence() const
{
    return header_ != nullptr ? Load(&header_->sequence) : 0;
}

// Returns the current sequence, which equals seen if the time ran out, a signal came or Wake was
// called without a new picture; callers compare the two.
uint32_t BoardVideoPlane::WaitForChange(uint32_t seen, int timeoutMs) const
{
    if (header_ == nullptr) return 0;
    uint32_t now = Load(&header_->sequence);
    if (now != seen) return now;
    // 1500 ms becomes 1 s and 500000000 ns, as the nanosecond field must stay below one second.
    struct timespec timeout = {timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
    // The kernel compares the word with seen again before sleeping, so a change made since the
    // load above returns at once and is not missed.
    Futex(&header_->sequence, FUTEX_WAIT, seen, &timeout);
    return Load(&header_->sequence);
}

void BoardVideoPlane::Wake() const
{
    if (header_ != nullptr) Futex(&header_->sequence, FUTEX_WAKE, INT_MAX, nullptr);
}

void BoardVideoPlane::SetPresenter()
{
    if (header_ != nullptr) __atomic_store_n(&header_->presenter, getpid(), __ATOMIC_RELEASE);
}

bool BoardVideoPlane::HasPresenter() const
{
    if (header_ == nullptr) return false;
    int32_t pid = __atomic_load_n(&header_->presenter, __ATOMIC_ACQUIRE);
    // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does but
    // belongs to another user. The test for a positive pid matters, since 0 would ask about the
    // caller's own process group.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}
