// The board's display nodes: the frame-buffer pan that shows a finished
// update, and the display-layer node. On a simulated board the video driver
// of the drawing library is the display, so the pan has nothing to do.
#pragma once

// Pans the frame buffer with its reserved words set to x, y, w, h.
// 0 when done (or nothing to do), -1 when the node or a call failed (logged).
int BoardDisplayPan(int x, int y, int w, int h);
// Opens the display-layer node read-write: a descriptor, or -1 after
// "Can't open /dev/disp(%s)" on standard error.
int BoardDisplayNodeOpen();
void BoardDisplayNodeClose(int fd);
// The frame buffer's variable screen information (FBIOGET_VSCREENINFO) of a
// frame-buffer node ("/dev/fb0"): 0 with the facts filled in; -1 when the
// node cannot be opened, -2 when it answers no screen information, errno set.
// On a PC the node is a text file of "key=value" lines: xres, yres,
// bits_per_pixel and rotate.
int BoardFrameBufferInfo(const char* device, int* width, int* height, int* rotation, int* bitsPerPixel);
