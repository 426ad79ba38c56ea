#include "rearcam.h"

CRearCam::CRearCam(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_REARCAM");
    powerOn = 0;
    DriverCreated();
    CRearCam::Init();
}

CRearCam::~CRearCam()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CRearCam::Init()
{
    WorkerStart(100, ThreadMain);
}

void* CRearCam::ThreadMain(void* arg)
{
    static_cast<CRearCam*>(arg)->Thread();
    return nullptr;
}

void CRearCam::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CRearCam::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

void CRearCam::Power(bool on)
{
    powerOn = on ? 1 : 0;
    DrvDebug(0, "Power(%d)\n", powerOn);
}

int CRearCam::IsPower()
{
    return powerOn;
}

int CRearCam::IsConnect(int input)
{
    return 0;
}

int CRearCam::GetAllReady()
{
    return 1;
}

void CRearCam::WakeupRecheck()
{
    DrvDebug(0, "WakeupRecheck\n");
}

int CRearCam::GetRearStatusRaw(int input)
{
    return 0;
}

int CRearCam::GetDetectRearResolution(int input)
{
    (void)input;
    return -1;
}

void CRearCam::Set3chDetectSelect(int on)
{
    DrvDebug(0, "Set3chDetectSelect(%d)\n", on);
}
