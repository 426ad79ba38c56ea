// Serial ports of the board: opened through the board's path mapping and set
// to the line settings a device speaks.
#pragma once

#include <termios.h>

// Read-write, no controlling terminal; -1 when the port cannot be opened.
int SerialLineOpen(const char* port);
// 8 data bits, one stop bit, receiver on, modem lines and parity errors
// ignored; even parity or none. Raw lines return a read after at most 1 s
// (VTIME 10, VMIN 0); canonical lines give one line per read. Both directions
// are flushed. 1 when set.
int SerialLineSetup(int fd, speed_t speed, int evenParity, int canonical);
