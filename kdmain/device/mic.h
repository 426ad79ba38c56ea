// The microphone: its level and mute state, put on the codec's capture path.
#pragma once

#include <atomic>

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
    // Set by the controller's settings apply, read by its other threads.
    std::atomic<int> volume;
    std::atomic<int> muted;
};
