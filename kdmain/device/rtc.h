// Real-time clock chip and the system time kept from it.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include <ctime>

#include "driver_base.h"

class CRtc : public CDriverBase {
public:
    CRtc(int id, const char* name);
    ~CRtc() override;
    void Init() override;

    int CheckRTCReset();
    int SetSystemRtcTime(struct tm* time, int hardware);
    int SetTime(struct tm* time, int writeChip);
    void ClearRTCReset();
    void SystemTimeUpdate();
    int GetRTCTime(struct tm* time);
    int ExtRTCIsExist();
    // The system time as the clock keeps it.
    int GetTime(struct tm* time);

private:
};
