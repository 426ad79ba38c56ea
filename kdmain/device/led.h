// The indicator lights: two status lights on GPIO lines showing the state as
// steady or blinking patterns, and the security light behind the kernel's
// dimming driver, whose breathing mode and speed follow the security setting,
// the record mode and, for 3 seconds, the start of an event.
#pragma once

#include <cstdint>

#include "driver_base.h"

struct BB_GPIO;

#define LED_SLOTS 8
#define LED_DIMMING_MODE "/sys/devices/platform/led_dimming/mode"
#define LED_DIMMING_SPEED "/sys/devices/platform/led_dimming/speed"

class CLed : public CDriverBase {
public:
    CLed(int id, const char* name);
    ~CLed() override;
    void Init() override;
    void Exit() override;

    // The thread's start and one pass of `period` ms (the device clock is not
    // needed: the pattern counts passes).
    void ThreadStart();
    void Cycle(int64_t nowMs);

    void SetStatusMode(int mode);
    int GetStatusMode();
    void SetSecurityMode(int mode);
    int GetSecurityMode();
    int GetSecurityEffective();
    void SetRecordMode(int mode);
    int GetRecordMode();
    void SetGpsStatus(int value);
    int GetGpsStatus();
    void SetWifiStatus(int value);
    int GetWifiStatus();
    void SetMicStatus(int value);
    int GetMicStatus();
    void SetParkChnage();
    void LEDOnOff(int slot, int on);
    void LEDDimmingMode(int slot, int mode);
    void SetSecurityDimming(int mode);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    void StatusStep();

    // The worker's cycle and the controller's calls share these under the state lock.
    int onTime;
    int offTime;
    int statusMode;
    int securityMode;
    int securityEffective;
    int gpsStatus;
    int wifiStatus;
    int micStatus;
    int spare;
    int recordMode;
    int ledType[LED_SLOTS];
    BB_GPIO* gpioHandle[LED_SLOTS];
    int ledFd[LED_SLOTS];
    char nodePath[LED_SLOTS][128];
    int gpioNumber[LED_SLOTS];
    // The thread's own state.
    int elapsed;
    int phase;
    int flashTimer;
    int lastSecurity;
};
