#include "board_display.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board.h"

int BoardDisplayPan(int x, int y, int w, int h)
{
    if (BoardIsSimulated()) return 0;
    int fd = open("/dev/fb0", O_RDWR);
    if (fd < 0) {
        puts("/dev/fb0 open failed");
        return -1;
    }
    struct fb_var_screeninfo info;
    memset(&info, 0, sizeof(info));
    if (ioctl(fd, FBIOGET_VSCREENINFO, &info) < 0) {
        puts("Failed FBIOGET_VSCREENINF");
        close(fd);
        return -1;
    }
    info.reserved[0] = static_cast<unsigned>(x);
    info.reserved[1] = static_cast<unsigned>(y);
    info.reserved[2] = static_cast<unsigned>(w);
    info.reserved[3] = static_cast<unsigned>(h);
    if (ioctl(fd, FBIOPAN_DISPLAY, &info) < 0) {
        puts("Failed FBIOPAN_DISPLAY");
        close(fd);
        return -1;
    }
    close(fd);
    return 0;
}

int BoardDisplayNodeOpen()
{
    // A simulated board has no display engine; an empty node stands in.
    const char* node = BoardIsSimulated() ? "/dev/null" : "/dev/disp";
    int fd = open(node, O_RDWR);
    if (fd < 0) fprintf(stderr, "Can't open /dev/disp(%s)\n", strerror(errno));
    return fd;
}

void BoardDisplayNodeClose(int fd)
{
    if (fd >= 0) close(fd);
}
