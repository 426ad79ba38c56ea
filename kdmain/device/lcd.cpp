/*
 * Drives the panel's backlight and power state and adjusts the backlight automatically. Levels go
 * to a PWM duty node and panel commands to a debug node, both as decimal text. A worker runs Cycle
 * every second, and CycleAt picks the maximum or minimum level from the local time and the last
 * two GPS states. Controller calls and the worker share the fields under the state lock, which
 * must be re-entrant because the methods that take it call each other.
 */
#include "lcd.h"

#include <unistd.h>

#include <cstdio>

#include "bb_gpio.h"
#include "board.h"
#include "clock_service.h"
#include "debug_print.h"
#include "device_manager.h"

#define LCD_PWM_EXPORT "/sys/class/pwm/pwmchip0/export"
#define LCD_PWM_PERIOD "/sys/class/pwm/pwmchip0/pwm8/period"
#define LCD_PWM_ENABLE "/sys/class/pwm/pwmchip0/pwm8/enable"
#define LCD_RESET_GPIO 198
#define LCD_RED "\033[1m\033[31m"
#define LCD_END "\033[0m"

// Daylight windows by month and half-month (days 1-15, 16-31), in seconds since midnight.
static const int lcdDaylight[24][2] = {
    {28020, 62640}, {27960, 63480}, {27360, 64500}, {26460, 65460}, {25380, 66360}, {24120, 67200},
    {22680, 68100}, {21360, 68880}, {20220, 69720}, {19320, 70500}, {18720, 71280}, {18600, 71700},
    {18840, 71820}, {19380, 71520}, {20160, 70800}, {20940, 69780}, {21720, 68460}, {22500, 67080},
    {23220, 65700}, {24060, 64440}, {25020, 63240}, {25980, 62400}, {26880, 62040}, {27600, 62100},
};

static time_t LcdWallClock()
{
    return Clock_GetSystemTime();
}

CLcd::CLcd(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_LCD");
    brightness = 0;
    previousBrightness = 0;
    maxBrightness = 100;
    autoOn = 0;
    autoMaximum = 0;
    autoMinimum = 0;
    // No real level equals -1, so the next automatic decision is sure to write the backlight.
    autoLevel = -1;
    previousGps = 0;
    currentGps = 0;
    gpsChangeTime = 0;
    wallClock = LcdWallClock;
    DriverCreated();
    // Runs last, since it starts the worker that reads the fields set above.
    CLcd::Init();
}

CLcd::~CLcd()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

// The PWM channel is exported and set up by writing its nodes directly.
void CLcd::Init()
{
    static const struct {
        const char* node;
        // The order matters: the pwm8 nodes appear only after the export, and the kernel refuses a
        // duty cycle longer than the period.
        int value;
    } setup[] = {{LCD_PWM_EXPORT, 8}, {LCD_PWM_PERIOD, 1000000}, {LCD_PWM_DUTY, 500000}, {LCD_PWM_ENABLE, 1}};
    for (const auto& s : setup) {
        char text[16];
        snprintf(text, sizeof(text), "%d", s.value);
        printf("%d > %s\n", s.value, s.node);
        DeviceNodeWrite(s.node, text);
    }
    fflush(stdout);
    maxBrightness = 100;
    DrvDebug(0, "Max Brightness - %d\n", maxBrightness);
    // Level 50 gives a duty of 500000, the value already set up above, so the light does not jump.
    SetBrightness(50);
    SetSleepCommand(LCD_CMD_SLEEP_OUT);
    SetSleepCommand(LCD_CMD_DISPLAY_ON);
    WorkerStart(1000, ThreadMain);
}

void CLcd::Enable()
{
    enabled = 1;
    DrvDebug(0, "enable\n");
}

void CLcd::Disable()
{
    enabled = 0;
    DrvDebug(-1, "disable\n");
}

void* CLcd::ThreadMain(void* arg)
{
    static_cast<CLcd*>(arg)->Thread();
    return nullptr;
}

