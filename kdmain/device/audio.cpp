#include "audio.h"

CAudio::CAudio(int id, CSpeaker* speaker, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_AUDIO");
    speakerDrv = speaker;
    DriverCreated();
    CAudio::Init();
}

CAudio::~CAudio()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CAudio::Init()
{
    WorkerStart(2, ThreadMain);
}

void* CAudio::ThreadMain(void* arg)
{
    static_cast<CAudio*>(arg)->Thread();
    return nullptr;
}

void CAudio::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CAudio::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

int CAudio::SpeakerControl(int on)
{
    DrvDebug(0, "SpeakerControl(%d)\n", on);
    return 1;
}

int CAudio::WaitEnd()
{
    return 1;
}

int CAudio::Stop()
{
    return 1;
}

// Nothing plays in the stand-in: the player is always idle.
int CAudio::PlayStatus()
{
    return 0;
}

int CAudio::GetPlayID()
{
    return -1;
}

void CAudio::AutoMute(int on)
{
    DrvDebug(0, "AutoMute(%d)\n", on);
}

int CAudio::Play(WAV_FILE wav)
{
    DrvDebug(0, "Play(%d, %d, %d, volume:%d)\n", wav.index1, wav.index2, wav.index3, wav.volume);
    return 1;
}

int CAudio::ResourceTest(int volume)
{
    DrvDebug(0, "ResourceTest(%d)\n", volume);
    return 1;
}
