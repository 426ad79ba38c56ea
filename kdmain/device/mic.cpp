/*
 * Keeps the microphone level and mute flag and passes each change to the ALSA mixer; no worker
 * thread is involved.
 */
#include "mic.h"

#include "mixer.h"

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
    int result = SetAlsaVolume(ALSA_MIXER_MIC, value);
    DrvDebug(0, "SetVolume(%d). Volume - %d \n", result, value);
}

int CMic::GetVolume()
{
    return volume;
}

void CMic::Mute()
{
    muted = 1;
    // Only the mixer goes to 0; volume keeps its value, so Unmute can put the old level back.
    int result = SetAlsaVolume(ALSA_MIXER_MIC, 0);
    DrvDebug(0, "Mute(%d)\n", result);
}

void CMic::Unmute()
{
    muted = 0;
    int result = SetAlsaVolume(ALSA_MIXER_MIC, volume);
    DrvDebug(0, "Unmute(%d)\n", result);
}

int CMic::GetMute()
{
    return muted;
}
