/*
 * Drives the unit's power hold, the Wi-Fi module's supply and a gear status that is held only in
 * memory. Each constructor sets up its driver and then runs its own Init, so an object is active
 * as soon as it exists, and each destructor runs Exit. Only the Wi-Fi device starts a worker: it
 * samples the over-current input once per period and cuts the supply through Power, the same
 * method outside callers use, so both share one record of the last level driven.
 */
#include "powerctrl.h"

#include <cstdio>

#include "bb_gpio.h"
#include "board.h"
#include "debug_print.h"

#define POWER_RED "\033[1m\033[31m"
#define POWER_END "\033[0m"

CPowerCtrl::CPowerCtrl(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_POWERCTRL");
    hold = nullptr;
    DriverCreated();
    CPowerCtrl::Init();
}

CPowerCtrl::~CPowerCtrl()
{
    DrvDebug(0, "~%s\n", GetName());
    CPowerCtrl::Exit();
}

// Constructing the device asserts the power hold.
void CPowerCtrl::Init()
{
    NoWorkerStart();
    hold = bbGpioInit(POWER_HOLD_GPIO);
    // The high level is written before the line becomes an output and is passed again with the
    // direction, so the line is never asked to go low, which would release the unit's power.
    bbGpioSetValue(hold, 1);
    bbGpioDirection(hold, 1, 1);
}

void CPowerCtrl::Exit()
{
    bbGpioDeinit(hold);
    hold = nullptr;
}

void CPowerCtrl::TurnOn()
{
    DrvDebug(0, POWER_RED "---------\n Turn On \n---------\n" POWER_END);
    bbGpioSetValue(hold, 1);
}

// Releasing the power hold switches the unit off.
void CPowerCtrl::TurnOff()
{
    DrvDebug(0, POWER_RED "----------\n Turn Off \n----------\n" POWER_END);
    bbGpioSetValue(hold, 0);
    // Flushed before the board goes down, otherwise buffered log text could be lost.
    fflush(stdout);
    BoardPowerOff("power hold released");
}

void CPowerCtrl::SensorOff()
{
}

CWifi::CWifi(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_WIFI");
    power = nullptr;
    overCurrent = nullptr;
    // Must be set before Init, because Power reads it to choose its log line.
    powered = 0;
    DriverCreated();
    CWifi::Init();
}

CWifi::~CWifi()
{
    DrvDebug(2, "~%s\n", GetName());
    CWifi::Exit();
}

void CWifi::Init()
{
    Power(true);
    WorkerStart(1000, ThreadMain);
}

void CWifi::Exit()
{
    // The worker stops before the lines are released, since Cycle reads one and may drive the
    // other.
    WorkerStop();
    bbGpioDeinit(power);
    power = nullptr;
    bbGpioDeinit(overCurrent);
    overCurrent = nullptr;
}

void* CWifi::ThreadMain(void* arg)
{
    static_cast<CWifi*>(arg)->Thread();
    return nullptr;
}

void CWifi::ThreadStart()
{
    if (overCurrent == nullptr) overCurrent = bbGpioInit(WIFI_OVER_CURRENT_GPIO);
    bbGpioDirection(overCurrent, 0, 0);
    DrvDebug(0, "wifi over current:%d, power:%d\n", bbGpioGetValue(overCurrent), powered);
}

void CWifi::Thread()
{
    ThreadStart();
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    bbGpioDeinit(overCurrent);
    overCurrent = nullptr;
    DrvDebug(0, "end Thread\n");
}

// The over-current input is active low; a trip cuts the module until someone powers it again.
void CWifi::Cycle(int64_t nowMs)
{
    (void)nowMs;
    if (!enabled || overCurrent == nullptr) return;
    // While the input stays low, each enabled pass logs the event and switches off again.
    if (bbGpioGetValue(overCurrent) == 0) {
        DrvEvent(-1, "[EVENT] WIFI Over Current");
        Power(false);
    }
}

void CWifi::Power(bool on)
{
    if (power == nullptr) power = bbGpioInit(WIFI_POWER_GPIO);
    // Without the line nothing was switched, so powered keeps its old value.
    if (power == nullptr) {
        DrvDebug(0, "<<<<< WIFI POWER bbGpioInit(%d) returns NULL! >>>>>\n", WIFI_POWER_GPIO);
        return;
    }
    int level = on ? 1 : 0;
    bbGpioSetValue(power, level);
    bbGpioDirection(power, 1, level);
    bbGpioSetValue(power, level);
    if (!on) {
        DrvDebug(0, "<<<<< WIFI POWER OFF >>>>>\n");
    } else if (powered) {
        DrvDebug(0, ">>>>> WIFI POWER is already ON <<<<<\n");
    } else {
        DrvDebug(0, "<<<<< WIFI POWER ON >>>>>\n");
    }
    // Assigned last because the log choice above compares the request with the old state.
    powered = level;
}

int CWifi::IsPower()
{
    return powered;
}

CGear::CGear(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_GEAR");
    gearStatus = 0;
    gearStatusRaw = 0;
    DriverCreated();
    CGear::Init();
}

CGear::~CGear()
{
    DrvDebug(2, "~%s\n", GetName());
    CGear::Exit();
}

// No worker: the running flag is set so that Enable/Disable behave as for a threaded device.
void CGear::Init()
{
    workerKind = 1;
    period = 200;
    running = 1;
}

void CGear::Exit()
{
    running = 0;
    enabled = 0;
}

int CGear::GetHWGearStatus()
{
    return 0;
}

int CGear::GetHWD1Status()
{
    return 0;
}

int CGear::GetGearStatus()
{
    return gearStatus;
}

int CGear::GetGearStatusRaw()
{
    return gearStatusRaw;
}

int CGear::SetGearStatusRaw(int value)
{
    // GetGearStatus reads a separate field, which this call leaves alone.
    gearStatusRaw = value;
    return value;
}
