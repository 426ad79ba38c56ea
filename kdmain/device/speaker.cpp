/*
 * Keeps a stored volume, a mute flag and the last requested mixer level in step with writes to the
 * line-out. The lasting calls change the volume or the flag, while the temporary ones touch just
 * the mixer level and the line-out, so a prompt leaves the user's state as it was. Methods take
 * the state lock and then call one another, so the lock has to admit the same thread more than
 * once.
 */
#include "speaker.h"

#include "mixer.h"

CSpeaker::CSpeaker(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_SPEAKER");
    volume = 50;
    muted = 0;
    mixerLevel = 50;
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

void CSpeaker::SetVolume(int value)
{
    StateHold hold(this);
    // Stored before the branch because Unmute reads volume, both to refuse values below 1 and to
    // write the level.
    volume = value;
    mixerLevel = value;
    if (value < 1) {
        Mute();
    } else {
        Unmute();
    }
    int result = SetAlsaVolume(ALSA_MIXER_LINEOUT, value);
    DrvDebug(0, "SetVolume(%d). Volume - %d \n", result, volume);
}

void CSpeaker::SetVolumeWithoutMute(int value)
{
    StateHold hold(this);
    volume = value;
    mixerLevel = value;
    int result = SetAlsaVolume(ALSA_MIXER_LINEOUT, value);
    DrvDebug(0, "SetVolumeWithoutMute(%d). Volume - %d \n", result, volume);
}

int CSpeaker::GetVolume()
{
    StateHold hold(this);
    return volume;
}

int CSpeaker::Mute()
{
    StateHold hold(this);
    if (muted) {
        DrvDebug(0, "Mute. skip. already mute(%d).\n", muted);
        return 0;
    }
    int result = SetAlsaVolume(ALSA_MIXER_LINEOUT, 0);
    muted = 1;
    DrvDebug(0, "Mute(%d). mute:%d\n", result, 1);
    return 1;
}

int CSpeaker::Unmute()
{
    StateHold hold(this);
    if (volume < 1 || !muted) {
        DrvDebug(0, "Unmute. skip. volume(%d) is zero or already unmute(%d)\n", volume, muted);
        return 0;
    }
    int result = SetAlsaVolume(ALSA_MIXER_LINEOUT, volume);
    muted = 0;
    DrvDebug(0, "Unmute(%d)\n", result);
    return 1;
}

int CSpeaker::IsMute()
{
    StateHold hold(this);
    return muted;
}

int CSpeaker::GetMute()
{
    StateHold hold(this);
    return muted;
}

int CSpeaker::SetTempVolume(int value)
{
    StateHold hold(this);
    // Mute leaves mixerLevel as it was, so while muted an equal level says nothing about the
    // line-out and has to be written.
    if (!muted && mixerLevel == value) return muted;
    mixerLevel = value;
    if (value < 1) {
        TempMute();
    } else {
        TempUnmute();
    }
    int result = SetAlsaVolume(ALSA_MIXER_LINEOUT, value);
    DrvDebug(0, "SetTempVolume(%d). Volume - %d \n", result, value);
    return muted;
}

void CSpeaker::TempMute()
{
    StateHold hold(this);
    int result = SetAlsaVolume(ALSA_MIXER_LINEOUT, 0);
    DrvDebug(0, "TempMute(%d). mute:%d\n", result, 1);
}

void CSpeaker::TempUnmute()
{
    StateHold hold(this);
    int result = SetAlsaVolume(ALSA_MIXER_LINEOUT, mixerLevel);
    DrvDebug(0, "TempUnmute(%d)\n", result);
}

int CSpeaker::GetMixerLevel()
{
    StateHold hold(this);
    return mixerLevel;
}
