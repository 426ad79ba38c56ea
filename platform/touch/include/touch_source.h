// The touch panel as the screen reads it, shaped after tslib: open the node,
// configure it (the calibration file), read calibrated or raw samples one at
// a time without blocking. On the board this is tslib itself; on a simulated
// board the panel is the touch node in the board folder, which `kdhw touch`
// and `kdhw press` write, and, when the screen is shown in a window, the
// mouse in that window.
#pragma once

#include <sys/time.h>

#include <string>

struct TOUCH_SAMPLE {
    int x;
    int y;
    unsigned int pressure;   // 0: the finger left
    struct timeval tv;
};

struct TouchSource;

// The node the panel is read from: TSLIB_TSDEVICE, or on a simulated board
// its usual "/dev/input/event0" when the variable is unset; "" when none.
std::string TouchSourceDevice();
// The node opened (a board path), or null after a failure (errno set).
TouchSource* TouchSourceOpen(const char* device, int nonblock);
// Reads the filter chain and the calibration file; 0 when configured.
int TouchSourceConfig(TouchSource* source, const char* calibFile);
// One calibrated or raw sample: 1 when one was read, 0 when none is waiting,
// below 0 on an error.
int TouchSourceRead(TouchSource* source, TOUCH_SAMPLE* sample);
int TouchSourceReadRaw(TouchSource* source, TOUCH_SAMPLE* sample);
// 1 when a sample is waiting to be read.
int TouchSourceReady(TouchSource* source);
void TouchSourceClose(TouchSource* source);

// The window of the screen when it is shown on a desktop (an X window id):
// its mouse stands for the panel. 0: none.
void TouchSourceUseWindow(unsigned long window);

// The simulated panel's raw frame: 12-bit values across the panel's portrait
// frame of 480 x 800; a screen point (sx, sy) lies at the panel point
// (480 - sy, sx).
int TouchPanelRawX(int screenX, int screenY);
int TouchPanelRawY(int screenX, int screenY);
// The calibration of that frame ("7680 0 0 0 12800 0 65536 480 800").
const char* TouchPanelDefaultCalibration();

// Writes samples to the simulated panel's node, as a finger would: press
// samples every 10 ms for `ms`, then the release. Raw values, or a screen
// point. False with a line on stderr when the node cannot be written.
bool TouchPanelPress(int rawX, int rawY, int ms);
bool TouchPanelTouch(int screenX, int screenY, int ms);
// One raw sample with its time stamp (tv null: now).
bool TouchPanelWriteSample(int rawX, int rawY, unsigned int pressure, const struct timeval* tv = nullptr);
