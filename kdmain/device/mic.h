// Microphone volume and mute.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CMic : public CDriverBase {
public:
    CMic(int id, const char* name);
    ~CMic() override;
    void Init() override;

    void SetVolume(int value);
    int GetVolume();
    void Mute();
    void Unmute();
    int GetMute();

private:
    int volume;
    int muted;
};
