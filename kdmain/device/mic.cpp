#include "mic.h"

CMic::CMic(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_MIC");
    volume = 100;
    muted = 0;
    DriverCreated();
    CMic::Init();
}

CMic::~CMic()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CMic::Init()
{
    NoWorkerStart();
}

void CMic::SetVolume(int value)
{
    volume = value;
    DrvDebug(0, "SetVolume(%d)\n", value);
}

int CMic::GetVolume()
{
    return volume;
}

void CMic::Mute()
{
    muted = 1;
    DrvDebug(0, "Mute\n");
}

void CMic::Unmute()
{
    muted = 0;
    DrvDebug(0, "Unmute\n");
}

int CMic::GetMute()
{
    return muted;
}
