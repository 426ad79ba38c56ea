#include "temp.h"

CTemp::CTemp(int id, const char* name, void* micom, CRtc* rtc, CGsensor* gsensor)
{
    DriverSetup(id, name, "BB_DEBUG_TEMP");
    recordMode = 0;
    operation = TEMP_INFO{60, 98, 80, 85, 80, 75, 60000, 60000, 60000};
    eventEnable = 0;
    rtcDrv = rtc;
    gsensorDrv = gsensor;
    DriverCreated();
    CTemp::Init();
}

CTemp::~CTemp()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CTemp::Init()
{
    WorkerStart(1000, ThreadMain);
}

void* CTemp::ThreadMain(void* arg)
{
    static_cast<CTemp*>(arg)->Thread();
    return nullptr;
}

void CTemp::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CTemp::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

int CTemp::IsTempValid()
{
    return 1;
}

int CTemp::GetTemp()
{
    return 25;
}

void CTemp::SetRecordMode(int mode)
{
    recordMode = mode;
}

int CTemp::GetRecordMode()
{
    return recordMode;
}

void CTemp::SetOperationTemp(TEMP_INFO info)
{
    operation = info;
    DrvDebug(0, "++ Temperature Set ++++++++++++++++++++++++++++++\n");
    DrvDebug(0, "powerOn:%d, powerOff:%d, lcdOn:%d, lcdOff:%d, clockDown:%d, clockUp:%d, tempWait:%d, lcdWait:%d clkWait:%d\n",
             info.powerOn, info.powerOff, info.lcdOn, info.lcdOff, info.clockDown, info.clockUp, info.tempWait,
             info.lcdWait, info.clkWait);
    DrvDebug(0, "++++++++++++++++++++++++++++++++++++++++++++++++\n");
}

void CTemp::SetEventGenerate(int on)
{
    eventEnable = on;
    DrvDebug(0, "++++++++++++++++++++++++++++++++\n");
    DrvDebug(0, "High Temperature Event Set:%d\n", on);
    DrvDebug(0, "++++++++++++++++++++++++++++++++\n");
}
