#include "battery.h"

CBattery::CBattery(int id, const char* name, void* micom, void* obd)
{
    DriverSetup(id, name, "BB_DEBUG_BATTERY");
    recordMode = 0;
    DriverCreated();
    CBattery::Init();
}

CBattery::~CBattery()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CBattery::Init()
{
    WorkerStart(10, ThreadMain);
}

void* CBattery::ThreadMain(void* arg)
{
    static_cast<CBattery*>(arg)->Thread();
    return nullptr;
}

void CBattery::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CBattery::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

int CBattery::GetReady()
{
    return 1;
}

int CBattery::GetAccStatusRaw()
{
    return 1;
}

int CBattery::GetDcStatusRaw()
{
    return 1;
}

int CBattery::GetACC()
{
    return 1;
}

int CBattery::GetVoltageType()
{
    return 12;
}

float CBattery::GetVoltage()
{
    return 12.0f;
}

void CBattery::SetRecordMode(int mode)
{
    recordMode = mode;
}

int CBattery::GetRecordMode()
{
    return recordMode;
}
