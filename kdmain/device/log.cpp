#include "log.h"

CLog::CLog(int id, const char* name, CBattery* battery, CTemp* temp)
{
    DriverSetup(id, name, "BB_DEBUG_LOG");
    batteryDrv = battery;
    tempDrv = temp;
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
