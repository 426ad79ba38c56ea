// Status, security and record LEDs.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CLed : public CDriverBase {
public:
    CLed(int id, const char* name);
    ~CLed() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    void SetStatusMode(int mode);
    void SetSecurityMode(int mode);
    void SetRecordMode(int mode);
    int GetStatusMode();
    int GetSecurityMode();
    int GetRecordMode();
    void SetMicStatus(int value);
    int GetMicStatus();
    void SetParkChnage();
    void SetGpsStatus(int status);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int statusMode;
    int securityMode;
    int recordMode;
    int micStatus;
};
