/*
 * Opens a port under its mapped path and programs the descriptor from a zeroed termios, so no
 * earlier setting of the line survives.
 */
#include "serial_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "board.h"

int SerialLineOpen(const char* port)
{
    return open(BoardPath(port).c_str(), O_RDWR | O_NOCTTY);
}

int SerialLineSetup(int fd, speed_t speed, int evenParity, int canonical)
{
    struct termios line;
    memset(&line, 0, sizeof(line));
    line.c_cflag = CS8 | CREAD | CLOCAL | (evenParity ? PARENB : 0);
    line.c_iflag = IGNPAR;
    line.c_oflag = 0;
    line.c_lflag = canonical ? ICANON : 0;
    if (!canonical) {
        line.c_cc[VTIME] = 10;
        line.c_cc[VMIN] = 0;
    }
    cfsetispeed(&line, speed);
    cfsetospeed(&line, speed);
    tcflush(fd, TCIOFLUSH);
    int ok = tcsetattr(fd, TCSANOW, &line) == 0;
    // Flushed again because bytes can still arrive under the old settings after the first flush.
    tcflush(fd, TCIOFLUSH);
    return ok ? 1 : 0;
}
