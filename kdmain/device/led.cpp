#include "led.h"

CLed::CLed(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_LED");
    statusMode = 0;
    securityMode = 0;
    recordMode = 0;
    micStatus = 0;
    DriverCreated();
    CLed::Init();
}

CLed::~CLed()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CLed::Init()
{
    WorkerStart(100, ThreadMain);
}

void* CLed::ThreadMain(void* arg)
{
    static_cast<CLed*>(arg)->Thread();
    return nullptr;
}

void CLed::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CLed::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

void CLed::SetStatusMode(int mode)
{
    statusMode = mode;
    DrvDebug(0, "SetStatusMode - %d\n", mode);
}

void CLed::SetSecurityMode(int mode)
{
    securityMode = mode;
    DrvDebug(0, "SetSecurityMode - %d\n", mode);
}

void CLed::SetMicStatus(int value)
{
    micStatus = value;
    DrvDebug(0, "SetMicStatus - %d\n", value);
}

int CLed::GetMicStatus()
{
    return micStatus;
}

// The lights follow the record mode on their own.
void CLed::SetParkChnage()
{
}

void CLed::SetRecordMode(int mode)
{
    recordMode = mode;
}

int CLed::GetStatusMode()
{
    return statusMode;
}

int CLed::GetSecurityMode()
{
    return securityMode;
}

int CLed::GetRecordMode()
{
    return recordMode;
}

void CLed::SetGpsStatus(int status)
{
    DrvDebug(0, "SetGpsStatus(%d)\n", status);
}
