// The prompt player: a queue of up to 20 prompts, played one after the other
// by the board's WAV player at each request's volume, through the speaker.
#pragma once

#include <pthread.h>

#include <atomic>

#include "driver_base.h"

class CSpeaker;

// A prompt request: up to three prompt indexes (-1 when not used) and a volume 0-100.
typedef struct {
    int index1;
    int index2;
    int index3;
    int volume;
} WAV_FILE;

#define AUDIO_QUEUE_MAX 20

class CAudio : public CDriverBase {
public:
    CAudio(int id, CSpeaker* speaker, const char* name);
    ~CAudio() override;
    void Init() override;

    // One worker cycle: takes the head and plays it to the end.
    void Cycle(int64_t nowMs);

    int Play(WAV_FILE wav);               // the count
    int HighPriorityPlay(WAV_FILE wav);   // the count
    int Delete(WAV_FILE wav);             // 1, or -1 when the queue is empty
    int DeleteAll(WAV_FILE wav);
    int DeleteRange(WAV_FILE from, WAV_FILE to);
    void Clear();
    int Stop();
    bool Busy();
    int Empty();
    int PlayStatus();
    int GetPlayID();
    int WaitEnd();
    int WaitPowerOffEnd();
    int WaitPlay();
    int Print();
    int SpeakerControl(int mode);
    int SpeakerEnable();
    int SpeakerDisable();
    int AutoMute(int on);
    int ResourceTest(int volume);
    void CodecRegDump();
    void CodecRegBeep();

    // The speaker the prompts play through; null detaches it (no prompt
    // plays until one is set). Waits for a prompt in play to end.
    void SetSpeaker(CSpeaker* speaker);
    // The queued indexes, head first (tests and Print).
    int QueueIndexes(int* out, int max);
    // The pid of the player playing now, 0 when none.
    int PlayerPid();
    // The sleep the wait functions poll with; tests put in one that steps the clock.
    void SetWaitSleep(void (*sleepMs)(int));

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int QueuePush(WAV_FILE wav);
    int QueueHighPriorityPush(WAV_FILE wav);
    WAV_FILE QueuePop();
    int QueueDeleteIf(int from, int to, int all, const char* what);
    void QueueChanged();
    int WaitFor(int playing, int pollMs, int limitMs);
    void PlayPrompt(int index, int volume);

    WAV_FILE queue[AUDIO_QUEUE_MAX];
    int count;
    pthread_mutex_t queueLock;
    pthread_mutex_t speakerLock;   // held while a prompt uses the speaker
    std::atomic<int> status;
    std::atomic<int> playId;
    std::atomic<int> playerPid;
    CSpeaker* speaker;
    int speakerControl;
    int autoMute;
    void (*waitSleep)(int);
};
