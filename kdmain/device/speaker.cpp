#include "speaker.h"

CSpeaker::CSpeaker(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_SPEAKER");
    muted = 0;
    volume = 0;
    DriverCreated();
    CSpeaker::Init();
}

CSpeaker::~CSpeaker()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CSpeaker::Init()
{
    NoWorkerStart();
}

void CSpeaker::Mute()
{
    muted = 1;
    DrvDebug(0, "Mute\n");
}

void CSpeaker::Unmute()
{
    muted = 0;
    DrvDebug(0, "Unmute\n");
}

int CSpeaker::IsMute()
{
    return muted;
}

int CSpeaker::GetMute()
{
    return muted;
}

void CSpeaker::SetVolume(int value)
{
    volume = value;
    DrvDebug(0, "SetVolume(%d)\n", value);
}

int CSpeaker::GetVolume()
{
    return volume;
}

void CSpeaker::SetVolumeWithoutMute(int value)
{
    volume = value;
    DrvDebug(0, "SetVolumeWithoutMute(%d)\n", value);
}