void CLcd::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CLcd::SetWallClock(time_t (*clock)())
{
    StateHold hold(this);
    // Null returns to the system clock. The replacement must use the same time base as the times
    // given to CycleAt, which subtracts one from the other.
    wallClock = clock != nullptr ? clock : LcdWallClock;
}

void CLcd::DaylightWindow(int month, int day, int* start, int* stop)
{
    // There is no range check: months 0 to 11 give rows 0 to 23, and other values would read
    // outside the table.
    int row = month * 2 + (day > 15 ? 1 : 0);
    *start = lcdDaylight[row][0];
    *stop = lcdDaylight[row][1];
}

void CLcd::SetBrightness(int b)
{
    StateHold hold(this);
    if (b > 100 || b < 0) {
        DrvDebug(-1, LCD_RED "SetBrightness Range Error - %d\n" LCD_END, b);
        // A value out of range is not clamped to the nearer end; -5 becomes 100 just as 130 does.
        b = 100;
    }
    // Stored before the node is written, so GetBrightness gives the requested level even if the
    // write fails.
    brightness = b;
    char text[16];
    // The duty is inverted against a period of 1000000: level 100 writes 0, level 30 writes 700000
    // and level 0 writes the full period.
    snprintf(text, sizeof(text), "%d", (100 - b) * 10000);
    printf("\033[31mSetBrightness Value : %s\n\033[0m", text);
    fflush(stdout);
    if (access(BoardPath(LCD_PWM_DUTY).c_str(), W_OK) != 0) {
        DrvDebug(-1, "SetBrightness %s can't open\n", LCD_PWM_DUTY);
    } else if (DeviceNodeWrite(LCD_PWM_DUTY, text)) {
        DrvDebug(0, "SetBrightness - %d%%\n", b);
    } else {
        DrvDebug(-1, "SetBrightness error - %d%%\n", b);
    }
}

void CLcd::SetSleepCommand(int code)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", code);
    if (access(BoardPath(LCD_COMMAND_NODE).c_str(), W_OK) != 0) {
        DrvDebug(-1, "SetCommand %s can't open\n", LCD_COMMAND_NODE);
    } else if (DeviceNodeWrite(LCD_COMMAND_NODE, text)) {
        // The node receives the code in decimal but the log shows it in hex, so 17 appears as 11.
        DrvDebug(0, "SetCommand - %x\n", code);
    } else {
        DrvDebug(-1, "SetCommand error - %x\n", code);
    }
}

void CLcd::TurnOn()
{
    StateHold hold(this);
    if (brightness != 0) {
        DrvDebug(-1, "Already Turn On.(Curr:%d, Prev:%d)\n", brightness, previousBrightness);
        return;
    }
    DrvDebug(0, "Turn On\n");
    // The panel is woken before the backlight comes up; TurnOff goes the opposite way and darkens
    // the light first.
    SetSleepCommand(LCD_CMD_SLEEP_OUT);
    SetSleepCommand(LCD_CMD_DISPLAY_ON);
    autoLevel = -1;
    SetBrightness(previousBrightness);
}

void CLcd::TurnOff()
{
    StateHold hold(this);
    if (brightness == 0) {
        DrvDebug(-1, "Already Turn Off.(Curr:%d, Prev:%d)\n", brightness, previousBrightness);
        return;
    }
    DrvDebug(0, "Turn Off\n");
    // Saved before SetBrightness(0) overwrites it, as TurnOn restores this level.
    previousBrightness = brightness;
    autoLevel = -1;
    SetBrightness(0);
    SetSleepCommand(LCD_CMD_DISPLAY_OFF);
    SetSleepCommand(LCD_CMD_SLEEP_IN);
}

int CLcd::IsTurnOff()
{
    StateHold hold(this);
    // Level 0 is the only sign of being off, so SetBrightness(0) counts as off even though no
    // panel command was sent.
    return brightness == 0 ? 1 : 0;
}

int CLcd::GetBrightness()
{
    StateHold hold(this);
    return brightness;
}

void CLcd::Reset()
{
    DrvDebug(0, "Reset\n");
    BB_GPIO* line = bbGpioInit(LCD_RESET_GPIO);
    bbGpioSetValue(line, 0);
    bbGpioDirection(line, 1, 0);
    bbGpioDeinit(line);
}

