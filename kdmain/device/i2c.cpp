/*
 * Builds I2C messages for one slave address and runs them through a replaceable transport. Read,
 * Read2, Write and Write2 each prepare their messages and hand them to Transfer, which opens the
 * node, runs them and closes it again. A failed open and a negative transfer result both reach the
 * caller as -1, with a log line at level -1. The descriptor and log buffer belong to the object,
 * so calls on one object must not overlap.
 */
#include "i2c.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cstdio>
#include <cstring>

#include "debug_print.h"
#include "platform_util.h"

#define I2C_PATH_SIZE 128
#define I2C_LOG_SIZE 1024

static const HW_I2C_TRANSPORT* i2cTransport = nullptr;

// Looked up again for each transfer, so a changed transport also reaches objects that already
// exist.
static const HW_I2C_TRANSPORT* I2CTransport()
{
    return i2cTransport != nullptr ? i2cTransport : HwI2cBoardTransport();
}

// Keeps only the pointer, so the table must outlive its use here.
void CI2C::SetTransport(const HW_I2C_TRANSPORT* transport)
{
    i2cTransport = transport;
}

CI2C::CI2C(const char* path, unsigned slaveAddress)
    : nodePath(nullptr), address(slaveAddress), debugLevel(DebugLevelFromEnv("BB_DEBUG_I2C")), logBuffer(nullptr),
      fd(-1)
{
    nodePath = static_cast<char*>(bbMemAlloc(I2C_PATH_SIZE));
    logBuffer = static_cast<char*>(bbMemAlloc(I2C_LOG_SIZE));
    if (nodePath != nullptr) {
        // strncpy adds no terminator when the path reaches the limit; the zeroed last byte
        // supplies it, so a 200-character path is cut to 127.
        memset(nodePath, 0, I2C_PATH_SIZE);
        if (path != nullptr) strncpy(nodePath, path, I2C_PATH_SIZE - 1);
    }
    // Logs show the address shifted left by one, leaving the read/write bit clear: 0x18 prints as
    // 30.
    DrvDebug(0, "device. addr - %x\n", address << 1);
}

CI2C::~CI2C()
{
    // Must come before the frees, because DrvDebug uses both buffers.
    DrvDebug(0, "%x device close.\n", address << 1);
    bbMemFree(nodePath);
    bbMemFree(logBuffer);
}

void CI2C::DrvDebug(int level, const char* format, ...)
{
    if (level > debugLevel || logBuffer == nullptr) return;
    memset(logBuffer, 0, I2C_LOG_SIZE);
    int used = snprintf(logBuffer, I2C_LOG_SIZE, "[%s] ", nodePath != nullptr ? nodePath : "");
    if (used < 0) used = 0;
    if (used < I2C_LOG_SIZE) {
        va_list args;
        va_start(args, format);
        vsnprintf(logBuffer + used, I2C_LOG_SIZE - used, format, args);
        va_end(args);
    }
    DebugPrint("", "%s", logBuffer);
}

// The byte trace of a transfer, printed as one line.
void CI2C::Trace(const char* head, const unsigned char* data, unsigned len)
{
    char line[I2C_LOG_SIZE];
    int used = snprintf(line, sizeof(line), "%s", head);
    // snprintf returns the length it wanted, not what it stored, so used can pass the end of the
    // line. The bound stops the loop then, before the remaining size would wrap around: 1020 plus
    // 12 wanted gives 1032, and the trace ends cut but terminated.
    for (unsigned i = 0; i < len && used > 0 && used < static_cast<int>(sizeof(line)); i++)
        used += snprintf(line + used, sizeof(line) - used, " data(%u):%x", i, data[i]);
    DebugPrint("", "%s\n", line);
}

// 0 when the node could not be opened (logged); else 1 with the transfer's result.
int CI2C::Transfer(struct i2c_rdwr_ioctl_data* data, const char* openError, int* result)
{
    // Held in a local so that open, transfer and close go to the same transport.
    const HW_I2C_TRANSPORT* bus = I2CTransport();
    fd = bus->open(nodePath);
    if (fd < 0) {
        // openError is a format string that must take exactly one %x. The result stays unset here,
        // so callers test the return value first.
        DrvDebug(-1, openError, address << 1);
        return 0;
    }
    *result = bus->transfer(fd, data);
    bus->close(fd);
    fd = -1;
    return 1;
}

