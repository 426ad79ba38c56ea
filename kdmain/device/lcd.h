// LCD panel and backlight.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"
#include "settings_getters.h"   // AUTO_BRIGHTNESS

class CLcd : public CDriverBase {
public:
    CLcd(int id, const char* name);
    ~CLcd() override;
    void Init() override;
    // The panel's flag only: the worker keeps the backlight either way.
    void Enable() override;
    void Disable() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    void TurnOn();
    void TurnOff();
    void Reset();
    int IsTurnOff();
    void SetAutoBrightness(AUTO_BRIGHTNESS brightness);
    void SetBrightness(int brightness);
    int GetBrightness();

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int turnedOff;
    int brightness;
};