void CLcd::SetAutoBrightness(AUTO_BRIGHTNESS a)
{
    StateHold hold(this);
    if (a.autoOn <= 0) {
        autoOn = 0;
        // With the automatic off, maximum is the fixed level and minimum is not used.
        SetBrightness(a.maximum);
        return;
    }
    autoMaximum = a.maximum;
    autoMinimum = a.minimum;
    autoOn = 1;
    autoLevel = -1;
}

void CLcd::SetAutoBrightnessGPS(int s)
{
    StateHold hold(this);
    int before = currentGps;
    if (s == 0) {
        previousGps = 0;
        currentGps = 0;
    } else if (previousGps == 0 || currentGps == 0) {
        if (s == 2) {
            // A first state of 2 sets both fields, so no change is pending and the daylight window
            // applies without a wait.
            previousGps = 2;
            currentGps = 2;
        } else {
            currentGps = s;
        }
    } else if (previousGps == 2 && s == 2 && currentGps != 2) {
        // Keeps the two states different so that a return to 2 also waits. After 2, 1, 2 the pair
        // is previous 1 and current 2; without this line both would be 2 and the level would
        // change at once.
        previousGps = currentGps;
        currentGps = 2;
    } else {
        currentGps = s;
    }
    // Taken on each call, so a repeated state restarts the wait as well.
    gpsChangeTime = wallClock();
    DrvDebug(3, "SetAutoBrightnessGPS. prev:%d, curr:%d, new:%d\n", previousGps, before, s);
}

void CLcd::Cycle(int64_t nowMs)
{
    StateHold hold(this);
    (void)nowMs;
    CycleAt(wallClock());
}

void CLcd::CycleAt(time_t wallSeconds)
{
    StateHold hold(this);
    // A dark panel is left alone, so the automatic cannot light it again after TurnOff.
    if (!autoOn || brightness == 0) return;
    struct tm local;
    localtime_r(&wallSeconds, &local);
    int t = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    int start = 0, stop = 0;
    DaylightWindow(local.tm_mon, local.tm_mday, &start, &stop);
    // Only a move into or out of state 2 counts; going from 0 to 1 leaves the daylight window in
    // charge.
    bool changed = (previousGps == 2) != (currentGps == 2);
    if (changed) {
        long passed = static_cast<long>(wallSeconds - gpsChangeTime);
        // The present level stays for the first 9 seconds, and the change acts from the tenth. A
        // wall clock set back before the change time also waits.
        if (gpsChangeTime >= wallSeconds || passed <= 9) {
            DrvDebug(4, "auto lcd brightness. prevGPS:%d,GPS:%d. Wait:%ld\n", previousGps, currentGps, passed);
            return;
        }
        if (currentGps == 2) {
            // Only settles the state. The level follows from the daylight window on the next
            // cycle.
            previousGps = 2;
            DrvEvent(3, "[LCD] GPS good.");
        } else if (autoLevel != autoMinimum) {
            autoLevel = autoMinimum;
            SetBrightness(autoMinimum);
            DrvEvent(3, "[LCD] GPS bad. Auto MIN");
        }
    } else if (t >= start && t <= stop) {
        // Writes only when the wanted level changes, so a level set by hand lasts until the next
        // switch between maximum and minimum.
        if (autoLevel != autoMaximum) {
            autoLevel = autoMaximum;
            SetBrightness(autoMaximum);
            DrvEvent(3, "[LCD] Auto MAX");
        }
    } else if (autoLevel != autoMinimum) {
        autoLevel = autoMinimum;
        SetBrightness(autoMinimum);
        DrvEvent(3, "[LCD] Auto MIN");
    }
    DrvDebug(4, "auto:%d,maxB:%d,minB:%d,currB:%d, currS:%d,start:%d,stop:%d, prevGPS:%d,GPS:%d\n", autoOn,
             autoMaximum, autoMinimum, brightness, t, start, stop, previousGps, currentGps);
}
