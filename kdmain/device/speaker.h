// The speaker: the user's volume and mute state on the codec's line-out, and
// the prompt volume the prompt player puts on it without disturbing them.
#pragma once

#include "driver_base.h"

class CSpeaker : public CDriverBase {
public:
    CSpeaker(int id, const char* name);
    ~CSpeaker() override;
    void Init() override;

    void SetVolume(int value);
    void SetVolumeWithoutMute(int value);
    int GetVolume();
    int Mute();     // 1 when it changed
    int Unmute();   // 1 when it changed
    int IsMute();
    int GetMute();
    // The prompt volume; returns the mute flag (1: mute again after the prompt).
    int SetTempVolume(int value);
    void TempMute();
    void TempUnmute();
    int GetMixerLevel();

private:
    int volume;
    int muted;
    int mixerLevel;
};
