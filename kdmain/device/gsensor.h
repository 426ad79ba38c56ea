// Accelerometer: impact trigger and samples for the impact analysis.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CLog;

class CGsensor : public CDriverBase {
public:
    CGsensor(int id, const char* name);
    ~CGsensor() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    void SetRecordMode(int mode);
    int GetRecordMode();
    void Stop();
    void SetLogDrv(CLog* log);
    int GetGValueFloat(float* x, float* y, float* z);
    int GetSetupHelpAngleDegree();

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int recordMode;
    CLog* logDrv;
};
