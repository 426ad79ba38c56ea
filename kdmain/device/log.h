// Service logs and the boot log on the card.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CBattery;
class CTemp;

class CLog : public CDriverBase {
public:
    CLog(int id, const char* name, CBattery* battery, CTemp* temp);
    ~CLog() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    int BootLogPush(int last, int type, int value);
    int LogProtect(int on);
    int OBDLogPush(const char* text);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    CBattery* batteryDrv;
    CTemp* tempDrv;
};
