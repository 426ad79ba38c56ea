#include "x11_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "picture_mark.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Under the leak checker, for every test that shows a screen in a window of
// its own process: libX11 keeps a few strings of the window's input set-up
// until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n";
}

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
        // No reset when the last client goes: SDL opens and closes a first
        // connection before its own, and a server that is resetting refuses it.
        execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "800x480x24", "-nolisten", "tcp", "-noreset",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server may write its number in more than one piece, and ends
    // itself when the pipe closes before the newline is written.
    std::string number;
    char c = 0;
    while (pid_ > 0 && number.size() < 16) {
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty() && c == '\n') name_ = ":" + number;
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

int ScreenMark(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    if (width <= 0) return -1;
    return PictureMarkAt(pixels.data(), width * 4, width, static_cast<int>(pixels.size() / width), x, y);
}

}  // namespace kdscreen_test
