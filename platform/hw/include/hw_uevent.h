// The source of kernel uevents (block devices coming and going). On the board
// it is the kernel's netlink socket; on a PC it is an abstract datagram socket
// named after the board folder that tests and the kdhw tool write to.
#pragma once

// A descriptor to select() and recvmsg() on, or -1 with errno set.
int HwUeventSocket();
// Joins the uevent groups: 0 bound, -1 with errno set.
int HwUeventBind(int fd);
void HwUeventClose(int fd);
