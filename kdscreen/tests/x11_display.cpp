#include "x11_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kdscreen_test {

const char* const kXvfb = "/usr/bin/Xvfb";

bool VirtualDisplay::Available()
{
    return access(kXvfb, X_OK) == 0;
}

VirtualDisplay::VirtualDisplay()
{
    if (!Available()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "800x480x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[16] = {0};
    ssize_t n = pid_ > 0 ? read(fds[0], number, sizeof(number) - 1) : -1;
    close(fds[0]);
    if (n > 0) name_ = ":" + std::string(number, strcspn(number, "\n"));
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

ScreenReader::ScreenReader(const std::string& display)
{
    if (!display.empty()) display_ = XOpenDisplay(display.c_str());
}

ScreenReader::~ScreenReader()
{
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

bool ScreenReader::Read(int x, int y, int w, int h, std::vector<uint32_t>* out)
{
    Display* d = static_cast<Display*>(display_);
    if (d == nullptr || w <= 0 || h <= 0) return false;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->resize(static_cast<size_t>(w) * h);
    bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                  image->blue_mask == 0xff && image->byte_order == LSBFirst;
    for (int row = 0; row < h; row++) {
        uint32_t* to = out->data() + static_cast<size_t>(row) * w;
        if (direct) {
            memcpy(to, image->data + static_cast<size_t>(row) * image->bytes_per_line, static_cast<size_t>(w) * 4);
            for (int i = 0; i < w; i++) to[i] &= 0xffffff;
        } else {
            for (int i = 0; i < w; i++) to[i] = static_cast<uint32_t>(XGetPixel(image, i, row)) & 0xffffff;
        }
    }
    XDestroyImage(image);
    return true;
}

bool ScreenReader::WindowMappedAt(int x, int y)
{
    Display* d = static_cast<Display*>(display_);
    if (d == nullptr) return false;
    Window root = DefaultRootWindow(d);
    Window child = 0;
    int wx, wy;
    XWindowAttributes attributes;
    return XTranslateCoordinates(d, root, root, x, y, &wx, &wy, &child) && child != 0 &&
           XGetWindowAttributes(d, child, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace kdscreen_test
