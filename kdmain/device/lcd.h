// The LCD: backlight level on a PWM channel, the panel's sleep and display
// commands, its reset line, and the automatic backlight by daylight or GPS.
#pragma once

#include <cstdint>
#include <ctime>

#include "driver_base.h"
#include "settings_getters.h"   // AUTO_BRIGHTNESS

#define LCD_PWM_DUTY "/sys/class/pwm/pwmchip0/pwm8/duty_cycle"
#define LCD_COMMAND_NODE "/sys/kernel/debug/dispdbg/command"
#define LCD_CMD_SLEEP_OUT 17
#define LCD_CMD_DISPLAY_ON 41
#define LCD_CMD_DISPLAY_OFF 40
#define LCD_CMD_SLEEP_IN 16

class CLcd : public CDriverBase {
public:
    CLcd(int id, const char* name);
    ~CLcd() override;
    void Init() override;
    // The panel's flag only: the worker keeps the backlight either way.
    void Enable() override;
    void Disable() override;

    // One worker cycle at `nowMs` (the device clock): the automatic backlight
    // decided for the wall-clock time `wallSeconds`.
    void Cycle(int64_t nowMs);
    void CycleAt(time_t wallSeconds);

    void SetBrightness(int brightness);
    void SetSleepCommand(int code);
    void TurnOn();
    void TurnOff();
    int IsTurnOff();
    int GetBrightness();
    void Reset();
    void SetAutoBrightness(AUTO_BRIGHTNESS brightness);
    void SetAutoBrightnessGPS(int state);

    // The daylight window (seconds since local midnight) for a month 0-11 and day 1-31.
    static void DaylightWindow(int month, int day, int* start, int* stop);
    // The wall clock the GPS change time is read from; tests put in their own.
    void SetWallClock(time_t (*wallClock)());

private:
    static void* ThreadMain(void* arg);
    void Thread();

    // The worker's cycle and the controller's calls share these under the state lock.
    int brightness;
    int previousBrightness;
    int maxBrightness;
    int autoOn;
    int autoMaximum;
    int autoMinimum;
    int autoLevel;
    int previousGps;
    int currentGps;
    time_t gpsChangeTime;
    time_t (*wallClock)();
};
