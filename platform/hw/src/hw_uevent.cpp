// Kernel uevents: the netlink socket on the board; on a PC an abstract
// datagram socket named after the board folder, so nothing is taken from the
// host's own uevents and the folder's path may be of any length.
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
    struct sockaddr_un address;
    socklen_t length = 0;
    std::string shown;
    if (!hw::UeventAddress(&address, &length, &shown)) {
        errno = ENODEV;
        return -1;
    }
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), length) != 0) return -1;
    BoardJournal("uevent: listening on %s", shown.c_str());
    return 0;
}

void HwUeventClose(int fd)
{
    if (fd >= 0) close(fd);
}

#endif
