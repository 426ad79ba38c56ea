// Board temperature and the high-temperature protection.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CRtc;
class CGsensor;

class CTemp : public CDriverBase {
public:
    CTemp(int id, const char* name, void* micom, CRtc* rtc, CGsensor* gsensor);
    ~CTemp() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    int IsTempValid();
    int GetTemp();
    void SetRecordMode(int mode);
    int GetRecordMode();

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int recordMode;
    CRtc* rtcDrv;
    CGsensor* gsensorDrv;
};
