// Rear-camera inputs: power, connection and resolution.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CRearCam : public CDriverBase {
public:
    CRearCam(int id, const char* name);
    ~CRearCam() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    void Power(bool on);
    int IsPower();
    int IsConnect(int input);
    int GetAllReady();
    void WakeupRecheck();
    int GetRearStatusRaw(int input);
    int GetDetectRearResolution(int input);
    void Set3chDetectSelect(int on);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int powerOn;
};