int CI2C::Read(unsigned char reg, unsigned char* buf, unsigned len)
{
    // Two messages in one transfer: the first writes the register number, the second reads from
    // there. Sending them together keeps the bus from being released between them.
    struct i2c_msg messages[2];
    messages[0].addr = static_cast<__u16>(address);
    messages[0].flags = 0;
    messages[0].len = 1;
    messages[0].buf = &reg;
    messages[1].addr = static_cast<__u16>(address);
    messages[1].flags = I2C_M_RD;
    messages[1].len = static_cast<__u16>(len);
    messages[1].buf = buf;
    struct i2c_rdwr_ioctl_data data = {messages, 2};
    int result = 0;
    int opened = Transfer(&data, "Read - %x device can't open\n", &result);
    if (!opened) return -1;
    if (result < 0) {
        DrvDebug(-1, "Read - %x addr %x read error(%d)\n", address << 1, reg, result);
        return -1;
    }
    if (debugLevel >= 3) {
        char head[96];
        snprintf(head, sizeof(head), "%x - Read. length - %u, addr - %x,", address << 1, len, reg);
        Trace(head, buf, len);
    }
    return 0;
}

int CI2C::Read2(unsigned char* buf, unsigned len)
{
    struct i2c_msg message;
    message.addr = static_cast<__u16>(address);
    message.flags = I2C_M_RD;
    message.len = static_cast<__u16>(len);
    message.buf = buf;
    struct i2c_rdwr_ioctl_data data = {&message, 1};
    int result = 0;
    int opened = Transfer(&data, "Read - %x device can't open\n", &result);
    if (!opened) return -1;
    if (result < 0) {
        DrvDebug(-1, "Read - %x read error(%d)\n", address << 1, result);
        return -1;
    }
    if (debugLevel >= 3) {
        char head[96];
        snprintf(head, sizeof(head), "%x - Read. length - %u,", address << 1, len);
        Trace(head, buf, len);
    }
    return 0;
}

int CI2C::Write(unsigned char reg, unsigned char* data, unsigned len)
{
    // The register number and data must travel in one message, hence the copy with one extra byte
    // in front. With len 0 only the register number is sent.
    unsigned char* block = static_cast<unsigned char*>(bbMemAlloc(len + 1));
    if (block == nullptr) return -1;
    block[0] = reg;
    if (len > 0 && data != nullptr) memcpy(block + 1, data, len);
    if (debugLevel >= 3) {
        char head[96];
        snprintf(head, sizeof(head), "%x - Write. length - %u, addr - %x,", address << 1, len, reg);
        Trace(head, block + 1, len);
    }
    struct i2c_msg message;
    message.addr = static_cast<__u16>(address);
    message.flags = 0;
    message.len = static_cast<__u16>(len + 1);
    message.buf = block;
    struct i2c_rdwr_ioctl_data transfer = {&message, 1};
    int result = 0;
    int opened = Transfer(&transfer, "Write - %x device can't open\n", &result);
    // Freed before the results are checked, so both error returns are covered.
    bbMemFree(block);
    if (!opened) return -1;
    if (result < 0) {
        DrvDebug(-1, "Write - %x addr %x read error(%d)\n", address << 1, reg, result);
        return -1;
    }
    return 0;
}

int CI2C::Write2(unsigned char* data, unsigned len)
{
    // Asks for at least one byte, so an empty write does not depend on what a zero-size allocation
    // returns.
    unsigned char* block = static_cast<unsigned char*>(bbMemAlloc(len > 0 ? len : 1));
    if (block == nullptr) return -1;
    if (len > 0 && data != nullptr) memcpy(block, data, len);
    if (debugLevel >= 3) {
        char head[96];
        snprintf(head, sizeof(head), "%x - Write. length - %u,", address << 1, len);
        Trace(head, block, len);
    }
    struct i2c_msg message;
    message.addr = static_cast<__u16>(address);
    message.flags = 0;
    message.len = static_cast<__u16>(len);
    message.buf = block;
    struct i2c_rdwr_ioctl_data transfer = {&message, 1};
    int result = 0;
    int opened = Transfer(&transfer, "Write - %x device can't open\n", &result);
    bbMemFree(block);
    if (!opened) return -1;
    if (result < 0) {
        DrvDebug(-1, "Write - %x read error(%d)\n", address << 1, result);
        return -1;
    }
    return 0;
}
