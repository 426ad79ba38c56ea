// Board temperature and the high-temperature protection.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"
#include "settings_getters.h"   // TEMP_INFO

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
    void SetOperationTemp(TEMP_INFO info);
    void SetEventGenerate(int on);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int recordMode;
    TEMP_INFO operation;
    int eventEnable;
    CRtc* rtcDrv;
    CGsensor* gsensorDrv;
};
