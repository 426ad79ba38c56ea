// Prompt player: plays the queued voice prompts through the speaker.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CSpeaker;

// A prompt request: up to three prompt indexes (-1 when not used) and a volume 0-100.
typedef struct {
    int index1;
    int index2;
    int index3;
    int volume;
} WAV_FILE;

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
    int Play(WAV_FILE wav);
    int ResourceTest(int volume);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    CSpeaker* speakerDrv;
};
