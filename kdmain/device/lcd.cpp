#include "lcd.h"

CLcd::CLcd(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_LCD");
    turnedOff = 0;
    brightness = 0;
    DriverCreated();
    CLcd::Init();
}

CLcd::~CLcd()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CLcd::Init()
{
    WorkerStart(1000, ThreadMain);
}

void CLcd::Enable()
{
    enabled = 1;
}

void CLcd::Disable()
{
    enabled = 0;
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

void CLcd::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

void CLcd::TurnOn()
{
    turnedOff = 0;
    DrvDebug(0, "TurnOn\n");
}

void CLcd::TurnOff()
{
    turnedOff = 1;
    DrvDebug(0, "TurnOff\n");
}

void CLcd::Reset()
{
    DrvDebug(0, "Reset\n");
}

int CLcd::IsTurnOff()
{
    return turnedOff;
}

void CLcd::SetAutoBrightness(AUTO_BRIGHTNESS brightness)
{
    DrvDebug(0, "SetAutoBrightness(%d, %d, %d)\n", brightness.autoOn, brightness.maximum, brightness.minimum);
}

void CLcd::SetBrightness(int value)
{
    brightness = value;
    DrvDebug(0, "SetBrightness(%d)\n", value);
}

int CLcd::GetBrightness()
{
    return brightness;
}
