// Supply voltage, ignition (ACC) and DC inputs.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CBattery : public CDriverBase {
public:
    CBattery(int id, const char* name, void* micom, void* obd);
    ~CBattery() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    int GetReady();
    int GetAccStatusRaw();
    int GetDcStatusRaw();
    int GetACC();
    int GetVoltageType();
    float GetVoltage();
    void SetRecordMode(int mode);
    int GetRecordMode();

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int recordMode;
};
