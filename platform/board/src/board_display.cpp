/*
 * Talks to the Linux framebuffer and display device nodes, with a separate route for a simulated
 * board. Panning becomes a no-op there, the display node is replaced, and screen geometry is read
 * from key=value text instead of an ioctl. Apart from the node descriptor, which the caller holds
 * between open and close, each call opens and closes its own descriptor.
 */
#include "board_display.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "board_internal.h"

#include <map>
#include <sstream>
#include <string>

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
    // The rectangle travels in the reserved words, so the rest of the struct goes back as the
    // driver just reported it. Negative values wrap: -1 is passed as 0xFFFFFFFF.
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

// Returns -1 for a null device or failed open, and -2 if the screen data can't be obtained. Output
// pointers may be null and are written only on success.
int BoardFrameBufferInfo(const char* device, int* width, int* height, int* rotation, int* bitsPerPixel)
{
    if (device == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(BoardPath(device).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct fb_var_screeninfo screen;
    memset(&screen, 0, sizeof(screen));
    if (!BoardIsSimulated()) {
        int result = ioctl(fd, FBIOGET_VSCREENINFO, &screen);
        // Saved first because close() may overwrite errno.
        int error = errno;
        close(fd);
        if (result != 0) {
            errno = error;
            return -2;
        }
    } else {
        close(fd);
        std::string text;
        std::map<std::string, long> facts;
        if (board::ReadFile(BoardPath(device), &text)) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                // "xres=800" splits at index 4 and stores 800 under "xres". Lines without '=' are
                // skipped, and a repeated key keeps its last value.
                size_t equals = line.find('=');
                if (equals != std::string::npos) facts[line.substr(0, equals)] = strtol(line.c_str() + equals + 1, nullptr, 10);
            }
        }
        // Rotation is optional and defaults to 0.
        if (!facts.count("xres") || !facts.count("yres") || !facts.count("bits_per_pixel")) {
            errno = ENOTTY;
            return -2;
        }
        screen.xres = static_cast<unsigned>(facts["xres"]);
        screen.yres = static_cast<unsigned>(facts["yres"]);
        screen.bits_per_pixel = static_cast<unsigned>(facts["bits_per_pixel"]);
        screen.rotate = static_cast<unsigned>(facts.count("rotate") ? facts["rotate"] : 0);
    }
    if (width) *width = static_cast<int>(screen.xres);
    if (height) *height = static_cast<int>(screen.yres);
    if (rotation) *rotation = static_cast<int>(screen.rotate);
    if (bitsPerPixel) *bitsPerPixel = static_cast<int>(screen.bits_per_pixel);
    return 0;
}
