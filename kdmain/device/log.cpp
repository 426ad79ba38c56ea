#include "log.h"

CLog::CLog(int id, const char* name, CBattery* battery, CTemp* temp)
{
    DriverSetup(id, name, "BB_DEBUG_LOG");
    batteryDrv = battery;
    tempDrv = temp;
    open[0] = open[1] = open[2] = open[3] = 0;
    bootOn = 0;
    DriverCreated();
    CLog::Init();
}

CLog::~CLog()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CLog::Init()
{
    WorkerStart(10000, ThreadMain);
}

void* CLog::ThreadMain(void* arg)
{
    static_cast<CLog*>(arg)->Thread();
    return nullptr;
}

void CLog::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CLog::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

int CLog::BootLogPush(int last, int type, int value)
{
    DrvDebug(0, "BootLogPush(%d, %d, %d)\n", last, type, value);
    return 1;
}

int CLog::LogProtect(int on)
{
    DrvDebug(0, "LogProtect(%d)\n", on);
    return 1;
}

int CLog::OBDLogPush(const char* text)
{
    DrvDebug(3, "OBD Log push data:%s", text);
    return 1;
}

// The service logs' switches; what they write comes with the log device.
int CLog::GpsEnable() { return open[0] = 1; }
int CLog::VoltageEnable() { return open[1] = 1; }
int CLog::TemperatureEnable() { return open[2] = 1; }
int CLog::GSensorEnable() { return open[3] = 1; }
int CLog::IsGpsEnable() { return open[0]; }
int CLog::IsVoltageEnable() { return open[1]; }
int CLog::IsTemperatureEnable() { return open[2]; }
int CLog::IsGSensorEnable() { return open[3]; }
int CLog::IsLogEnable() { return open[0] | open[1] | open[2] | open[3]; }

int CLog::BootEnable(int count, int unused, int* bootCount, int* offCount)
{
    (void)unused;
    DrvDebug(0, "BootEnable(%d)\n", count);
    bootOn = 1;
    if (bootCount != nullptr) *bootCount = 0;
    if (offCount != nullptr) *offCount = 0;
    return 1;
}

int CLog::IsBootEnable() { return bootOn; }

int CLog::LogClose()
{
    open[0] = open[1] = open[2] = open[3] = 0;
    return 1;
}
