/*
 * Queues prompt requests and plays them one at a time on a worker thread through the aplay
 * program. Callers split a request into single-prompt entries under queueLock, which wakes the
 * worker; Cycle pops the head and PlayPrompt blocks until the player process has ended. The status
 * field carries the handover between the threads: 0 idle, 2 taken but not yet sounding, 1 player
 * running, and the wait functions poll it with the queue count. speakerLock is held for a whole
 * prompt, so the speaker cannot be swapped under it.
 */
#include "audio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app_sound.h"
#include "board.h"
#include "board_child.h"
#include "speaker.h"

#define AUDIO_PLAYER "/usr/bin/aplay"
#define AUDIO_SYNC_PROMPT 57
// How long an idle worker waits before it looks at the queue anyway.
#define AUDIO_IDLE_WAIT_MS 1000

static const WAV_FILE emptyWav = {-1, -1, -1, 0};

static void AudioSleepMs(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

// The worker starts last, because it may enter Cycle at once and needs the locks, the empty queue
// and the speaker pointer in place.
CAudio::CAudio(int id, CSpeaker* speakerDevice, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_AUDIO");
    status = 0;
    playId = -1;
    playerPid = 0;
    speaker = speakerDevice;
    speakerControl = 1;
    autoMute = 0;
    waitSleep = AudioSleepMs;
    pthread_mutex_init(&queueLock, nullptr);
    pthread_mutex_init(&speakerLock, nullptr);
    count = 0;
    for (WAV_FILE& entry : queue) entry = emptyWav;
    DriverCreated();
    CAudio::Init();
}

// Stop comes first because the worker may be waiting for its player to end. The locks go only
// after WorkerStop, since a running cycle uses both.
CAudio::~CAudio()
{
    DrvDebug(2, "~%s\n", GetName());
    Stop();
    WorkerStop();
    DrvDebug(3, "[QUEUE] Deinit Start\n");
    Clear();
    DrvDebug(3, "[QUEUE] Deinit End\n");
    pthread_mutex_destroy(&speakerLock);
    pthread_mutex_destroy(&queueLock);
}

void CAudio::Init()
{
    speakerControl = 1;
    WorkerStart(2, ThreadMain);
}

void* CAudio::ThreadMain(void* arg)
{
    static_cast<CAudio*>(arg)->Thread();
    return nullptr;
}

// The worker plays whether or not the device is enabled. Its sleep ends as
// soon as something is queued, so while the queue is empty it need not wake
// every period to look: it waits for a prompt (or the stop) instead.
void CAudio::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(Empty() > 0 ? period.load() : AUDIO_IDLE_WAIT_MS) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

// Keeps the early-wake flag equal to "something is queued"; called under the queue lock.
void CAudio::QueueChanged()
{
    // Without this after a push, the worker could sleep out its whole idle wait with a prompt
    // queued.
    SleepWake(count > 0);
}

// Appends the used indexes as separate entries of the same volume: {5, -1, 7} adds 5, then 7. One
// lock covers the request, so no other can land in between.
int CAudio::QueuePush(WAV_FILE wav)
{
    DrvDebug(3, "[QUEUE] Push Start\n");
    int indexes[3] = {wav.index1, wav.index2, wav.index3};
    pthread_mutex_lock(&queueLock);
    for (int index : indexes) {
        if (index == -1) continue;
        if (!AppWavIndexValid(index)) {
            DrvDebug(-1, "[QUEUE] Push refused. id:%d is not a prompt\n", index);
            continue;
        }
        // A full queue gives up its oldest entry to make room for the new one, so the count stays
        // at 20.
        if (count >= AUDIO_QUEUE_MAX) {
            memmove(&queue[0], &queue[1], sizeof(WAV_FILE) * (AUDIO_QUEUE_MAX - 1));
            queue[AUDIO_QUEUE_MAX - 1] = emptyWav;
            count--;
            DrvDebug(-1, "[QUEUE] Queue Overflow - top:%d, id:%d, volume:%d\n", count, wav.index1, wav.volume);
        }
        queue[count] = WAV_FILE{index, -1, -1, wav.volume};
        count++;
        DrvDebug(3, "[QUEUE] Push - top:%d, id:%d, volume:%d\n", count, index, wav.volume);
    }
    int result = count;
    QueueChanged();
    pthread_mutex_unlock(&queueLock);
    return result;
}

int CAudio::QueueHighPriorityPush(WAV_FILE wav)
{
    DrvDebug(3, "[QUEUE] HighPriorityPush Start\n");
    // Each insert goes to the front, so the indexes are taken last to first to come out in request
    // order. With 9 queued, {1, 2, 3} gives 3 9, then 2 3 9, then 1 2 3 9.
    int indexes[3] = {wav.index3, wav.index2, wav.index1};
    pthread_mutex_lock(&queueLock);
    for (int index : indexes) {
        if (index == -1) continue;
        if (!AppWavIndexValid(index)) {
            DrvDebug(-1, "[QUEUE] HighPriorityPush refused. id:%d is not a prompt\n", index);
            continue;
        }
        // The shift moves 19 entries, so a full queue loses its last one here, where QueuePush
        // loses the first.
        memmove(&queue[1], &queue[0], sizeof(WAV_FILE) * (AUDIO_QUEUE_MAX - 1));
        queue[0] = WAV_FILE{index, -1, -1, wav.volume};
        if (count < AUDIO_QUEUE_MAX) count++;
        DrvDebug(3, "[QUEUE] HighPriorityPush - top:%d, id:%d, volume:%d\n", count, index, wav.volume);
    }
    int result = count;
    QueueChanged();
    pthread_mutex_unlock(&queueLock);
    return result;
}

// Leaves status at 2 after taking an entry. The caller has to bring it back to 0, or Cycle would
// not pop again.
WAV_FILE CAudio::QueuePop()
{
    WAV_FILE head = emptyWav;
    DrvDebug(4, "[QUEUE] Pop Start\n");
    pthread_mutex_lock(&queueLock);
    if (count > 0) {
        // Taken is playing: a wait for the end that looks between this pop and
        // the play would otherwise find an empty queue and an idle player.
        status = 2;
        head = queue[0];
        memmove(&queue[0], &queue[1], sizeof(WAV_FILE) * (AUDIO_QUEUE_MAX - 1));
        queue[AUDIO_QUEUE_MAX - 1] = emptyWav;
        count--;
        int left = count;
        QueueChanged();
        pthread_mutex_unlock(&queueLock);
        DrvDebug(4, "[QUEUE] Pop - top:%d, id:%d, volume:%d\n", left, head.index1, head.volume);
    } else {
        QueueChanged();
        pthread_mutex_unlock(&queueLock);
        DrvDebug(4, "[QUEUE] Pop End\n");
    }
    return head;
}

// Removes the entries whose index lies in [from, to]: the first one only,
// or every one when `all` is set. -1 on an empty queue, else 1.
int CAudio::QueueDeleteIf(int from, int to, int all, const char* what)
{
    pthread_mutex_lock(&queueLock);
    DrvDebug(3, "[QUEUE] %s Start. top:%d\n", what, count);
    if (count == 0) {
        pthread_mutex_unlock(&queueLock);
        DrvDebug(3, "[QUEUE] %s End\n", what);
        return -1;
    }
    int position = 0;
    while (position < count) {
        int index = queue[position].index1;
        if (index < from || index > to) {
            position++;
            continue;
        }
        // The position stays put after a removal, because the next entry has slid into it.
        // Deleting 7 with all set from 4 7 7 9 removes twice at position 1 and leaves 4 9.
        memmove(&queue[position], &queue[position + 1], sizeof(WAV_FILE) * (AUDIO_QUEUE_MAX - 1 - position));
        queue[AUDIO_QUEUE_MAX - 1] = emptyWav;
        count--;
        if (!all) break;
    }
    QueueChanged();
    pthread_mutex_unlock(&queueLock);
    // Says that the queue had entries, not that one matched.
    return 1;
}

int CAudio::Play(WAV_FILE wav)
{
    return QueuePush(wav);
}

int CAudio::HighPriorityPlay(WAV_FILE wav)
{
    return QueueHighPriorityPush(wav);
}

int CAudio::Delete(WAV_FILE wav)
{
    int result = QueueDeleteIf(wav.index1, wav.index1, 0, "Delete");
    if (result > 0) DrvDebug(3, "[QUEUE] Delete - top:%d, id:%d, volume:%d\n", Empty(), wav.index1, wav.volume);
    return result;
}

int CAudio::DeleteAll(WAV_FILE wav)
{
    int result = QueueDeleteIf(wav.index1, wav.index1, 1, "Delete All");
    if (result > 0) DrvDebug(3, "[QUEUE] Delete All - top:%d, id:%d, volume:%d\n", Empty(), wav.index1, wav.volume);
    return result;
}

// Both ends count: 3 to 5 removes 3, 4 and 5.
int CAudio::DeleteRange(WAV_FILE from, WAV_FILE to)
{
    int result = QueueDeleteIf(from.index1, to.index1, 1, "DeleteRange");
    if (result > 0) DrvDebug(3, "[QUEUE] DeleteRange - top:%d, id:%d~%d\n", Empty(), from.index1, to.index1);
    return result;
}

// A prompt already popped plays on; Stop ends that one too.
void CAudio::Clear()
{
    DrvDebug(3, "[QUEUE] Clear Start\n");
    pthread_mutex_lock(&queueLock);
    count = 0;
    for (WAV_FILE& entry : queue) entry = emptyWav;
    QueueChanged();
    pthread_mutex_unlock(&queueLock);
    DrvDebug(3, "[QUEUE] Clear End\n");
}

// Empties the queue and ends the prompt playing now: only the player this
// device started, by its pid.
int CAudio::Stop()
{
    // The queue is emptied before the player is stopped. The other way round, the worker could pop
    // the next prompt as soon as the current one ended.
    Clear();
    int pid = playerPid;
    if (pid > 0) BoardChildStop(pid);
    DrvDebug(0, "Play Stopped\n");
    return 1;
}

// Tells whether prompts are waiting, not whether one is sounding: during the last prompt this is
// false.
bool CAudio::Busy()
{
    pthread_mutex_lock(&queueLock);
    bool busy = count > 0;
    pthread_mutex_unlock(&queueLock);
    return busy;
}

// Returns the number of waiting entries, so 0 means empty.
int CAudio::Empty()
{
    pthread_mutex_lock(&queueLock);
    int result = count;
    pthread_mutex_unlock(&queueLock);
    return result;
}

int CAudio::PlayStatus()
{
    return status;
}

int CAudio::GetPlayID()
{
    return playId;
}

int CAudio::PlayerPid()
{
    return playerPid;
}

int CAudio::QueueIndexes(int* out, int max)
{
    pthread_mutex_lock(&queueLock);
    int n = count < max ? count : max;
    for (int i = 0; i < n; i++) out[i] = queue[i].index1;
    pthread_mutex_unlock(&queueLock);
    return n;
}

void CAudio::SetWaitSleep(void (*sleepMs)(int))
{
    waitSleep = sleepMs != nullptr ? sleepMs : AudioSleepMs;
}

// playing 0: until the queue is empty and nothing plays; 1: until a prompt plays.
int CAudio::WaitFor(int playing, int pollMs, int limitMs)
{
    int64_t start = ClockMSec();
    DrvDebug(0, playing ? "Wait Play. Top:%d, Status:%d\n" : "Wait Stop. Top:%d, Status:%d\n", Empty(),
             static_cast<int>(status));
    for (;;) {
        // The count is read before status. QueuePop sets status to 2 before it lowers the count
        // under the lock, so whoever sees the count at 0 also sees that the prompt was taken. Read
        // in the other order, the two checks could fall on either side of a pop and report the end
        // too soon.
        bool met = playing ? status == 1 : (Empty() == 0 && status == 0);
        if (met) {
            DrvDebug(0, playing ? "Wait Play. Play Started(%d)\n" : "Wait End. Play Stopped(%d)\n", 1);
            return 1;
        }
        waitSleep(pollMs);
        DrvDebug(4, "run Audio Wait\n");
        int64_t now = ClockMSec();
        int64_t passed = now > start ? now - start : 0;
        if (passed > limitMs - 1) {
            DrvDebug(-1, playing ? "Wait Play...time out.\n" : "Wait Stop...time out.\n");
            DrvDebug(0, playing ? "Wait Play. Play Started(%d)\n" : "Wait End. Play Stopped(%d)\n", 0);
            return 0;
        }
    }
}

int CAudio::WaitEnd()
{
    return WaitFor(0, 100, 30000);
}

int CAudio::WaitPowerOffEnd()
{
    return WaitFor(0, 10, 30000);
}

// A prompt popped but still being prepared has status 2 and does not count as playing yet.
int CAudio::WaitPlay()
{
    return WaitFor(1, 10, 200);
}

int CAudio::Print()
{
    int indexes[AUDIO_QUEUE_MAX];
    WAV_FILE copy[AUDIO_QUEUE_MAX];
    pthread_mutex_lock(&queueLock);
    int n = count;
    memcpy(copy, queue, sizeof(copy));
    pthread_mutex_unlock(&queueLock);
    (void)indexes;
    if (n == 0) DrvDebug(0, "[QUEUE] empty\n");
    for (int i = 0; i < n; i++)
        DrvDebug(0, "[QUEUE] [%d/%d]th id:%d, volume:%d\n", i + 1, n, copy[i].index1, copy[i].volume);
    return 1;
}

int CAudio::SpeakerControl(int mode)
{
    speakerControl = mode;
    DrvDebug(0, "SpeakerControl(%d)\n", mode);
    return 1;
}

int CAudio::SpeakerEnable()
{
    return SpeakerControl(1);
}

int CAudio::SpeakerDisable()
{
    return SpeakerControl(0);
}

int CAudio::AutoMute(int on)
{
    autoMute = on;
    DrvDebug(0, "AutoMute(%d)\n", on);
    return on;
}

// Blocks the caller for the whole run, with up to 30 s for each prompt before the next is queued.
int CAudio::ResourceTest(int volume)
{
    for (int index = 0; index < APP_WAV_COUNT; index++) {
        Play(WAV_FILE{index, -1, -1, volume});
        WaitEnd();
    }
    return 1;
}

void CAudio::CodecRegDump()
{
}

void CAudio::CodecRegBeep()
{
}

// PlayPrompt keeps speakerLock until its prompt has ended, so once this returns the worker has let
// go of the old speaker.
void CAudio::SetSpeaker(CSpeaker* speakerDevice)
{
    pthread_mutex_lock(&speakerLock);
    speaker = speakerDevice;
    pthread_mutex_unlock(&speakerLock);
}

void CAudio::Cycle(int64_t nowMs)
{
    (void)nowMs;
    DrvDebug(4, "run Audio Thread\n");
    if (status != 0) return;
    WAV_FILE head = QueuePop();
    // QueuePop has already set status to 2 for a real entry, so skipping one with volume 0 has to
    // undo that here.
    if (head.index1 < 0 || head.volume <= 0) {
        status = 0;
        return;
    }
    PlayPrompt(head.index1, head.volume);
    period = 2;
}

// Plays one prompt to its end (or until Stop ends it), at its own volume;
// a speaker the user muted is muted again afterwards.
void CAudio::PlayPrompt(int index, int volume)
{
    status = 2;
    const char* path = GetWavPathByIndex(index);
    // Checked before the speaker is touched, so a missing file changes no volume.
    if (path == nullptr || access(BoardPath(path).c_str(), R_OK) != 0) {
        status = 0;
        DrvDebug(-1, "File is not exist. ID:%d, volume:%d, path:%s\n", index, volume, path != nullptr ? path : "");
        return;
    }
    pthread_mutex_lock(&speakerLock);
    if (speaker == nullptr) {
        pthread_mutex_unlock(&speakerLock);
        status = 0;
        DrvDebug(-1, "No speaker. ID:%d skipped\n", index);
        return;
    }
    playId = index;
    int muted = speaker->SetTempVolume(volume);
    status = 2;
    std::vector<std::string> argv = {AUDIO_PLAYER, "-twav", path};
    if (index == AUDIO_SYNC_PROMPT) argv = {AUDIO_PLAYER, "-t", "wav", path};
    int pid = BoardChildStart(argv);
    if (pid < 0) {
        DrvDebug(-1, "fork error. pid:%d, error:%d(%s)\n", pid, errno, strerror(errno));
        status = 0;
    } else {
        // The pid is stored before status turns 1, so a caller that has seen the prompt playing
        // finds a pid for Stop to act on.
        playerPid = pid;
        status = 1;
        if (index == AUDIO_SYNC_PROMPT) {
            DrvDebug(1, "Play : aplay -t wav %s\n", path);
        } else {
            DrvDebug(1, "Play : aplay -v -t wav %s\n", path);
        }
        // Blocks the worker until the player exits, by itself or through Stop, which keeps prompts
        // from overlapping.
        BoardChildWait(pid);
        playerPid = 0;
        status = 0;
        DrvDebug(1, "Stop - id:%d, volume:%d\n", index, volume);
    }
    playId = -1;
    // Also runs after a failed start, because the volume was changed before it.
    if (muted == 1) speaker->TempMute();
    pthread_mutex_unlock(&speakerLock);
}
