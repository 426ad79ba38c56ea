// A virtual X server of the screen's size, for the tests and benchmarks that
// look at kdscreen's window as a user would, and a reader of what it shows.
// The X headers stay out of here: their macros clash with the others.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kdscreen_test {

extern const char* const kXvfb;

// Xvfb on a display it picks itself; Name() is empty when it did not start.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    static bool Available();
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A connection of its own to an X server.
class ScreenReader {
public:
    explicit ScreenReader(const std::string& display);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    bool Ok() const { return display_ != nullptr; }
    // What the screen shows in a rectangle, 0x00RRGGBB, rows top first.
    bool Read(int x, int y, int w, int h, std::vector<uint32_t>* out);
    // A mapped window of a client lies under the screen point.
    bool WindowMappedAt(int x, int y);
    // The Xlib display, for a caller that includes the X headers itself.
    void* Native() const { return display_; }

private:
    void* display_ = nullptr;
};

// The picture of the marked set whose corner mark is at (x, y) of a shown
// screen (0xRRGGBB pixels, `width` a row); -1 for none.
int ScreenMark(const std::vector<uint32_t>& pixels, int width, int x, int y);

}  // namespace kdscreen_test
