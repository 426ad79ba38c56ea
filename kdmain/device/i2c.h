// One slave address on one I2C bus node. Every transfer opens the node, runs
// one combined transfer and closes it again, so an object may live long or
// serve a single transfer.
#pragma once

#include <cstdarg>

#include "hw_i2c.h"

class CI2C {
public:
    CI2C(const char* path, unsigned address);
    ~CI2C();

    // 0 done, -1 failed.
    int Read(unsigned char reg, unsigned char* buf, unsigned len);
    int Read2(unsigned char* buf, unsigned len);
    int Write(unsigned char reg, unsigned char* data, unsigned len);
    int Write2(unsigned char* data, unsigned len);

    void DrvDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The bus every object transfers on; tests put in a bus of their own.
    // Null restores the board's.
    static void SetTransport(const HW_I2C_TRANSPORT* transport);

private:
    int Transfer(struct i2c_rdwr_ioctl_data* data, const char* openError, int* result);
    void Trace(const char* head, const unsigned char* data, unsigned len);

    char* nodePath;
    unsigned address;
    int debugLevel;
    char* logBuffer;
    int fd;
};
