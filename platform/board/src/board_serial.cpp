// Serial ports of the board. On the board a port is its device node. On a PC
// each port is a pseudo-terminal made at its first open: the slave is linked
// at the port's board path, and a relay thread of the opening process keeps
// the master. Programs on the PC connect to the port's socket in the board
// folder: what they send arrives on the port's receive line, and what the
// unit writes to the port goes to every connected program and to the port's
// output file. When the opening process ends (not when it is killed) the
// port's node is put back as it was before the first open.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The name of a port inside the board's "sim" folder ("/dev/ttyS4" -> "ttyS4").
std::string PortName(const std::string& boardPort)
{
    size_t slash = boardPort.rfind('/');
    std::string name = slash == std::string::npos ? boardPort : boardPort.substr(slash + 1);
    return name.empty() ? "port" : name;
}

// Runs `call` with a socket address for `path`; a path too long for the
// address goes through "/proc/self/fd/N/", N a descriptor of its folder.
template <typename Call>
int AtUnixAddress(const std::string& path, Call call)
{
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string reach = path;
    int folder = -1;
    size_t slash = path.rfind('/');
    if (path.size() >= sizeof address.sun_path && slash != std::string::npos && slash > 0) {
        folder = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return -1;
        reach = "/proc/self/fd/" + std::to_string(folder) + path.substr(slash);
    }
    if (reach.empty() || reach.size() >= sizeof address.sun_path) {
        if (folder >= 0) close(folder);
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(address.sun_path, reach.c_str(), reach.size() + 1);
    int result = call(reinterpret_cast<struct sockaddr*>(&address), static_cast<socklen_t>(sizeof address));
    int saved = errno;
    if (folder >= 0) close(folder);
    errno = saved;
    return result;
}

#ifndef KD_TARGET_BOARD

const size_t kMaxClients = 8;
const int kInputWaitMs = 200;     // how long a feed may wait for room on the receive line

struct Port {
    std::string boardPath;
    std::string hostPath;
    std::string slaveName;
    bool hadNode = false;   // something stood at the port's path before it was linked
    pid_t owner = 0;        // the process that linked it (not a forked child)
    std::string outputPath;
    int master = -1;
    int holder = -1;     // a slave kept open, so the master never reads a hang-up
    int listener = -1;
    std::vector<int> clients;
};

std::mutex portLock;
// Ports live as long as the process: the relay threads use them until exit.
// They are found by host path, so each board folder has its own.
std::map<std::string, Port*>& Ports()
{
    static auto* ports = new std::map<std::string, Port*>;
    return *ports;
}

std::string Hex(const char* data, size_t n)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < n && i < 32; ++i) {
        snprintf(byte, sizeof byte, i ? " %02X" : "%02X", static_cast<unsigned char>(data[i]));
        text += byte;
    }
    if (n > 32) text += " ...";
    return text;
}

