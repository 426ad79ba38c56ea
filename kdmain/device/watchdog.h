// The PMIC's external watchdog: fed every period until the controller stops it.
#pragma once

#include "driver_base.h"

class CWatchdog : public CDriverBase {
public:
    CWatchdog(int id, const char* name);
    ~CWatchdog() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    void WatchdogStop();
    void WatchdogStart();
    void SetWatchdogRefreshTime(int value);
    int IsWatchdogStop();

private:
    static void* ThreadMain(void* arg);
    void Thread();
    std::atomic<int> stop;   // set by the controller, read by the worker
};
