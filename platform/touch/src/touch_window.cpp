// The mouse in the screen's desktop window stands for the panel: the pointer
// is asked for on a connection of its own at each read, so it needs nothing
// of the drawing library's event handling.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

#include "board.h"
#include "touch_internal.h"

namespace {

std::atomic<unsigned long> s_window{0};

}  // namespace

void TouchSourceUseWindow(unsigned long window)
{
    s_window = window;
}

namespace touch {

bool WindowPointer::Open()
{
    window_ = s_window;
    if (window_ == 0 || getenv("DISPLAY") == nullptr) return false;
    display_ = XOpenDisplay(nullptr);
    return display_ != nullptr;
}

void WindowPointer::Close()
{
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
    display_ = nullptr;
}

int WindowPointer::Read(TOUCH_SAMPLE* sample)
{
    if (display_ == nullptr) return 0;
    Display* d = static_cast<Display*>(display_);
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int mask = 0;
    if (!XQueryPointer(d, window_, &root, &child, &rootX, &rootY, &x, &y, &mask)) return 0;
    bool pressed = (mask & Button1Mask) != 0;
    bool inside = x >= 0 && y >= 0 && x < 800 && y < 480;
    if (!pressed && !down_) return 0;
    if (pressed && !down_ && !inside) return 0;   // a press starts only on the screen
    down_ = pressed;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x > 799) x = 799;
    if (y > 479) y = 479;
    sample->x = TouchPanelRawX(x, y);
    sample->y = TouchPanelRawY(x, y);
    sample->pressure = pressed ? 255 : 0;
    BoardWallTimeOfDay(&sample->tv);
    return 1;
}

}  // namespace touch
