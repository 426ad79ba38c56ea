// Prompt player: plays the queued voice prompts through the speaker.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CSpeaker;

class CAudio : public CDriverBase {
public:
    CAudio(int id, CSpeaker* speaker, const char* name);
    ~CAudio() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    int SpeakerControl(int on);
    int WaitEnd();
    int Stop();
    int PlayStatus();
    int GetPlayID();
    void AutoMute(int on);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    CSpeaker* speakerDrv;
};
