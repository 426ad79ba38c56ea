// User-data snapshot put into the recording stream.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CUserData : public CDriverBase {
public:
    CUserData(int id, const char* name);
    ~CUserData() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

private:
    static void* ThreadMain(void* arg);
    void Thread();
};
