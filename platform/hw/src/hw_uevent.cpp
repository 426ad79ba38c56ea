// Kernel uevents: the netlink socket on the board; on a PC a datagram socket
// in the board folder, so nothing is taken from the host's own uevents.
#include "hw_uevent.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board.h"
#include "hw_files.h"

#ifdef KD_TARGET_BOARD

int HwUeventSocket()
{
    return socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
}

int HwUeventBind(int fd)
{
    struct sockaddr_nl address;
    memset(&address, 0, sizeof address);
    address.nl_family = AF_NETLINK;
    address.nl_pid = 0;
    address.nl_groups = 0x11;
    return bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
}

void HwUeventClose(int fd)
{
    if (fd >= 0) close(fd);
}

#else

int HwUeventSocket()
{
    return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

int HwUeventBind(int fd)
{
    std::string path = hw::SimPath("uevent.sock");
    if (path.empty()) {
        errno = ENODEV;
        return -1;
    }
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!hw::MakeParent(path)) return -1;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());   // left by an earlier run of this board
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) return -1;
    BoardJournal("uevent: listening on %s", "/sim/uevent.sock");
    return 0;
}

void HwUeventClose(int fd)
{
    if (fd < 0) return;
    struct sockaddr_un address;
    socklen_t length = sizeof address;
    bool bound = getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) == 0 &&
                 length > sizeof(sa_family_t) && address.sun_path[0] != '\0';
    close(fd);
    if (bound) unlink(address.sun_path);
}

#endif
