// The real-time clock: the battery-backed S-35390A chip on "/dev/i2c-2" and
// the system clock kept from it.
#pragma once

#include <pthread.h>

#include <ctime>

#include "driver_base.h"

class CI2C;

#define RTC_CHIP_NONE 0
#define RTC_CHIP_S35390A 4

class CRtc : public CDriverBase {
public:
    CRtc(int id, const char* name);
    ~CRtc() override;
    void Init() override;

    int ExtRTCIsExist();
    int CheckRTCReset();
    void ClearRTCReset();
    int GetRTCTime(struct tm* time);
    int GetTime(struct tm* time);
    int SetSystemRtcTime(struct tm* time, int writeChip);
    int SetTime(struct tm* time, int writeChip);
    int SystemTimeUpdate();

    // The chip's byte order: bit 0 <-> bit 7, 1 <-> 6, 2 <-> 5, 3 <-> 4.
    static unsigned char Reverse(unsigned char byte);
    // The seven time bytes as the chip takes them (bit-reversed BCD), and back.
    static void EncodeTime(const struct tm* time, unsigned char bytes[7]);
    static void DecodeTime(const unsigned char bytes[7], struct tm* time);

private:
    void ExtRTCInit();
    int S35390ARead(struct tm* time);
    int S35390AWrite(const struct tm* time);
    int ChipTransfer(unsigned address, unsigned char* buf, unsigned len, bool write);
    int ChipRead(unsigned address, unsigned char* buf, unsigned len);
    int ChipWrite(unsigned address, unsigned char* buf, unsigned len);

    int chipType;
    int resetFlag;
    int adjustCounter;
    pthread_mutex_t busLock;
    CI2C* chip;
};
