#include "rtc.h"

#include "clock_service.h"

CRtc::CRtc(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_RTC");
    DriverCreated();
    CRtc::Init();
}

CRtc::~CRtc()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CRtc::Init()
{
    NoWorkerStart();
}

int CRtc::CheckRTCReset()
{
    return 0;
}

int CRtc::SetSystemRtcTime(struct tm* time, int hardware)
{
    DrvDebug(0, "SetSystemRtcTime(%d)\n", hardware);
    return 1;
}

void CRtc::ClearRTCReset()
{
    DrvDebug(0, "ClearRTCReset\n");
}

void CRtc::SystemTimeUpdate()
{
    DrvDebug(0, "SystemTimeUpdate\n");
}

int CRtc::GetRTCTime(struct tm* time)
{
    return 0;
}

int CRtc::ExtRTCIsExist()
{
    return 0;
}

int CRtc::GetTime(struct tm* time)
{
    if (time == nullptr) return 0;
    return Clock_GetSystemTimeTM(time) != 0 ? 1 : 0;
}

int CRtc::SetTime(struct tm* time, int writeChip)
{
    DrvDebug(0, "SetTime(%d)\n", writeChip);
    return time != nullptr ? 1 : 0;
}
