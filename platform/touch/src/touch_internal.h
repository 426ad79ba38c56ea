// Pieces of the touch panel stand-in: the linear calibration, the board
// folder's touch node and the desktop mouse.
#pragma once

#include <string>

#include "touch_source.h"

namespace touch {

// A calibration file's seven coefficients in file order: x' = (a2 + a0 x + a1 y) / a6,
// y' = (a5 + a3 x + a4 y) / a6.
struct Linear {
    long a[7] = {1, 0, 0, 0, 1, 0, 1};
};
// Reads a calibration file (a board path); false when it holds no valid line.
bool ReadLinear(const std::string& boardPath, Linear* out);
void ApplyLinear(const Linear& cal, TOUCH_SAMPLE* sample);

// The simulated panel's node: a file of sample lines "x y pressure sec usec"
// that every reader follows from the end it found at its open, as every
// reader of a real input node gets every event.
class BoardNode {
public:
    bool Open(const std::string& boardPath);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Read(TOUCH_SAMPLE* sample);   // 1, 0 none waiting, -1 error
    bool Ready();

private:
    bool Fill();
    int fd_ = -1;
    std::string pending_;
};

// The mouse in the screen's window: a button held is a finger on the panel.
class WindowPointer {
public:
    bool Open();   // false without a window or a display
    void Close();
    int Read(TOUCH_SAMPLE* sample);   // raw samples of the panel frame

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    bool down_ = false;
};

}  // namespace touch
