// Speaker amplifier and its volume.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CSpeaker : public CDriverBase {
public:
    CSpeaker(int id, const char* name);
    ~CSpeaker() override;
    void Init() override;

    void Mute();
    void Unmute();
    int IsMute();
    int GetMute();
    void SetVolume(int value);
    void SetVolumeWithoutMute(int value);
    int GetVolume();

private:
    int muted;
    int volume;
};
