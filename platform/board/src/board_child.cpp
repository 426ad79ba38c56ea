// The prompt player's children. The journal has one "sound:" line when a
// prompt starts (its board path and length) and one when it ends or is
// stopped, with the time it took.
#include "board_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

namespace {

struct Child {
    std::string what;   // the sound's board path, for the journal
    std::chrono::steady_clock::time_point start;
    bool stopped = false;
    bool ended = false;
};

// The player's thread may still reap a child while exit() runs the destructors.
struct ChildTable {
    std::mutex lock;
    std::map<int, Child> children;
};
std::mutex& childLock = board::Lasting<ChildTable>().lock;
std::map<int, Child>& children = board::Lasting<ChildTable>().children;

uint32_t Le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The file operand of an aplay command line: the last word that is not an
// option or an option's value.
std::string SoundOperand(const std::vector<std::string>& argv)
{
    static const std::string withValue = "tDcfrdF";
    std::string file;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a.size() == 2 && a[0] == '-' && withValue.find(a[1]) != std::string::npos) ++i;
        else if (!a.empty() && a[0] != '-') file = a;
    }
    return file;
}

int Decode(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The silent player is a fork that never execs: it must not run the
// parent's handlers (a stopped prompt would act out the parent's own end).
void ChildSignals()
{
    struct sigaction plain;
    memset(&plain, 0, sizeof(plain));
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

int BoardWavLengthMs(const std::string& hostPath)
{
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    unsigned char head[12];
    int result = -1;
    if (read(fd, head, sizeof head) == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0) {
        uint32_t byteRate = 0;
        unsigned formatTag = 0;
        for (int chunks = 0; chunks < 64; chunks++) {
            unsigned char chunk[8];
            if (read(fd, chunk, sizeof chunk) != 8) break;
            uint32_t size = Le32(chunk + 4);
            if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                unsigned char format[16];
                if (read(fd, format, sizeof format) != 16) break;
                formatTag = format[0] | (format[1] << 8);
                byteRate = Le32(format + 8);
                if (lseek(fd, static_cast<off_t>(size - 16 + (size & 1)), SEEK_CUR) < 0) break;
            } else if (memcmp(chunk, "data", 4) == 0) {
                // A streamed WAV says 0xFFFFFFFF: the rest of the file is its data.
                off_t here = lseek(fd, 0, SEEK_CUR);
                off_t end = lseek(fd, 0, SEEK_END);
                uint64_t bytes = size == 0xFFFFFFFFu || here + static_cast<off_t>(size) > end
                                     ? static_cast<uint64_t>(end - here)
                                     : size;
                if (formatTag == 1 && byteRate > 0) result = static_cast<int>(bytes * 1000 / byteRate);
                break;
            } else if (lseek(fd, static_cast<off_t>(size + (size & 1)), SEEK_CUR) < 0) {
                break;
            }
        }
    }
    close(fd);
    return result;
}

int BoardChildStart(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<std::string> words = argv;
    std::string what = argv[0];
    int lengthMs = -1;
    bool sleeper = false;
#ifndef KD_TARGET_BOARD
    if (BoardRoot().empty()) {
        BoardJournal("refused: no board folder for %s", argv[0].c_str());
        return -1;
    }
    if (argv[0] != "/usr/bin/aplay") {
        BoardJournal("refused: %s is not a child program of the simulated board", argv[0].c_str());
        return -1;
    }
    what = SoundOperand(argv);
    std::string host = BoardPath(what);
    lengthMs = BoardWavLengthMs(host);
    const char* sound = getenv("KD_BOARD_SOUND");
    bool audible = sound != nullptr && strcmp(sound, "1") == 0 && access("/usr/bin/aplay", X_OK) == 0;
    if (audible) {
        for (size_t i = 1; i < words.size(); ++i)
            if (words[i] == what) words[i] = host;
    } else {
        sleeper = true;
    }
    BoardJournal("sound: play %s (%d ms, %s)", what.c_str(), lengthMs, audible ? "aplay" : "silent");
#endif
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(&w[0]);
    args.push_back(nullptr);
    struct timespec length = {lengthMs > 0 ? lengthMs / 1000 : 0, lengthMs > 0 ? (lengthMs % 1000) * 1000000L : 0};
    fflush(nullptr);
    const int limit = board::DescriptorLimit();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ChildSignals();
        board::CloseInherited(limit, sleeper);
        if (sleeper) {
            // The silent player: as long as the sound lasts; not a WAV: as aplay, an error.
            if (lengthMs < 0) _exit(1);
            while (nanosleep(&length, &length) != 0 && errno == EINTR) {
            }
            _exit(0);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    std::lock_guard<std::mutex> hold(childLock);
    Child& child = children[pid];
    child.what = what;
    child.start = std::chrono::steady_clock::now();
    return pid;
}

int BoardChildWait(int pid)
{
    {
        std::lock_guard<std::mutex> hold(childLock);
        auto found = children.find(pid);
        if (found == children.end() || found->second.ended) return -1;
    }
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(childLock);
    auto found = children.find(pid);
    if (found == children.end()) return -1;
    Child child = found->second;
    children.erase(found);
    if (done < 0) return -1;
    int result = Decode(status);
    long tookMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - child.start).count());
    BoardJournal("sound: %s %s [%d] after %ld ms, status %d", child.stopped ? "stopped" : "end", child.what.c_str(), pid,
                 tookMs, result);
    return result;
}

int BoardChildStop(int pid)
{
    std::lock_guard<std::mutex> hold(childLock);
    auto found = children.find(pid);
    if (found == children.end() || pid <= 0) return 0;
    // Still ours and not yet reaped, so the pid cannot have been reused.
    if (kill(pid, SIGTERM) != 0) return 0;
    found->second.stopped = true;
    return 1;
}
