// A program's end of a simulated serial port: the port's stream socket.
#include "hw_gps.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <thread>

#include "board_sim.h"

namespace hw {

SerialFeed::SerialFeed(const std::string& boardPort) : port_(boardPort) {}

SerialFeed::~SerialFeed()
{
    if (fd_ >= 0) close(fd_);
}

// Tries at least once, even with a timeout of 0, then every 20 ms until the deadline. This lets a
// program start before the port's socket exists. A feed already connected returns true at once.
bool SerialFeed::Connect(int timeoutMs)
{
    if (fd_ >= 0) return true;
    std::string path = BoardSerialSocketPath(port_);
    if (path.empty()) return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int fd = BoardUnixConnect(path);
        if (fd >= 0) {
            fd_ = fd;
            return true;
        }
        // Waiting cannot cure a path that is too long, so that error ends the loop at once.
        if (errno == ENAMETOOLONG || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SerialFeed::Send(const std::string& bytes)
{
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // The socket may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL
        // makes a closed peer an error here instead of a SIGPIPE that would end the program.
        ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Gathers whatever arrives until the deadline, not just the first block. It returns early, with
// the text so far, when the peer closes or a call fails.
std::string SerialFeed::Receive(int timeoutMs)
{
    std::string text;
    if (fd_ < 0) return text;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        struct pollfd ready = {fd_, POLLIN, 0};
        if (poll(&ready, 1, left > 0 ? left : 0) <= 0) return text;
        char buffer[1024];
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
        // Once time is up, one last poll without waiting picks up bytes already there. Stopping
        // here keeps a steady sender from holding the loop open.
        if (left <= 0) return text;
    }
}

}  // namespace hw
