#include "powerctrl.h"

#include <cstdio>

#include "board.h"
#include "debug_print.h"

CPowerCtrl::CPowerCtrl(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_POWERCTRL");
    DriverCreated();
    CPowerCtrl::Init();
}

CPowerCtrl::~CPowerCtrl()
{
    DrvDebug(0, "~%s\n", GetName());
}

// Constructing the device asserts the power hold.
void CPowerCtrl::Init()
{
    NoWorkerStart();
}

void CPowerCtrl::TurnOn()
{
    DrvDebug(0, "\033[1m\033[31m---------\n Turn On \n---------\n" KD_COLOR_END);
}

// Releasing the power hold switches the unit off.
void CPowerCtrl::TurnOff()
{
    DrvDebug(0, "\033[1m\033[31m----------\n Turn Off \n----------\n" KD_COLOR_END);
    fflush(stdout);
    BoardPowerOff("power hold released");
}

void CPowerCtrl::SensorOff()
{
}