// Bytes the unit wrote to the port.
void UnitWrote(Port* port, const char* data, size_t n)
{
    int fd = open(port->outputPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t written = write(fd, data, n);
        (void)written;
        close(fd);
    }
    BoardJournal("serial: %s sent %zu bytes: %s", port->boardPath.c_str(), n, Hex(data, n).c_str());
    for (size_t i = 0; i < port->clients.size();) {
        if (send(port->clients[i], data, n, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
            close(port->clients[i]);
            port->clients.erase(port->clients.begin() + static_cast<long>(i));
            continue;
        }
        ++i;
    }
}

// Bytes a feed sent for the receive line; what finds no room in time is dropped.
void FeedArrived(Port* port, const char* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(port->master, data + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        struct pollfd room = {port->master, POLLOUT, 0};
        if (w < 0 && errno == EAGAIN && poll(&room, 1, kInputWaitMs) > 0) continue;
        BoardJournal("serial: %s receive line full, %zu bytes dropped", port->boardPath.c_str(), n - done);
        return;
    }
}

void* Relay(void* arg)
{
    Port* port = static_cast<Port*>(arg);
    char buffer[4096];
    for (;;) {
        std::vector<struct pollfd> fds;
        fds.push_back({port->master, POLLIN, 0});
        fds.push_back({port->listener, POLLIN, 0});
        for (int c : port->clients) fds.push_back({c, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(port->master, buffer, sizeof buffer);
            if (n > 0) UnitWrote(port, buffer, static_cast<size_t>(n));
        }
        if (fds[1].revents & POLLIN) {
            int c = accept4(port->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0 && port->clients.size() < kMaxClients) {
                port->clients.push_back(c);
            } else if (c >= 0) {
                close(c);
            }
        }
        std::vector<int> gone;
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                FeedArrived(port, buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                gone.push_back(fds[i].fd);
            }
        }
        for (int c : gone) {
            close(c);
            for (size_t i = 0; i < port->clients.size(); ++i) {
                if (port->clients[i] == c) {
                    port->clients.erase(port->clients.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
    }
}

// Links the slave at the port's path: a new link renamed over the old node.
bool LinkSlave(const std::string& hostPath, const std::string& slaveName)
{
    if (!BoardHostInside(hostPath, false)) return false;
    std::string folder = hostPath.substr(0, hostPath.rfind('/'));
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    std::string aside = hostPath + ".link" + std::to_string(getpid());
    unlink(aside.c_str());
    if (symlink(slaveName.c_str(), aside.c_str()) != 0) return false;
    if (rename(aside.c_str(), hostPath.c_str()) != 0) {
        unlink(aside.c_str());
        return false;
    }
    return true;
}

// The port's path as it was before the first open, when the link there still
// names this port's terminal: a link left behind would name a terminal that
// has gone, or by then another program's. What stood there was the laid-out
// placeholder, an empty node.
void RestoreNode(const Port& port)
{
    char target[PATH_MAX];
    ssize_t n = readlink(port.hostPath.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target || port.slaveName != std::string(target, static_cast<size_t>(n)))
        return;
    std::string aside = port.hostPath + ".node" + std::to_string(getpid());
    int fd = port.hadNode ? open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
    if (fd >= 0) {
        close(fd);
        if (rename(aside.c_str(), port.hostPath.c_str()) == 0) return;
        unlink(aside.c_str());
    }
    unlink(port.hostPath.c_str());
}

void ClosePort(Port* port)
{
    for (int fd : {port->master, port->holder, port->listener})
        if (fd >= 0) close(fd);
    delete port;
}

Port* MakePort(const std::string& boardPath)
{
    auto* port = new Port;
    port->boardPath = boardPath;
    port->hostPath = BoardPath(boardPath);
    port->owner = getpid();
    port->outputPath = BoardSerialOutputPath(boardPath);
    port->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (port->master < 0 || grantpt(port->master) != 0 || unlockpt(port->master) != 0 ||
        ptsname_r(port->master, name, sizeof name) != 0) {
        int saved = errno;
        BoardJournal("serial: %s: no pseudo-terminal: %s", boardPath.c_str(), strerror(saved));
        ClosePort(port);
        errno = saved;
        return nullptr;
    }
    port->slaveName = name;
    fcntl(port->master, F_SETFL, fcntl(port->master, F_GETFL) | O_NONBLOCK);
    port->holder = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A fresh line does not echo what it receives; the unit sets the rest.
    struct termios line;
    if (port->holder >= 0 && tcgetattr(port->holder, &line) == 0) {
        line.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE);
        tcsetattr(port->holder, TCSANOW, &line);
    }
    // The link first: a feed that finds the socket finds the port linked.
    struct stat node;
    port->hadNode = lstat(port->hostPath.c_str(), &node) == 0;
    bool linked = port->holder >= 0 && LinkSlave(port->hostPath, name);
    mkdir((BoardRoot() + "/sim").c_str(), 0755);
    if (linked) port->listener = BoardUnixListen(BoardSerialSocketPath(boardPath), 4);
    if (!linked || port->listener < 0) {
        int saved = errno ? errno : EACCES;
        BoardJournal("serial: %s: cannot make the port: %s", boardPath.c_str(), strerror(saved));
        ClosePort(port);
        errno = saved;
        return nullptr;
    }
    pthread_t relay;
    if (pthread_create(&relay, nullptr, Relay, port) != 0) {
        ClosePort(port);
        errno = EAGAIN;
        return nullptr;
    }
    pthread_detach(relay);
    static bool restoreAtExit = atexit(board::ReleaseSerialPorts) == 0;
    (void)restoreAtExit;
    BoardJournal("serial: %s is pseudo-terminal %s, fed through sim/%s.sock", boardPath.c_str(), name,
                 PortName(boardPath).c_str());
    return port;
}

#endif

}  // namespace

void board::ReleaseSerialPorts()
{
#ifndef KD_TARGET_BOARD
    // Also called on the way out of the process: a thread that holds the
    // lock then may never let go of it.
    std::unique_lock<std::mutex> hold(portLock, std::try_to_lock);
    if (!hold.owns_lock()) return;
    for (const auto& entry : Ports()) {
        if (entry.second->owner == getpid()) RestoreNode(*entry.second);
    }
#endif
}

namespace {

// A stream socket on which `call(fd, address, length)` succeeded for the
// address of `hostPath`; -1 with errno.
template <typename Call>
int UnixSocketAt(const std::string& hostPath, Call call)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (AtUnixAddress(hostPath, [&](const struct sockaddr* address, socklen_t length) {
            return call(fd, address, length);
        }) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

int BoardUnixListen(const std::string& hostPath, int backlog)
{
    unlink(hostPath.c_str());
    return UnixSocketAt(hostPath, [backlog](int fd, const struct sockaddr* address, socklen_t length) {
        return bind(fd, address, length) == 0 ? listen(fd, backlog) : -1;
    });
}

int BoardUnixConnect(const std::string& hostPath)
{
    return UnixSocketAt(hostPath, [](int fd, const struct sockaddr* address, socklen_t length) {
        return connect(fd, address, length);
    });
}

std::string BoardSerialSocketPath(const std::string& boardPort)
{
    std::string root = BoardRoot();
    return root.empty() ? "" : root + "/sim/" + PortName(boardPort) + ".sock";
}

std::string BoardSerialOutputPath(const std::string& boardPort)
{
    std::string root = BoardRoot();
    return root.empty() ? "" : root + "/sim/" + PortName(boardPort) + ".out";
}

int BoardOpenSerial(const char* boardPath, int flags)
{
    if (boardPath == nullptr || boardPath[0] != '/') {
        errno = EINVAL;
        return -1;
    }
#ifdef KD_TARGET_BOARD
    return open(boardPath, flags);
#else
    if (BoardRoot().empty()) {
        errno = ENODEV;
        return -1;
    }
    std::string path = board::NormalizeAbsolute(boardPath);
    Port* port = nullptr;
    {
        std::lock_guard<std::mutex> hold(portLock);
        auto found = Ports().find(BoardPath(path));
        if (found != Ports().end()) {
            port = found->second;
        } else {
            port = MakePort(path);
            if (port == nullptr) return -1;
            Ports()[BoardPath(path)] = port;
        }
    }
    // The slave itself, not the link: the link can be changed under the program.
    return open(port->slaveName.c_str(), flags | O_NOCTTY);
#endif
}
