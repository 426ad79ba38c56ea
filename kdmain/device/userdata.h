// User-data snapshot put into the recording stream.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

// What the user-data device is told: pushes per second and the night-vision flag.
typedef struct {
    int frameRate;
    int nightVision;
} QW_USERINFO;

class CUserData : public CDriverBase {
public:
    CUserData(int id, const char* name);
    ~CUserData() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    void SetCallBack(int (*callback)(const char* data, int size));
    void SetInfo(QW_USERINFO info);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int (*callback)(const char* data, int size);
    QW_USERINFO userInfo;
};
