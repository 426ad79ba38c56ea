// The prompt queue and its player: the order of tail and head pushes, a full
// queue, deletes, refused indexes, the waits, and playing through the board's
// player (a silent player that takes the sound's real length) with the
// speaker's prompt volume. Queue tests step no worker; play tests run one
// cycle by hand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "app_sound.h"
#include "audio.h"
#include "device_manager.h"
#include "harness.h"
#include "sound_fakes.h"
#include "speaker.h"

namespace {

using Queue = std::vector<int>;

Queue Indexes(CAudio& audio)
{
    int out[AUDIO_QUEUE_MAX];
    int n = audio.QueueIndexes(out, AUDIO_QUEUE_MAX);
    return Queue(out, out + n);
}

WAV_FILE Wav(int a, int b = -1, int c = -1, int volume = 50)
{
    return WAV_FILE{a, b, c, volume};
}

// No worker: nothing takes the queue's head but the test.
class PromptQueue : public ::testing::Test {
protected:
    // Members are built in declaration order, so handStepped switches hand stepping on before
    // audio is constructed; the constructor's body would come too late. The speaker can be null
    // because these tests play nothing.
    PromptQueue() : handStepped(), audio(0, nullptr, "Audio Driver") {}
    // The switch is static and shared by the drivers, so it is put back for tests that want a
    // running worker.
    ~PromptQueue() override { CDriverBase::SetAllHandStepped(0); }
    struct HandStepped {
        HandStepped() { CDriverBase::SetAllHandStepped(1); }
    } handStepped;
    CAudio audio;
};

// Runs each list of pushes on an emptied queue. One head push keeps the order of its own slots,
// while separate head pushes come out reversed: 1 and then 2 give {2, 1}, but 1, 2, 3 in one push
// stay in that order.
TEST_F(PromptQueue, TailAndHeadOrder)
{
    struct Op {
        bool head;
        WAV_FILE wav;
    };
    struct Case {
        const char* what;
        std::vector<Op> ops;
        Queue expected;
    } cases[] = {
        {"a sequence keeps its order", {{false, Wav(5, 6, 7)}}, {5, 6, 7}},
        {"head push before the queue", {{false, Wav(5, 6, 7)}, {true, Wav(8, 9)}}, {8, 9, 5, 6, 7}},
        {"unused slots are skipped", {{false, Wav(1, -1, 3)}}, {1, 3}},
        {"tail after tail", {{false, Wav(1)}, {false, Wav(2)}, {false, Wav(3)}}, {1, 2, 3}},
        {"head after head", {{true, Wav(1)}, {true, Wav(2)}}, {2, 1}},
        {"three at the head", {{false, Wav(4)}, {true, Wav(1, 2, 3)}}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        audio.Clear();
        for (const Op& op : c.ops) op.head ? audio.HighPriorityPlay(op.wav) : audio.Play(op.wav);
        EXPECT_EQ(Indexes(audio), c.expected) << c.what;
    }
}

TEST_F(PromptQueue, AFullQueueDropsTheOldestAtTheTailAndTheNewestAtTheHead)
{
    // 21 pushes go into 20 places: 0 is the oldest and falls out, leaving 1 to 20. The head push
    // of 100 then costs the 20 at the tail, leaving 100 and 1 to 19. Empty() returns the number of
    // queued entries.
    for (int i = 0; i < 21; i++) audio.Play(Wav(i));
    Queue last20;
    for (int i = 1; i <= 20; i++) last20.push_back(i);
    EXPECT_EQ(Indexes(audio), last20);
    EXPECT_EQ(audio.Empty(), 20);
    EXPECT_EQ(audio.HighPriorityPlay(Wav(100)), 20);
    Queue headed = {100};
    for (int i = 1; i <= 19; i++) headed.push_back(i);
    EXPECT_EQ(Indexes(audio), headed) << "the entry at the tail is lost";
}

// Each row fills the queue, makes one call and checks both its result and what is left. The result
// is -1 for an empty queue and 1 otherwise, even when nothing matched. A range includes both ends:
// 10 to 20 takes 10, 15 and 20 and leaves 9 and 21.
TEST_F(PromptQueue, Deletes)
{
    struct Case {
        const char* what;
        Queue start;
        int kind;   // 0 Delete, 1 DeleteAll, 2 DeleteRange
        int a, b;
        int result;
        Queue expected;
    } cases[] = {
        {"delete the first match", {5, 6, 5}, 0, 5, 0, 1, {6, 5}},
        {"delete all of an index", {5, 5, 6, 5}, 1, 5, 0, 1, {6}},
        {"delete a range", {9, 10, 15, 21, 20}, 2, 10, 20, 1, {9, 21}},
        {"delete an index not queued", {1, 2}, 0, 7, 0, 1, {1, 2}},
        {"delete on an empty queue", {}, 0, 7, 0, -1, {}},
        {"delete all on an empty queue", {}, 1, 7, 0, -1, {}},
        {"range on an empty queue", {}, 2, 1, 9, -1, {}},
    };
    for (const Case& c : cases) {
        audio.Clear();
        for (int i : c.start) audio.Play(Wav(i));
        int result = c.kind == 0   ? audio.Delete(Wav(c.a))
                     : c.kind == 1 ? audio.DeleteAll(Wav(c.a))
                                   : audio.DeleteRange(Wav(c.a), Wav(c.b));
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(Indexes(audio), c.expected) << c.what;
    }
}

// 282 is the last valid index. In a queue push a bad index loses just its own slot, so 5, 999, 7
// leaves 5 and 7; the announcement calls refuse the whole request, so 4 with 12345 queues nothing.
TEST_F(PromptQueue, IndexesOutsideTheTableAreRefusedWhereTheyEnter)
{
    audio.Play(Wav(283));
    audio.Play(Wav(-7));
    audio.HighPriorityPlay(Wav(1000000));
    EXPECT_EQ(audio.Empty(), 0);
    audio.Play(Wav(5, 999, 7));
    EXPECT_EQ(Indexes(audio), (Queue{5, 7}));
    EXPECT_EQ(GetWavPathByIndex(283), nullptr);
    EXPECT_EQ(GetWavPathByIndex(-1), nullptr);
    EXPECT_STREQ(GetWavPathByIndex(282), "/mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/off_autopark.wav");

    // The announcement calls refuse them before any queue is reached.
    CAudio* saved = audioDrv;
    // The announcement calls work on the global device, so it is pointed at the fixture's queue
    // for a while. The checks up to the restore are EXPECT ones, since a failing ASSERT would
    // return early and leave the global pointing at a destroyed object.
    audioDrv = &audio;
    audio.Clear();
    EXPECT_EQ(AppPlayWavRequest(300, -1, -1, 50, 0), 0);
    EXPECT_EQ(AppPlayWavRequest(4, 12345, -1, 50, 1), 0);
    EXPECT_EQ(AppPlayWavVolume(-2, 50, 0), 0);
    EXPECT_EQ(AppDeleteWav(4000), -1);
    EXPECT_EQ(audio.Empty(), 0);
    EXPECT_EQ(AppPlayWavRequest(4, 7, -1, 50, 1), 1);
    EXPECT_EQ(Indexes(audio), (Queue{4, 7}));
    audioDrv = saved;
}

// Many rows sit where the folder changes, such as 127 and 128 or 269 and 270, so an entry added to
// or lost from the table shifts later rows and fails with their index.
TEST(PromptTable, EveryPathOfTheTable)
{
    struct Case {
        int index;
        const char* path;
    } cases[] = {
        {0, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/start_system.wav"},
        {57, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/power_off_ring.wav"},
        {61, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/touch.wav"},
        {127, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/park_event_over_10.wav"},
        {128, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/speedcam/wav/on.wav"},
        {151, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/speedcam/wav/speed_130.wav"},
        {152, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/pelora/wav/feets/on.wav"},
        {183, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/pelora/wav/yards/on.wav"},
        {244, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/pelora/wav/meters/speed_130.wav"},
        {245, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/pelora/wav/100m.wav"},
        {269, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/pelora/wav/speed_130.wav"},
        {270, "/mnt/blackbox/upgrade/start_system.wav"},
        {275, "/mnt/blackbox/upgrade/system_reset.wav"},
        {276, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/park_motion.wav"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetWavPathByIndex(c.index), c.path) << c.index;
    EXPECT_STREQ(GetWavPathByIndex(64), GetWavPathByIndex(75));
    EXPECT_STREQ(GetWavPathByIndex(68), GetWavPathByIndex(73));

    // The build laid a real WAV at every path of the table.
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    for (int i = 0; i < APP_WAV_COUNT; i++) {
        std::string wav = board.ReadFile(GetWavPathByIndex(i));
        // A plain WAV header takes 44 bytes, so a longer file has room for samples too. As an
        // ASSERT it also protects the substr(8, 4) below, which throws when the string is shorter
        // than 8.
        ASSERT_GT(wav.size(), 44u) << GetWavPathByIndex(i);
        EXPECT_EQ(wav.substr(0, 4), "RIFF") << GetWavPathByIndex(i);
        EXPECT_EQ(wav.substr(8, 4), "WAVE") << GetWavPathByIndex(i);
    }
}

// Waits with a clock the waits' own sleep steps.
int64_t fakeNow = 0;
int64_t FakeClock()
{
    return fakeNow;
}
// Moves the clock instead of waiting, so the 30 s time-outs take almost no real time and their
// lengths can be checked exactly.
void FakeSleep(int ms)
{
    fakeNow += ms;
}

// A wait returns 0 on time-out and 1 when the queue is empty and idle. The clock is set again
// before each wait so that the elapsed time belongs to that wait alone.
TEST_F(PromptQueue, WaitsTimeOut)
{
    audio.SetClock(FakeClock);
    audio.SetWaitSleep(FakeSleep);
    fakeNow = 1000;
    EXPECT_EQ(audio.WaitPlay(), 0);
    EXPECT_EQ(fakeNow - 1000, 200) << "nothing started: about 200 ms";
    audio.Play(Wav(5));   // queued, never played: no worker runs
    fakeNow = 0;
    EXPECT_EQ(audio.WaitEnd(), 0);
    EXPECT_EQ(fakeNow, 30000);
    fakeNow = 0;
    EXPECT_EQ(audio.WaitPowerOffEnd(), 0);
    EXPECT_EQ(fakeNow, 30000);
    audio.Clear();
    fakeNow = 0;
    EXPECT_EQ(audio.WaitEnd(), 1);
    EXPECT_EQ(fakeNow, 0) << "an empty idle queue ends the wait at once";
}

// Playing on a board folder, with a scripted mixer behind the speaker.
class PromptPlayer : public ::testing::Test {
protected:
    // Hand stepping comes first so that no worker runs behind the test, and the speaker is made
    // before the player that is given its pointer.
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        CDriverBase::SetAllHandStepped(1);
        speaker = new CSpeaker(13, "Speaker Driver");
        audio = new CAudio(0, speaker, "Audio Driver");
    }
    void TearDown() override
    {
        delete audio;
        delete speaker;
        CDriverBase::SetAllHandStepped(0);
    }
    // Replaces a prompt's file with a silent WAV of `ms`.
    void Prompt(int index, int ms) { ASSERT_TRUE(devtest::WriteWav(board.Path(GetWavPathByIndex(index)), ms)); }
    int SoundLines(const std::string& what)
    {
        int n = 0;
        for (const std::string& line : board.JournalLines())
            if (line.find("sound: " + what) != std::string::npos) n++;
        return n;
    }

    kdtest::BoardFolder board;
    devtest::FakeMixer mixer;
    CSpeaker* speaker = nullptr;
    CAudio* audio = nullptr;
};

// Cycle returns after the sound has ended, so timing it measures the playing. The bound of 290 for
// a 300 ms sound leaves a little room for timer error, and there is no upper bound, since a loaded
// machine may take longer.
TEST_F(PromptPlayer, PlaysForTheSoundsRealLength)
{
    Prompt(8, 300);
    audio->Play(Wav(8, -1, -1, 60));
    auto start = std::chrono::steady_clock::now();
    audio->Cycle(0);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 290);
    std::smatch m;
    // Kept in a variable because the match results point into this string and are read after the
    // search.
    std::string journal = board.Journal();
    ASSERT_TRUE(std::regex_search(journal, m, std::regex("sound: play (\\S+park_event.wav) \\((\\d+) ms, silent\\)")))
        << journal;
    EXPECT_EQ(m[2].str(), "300");
    ASSERT_TRUE(std::regex_search(journal, m, std::regex("sound: end \\S+park_event.wav \\[\\d+\\] after (\\d+) ms")));
    EXPECT_GE(std::stoi(m[1].str()), 290);
    EXPECT_EQ(audio->PlayStatus(), 0);
    EXPECT_EQ(audio->GetPlayID(), -1);
}

TEST_F(PromptPlayer, VolumeZeroIsTakenAndNotPlayed)
{
    audio->Play(Wav(8, -1, -1, 0));
    audio->Cycle(0);
    EXPECT_EQ(audio->Empty(), 0);
    EXPECT_EQ(SoundLines("play"), 0);
    EXPECT_TRUE(mixer.Writes().empty());
}

TEST_F(PromptPlayer, AMissingFileIsSkippedAndTheNextPlays)
{
    unlink(board.Path(GetWavPathByIndex(9)).c_str());
    Prompt(11, 50);
    audio->Play(Wav(9, 11));
    // A cycle takes one entry: this one uses up 9 without a sound, and the next one plays 11.
    audio->Cycle(0);
    EXPECT_EQ(SoundLines("play"), 0);
    audio->Cycle(0);
    EXPECT_EQ(SoundLines("play"), 1);
}

TEST_F(PromptPlayer, AMutedSpeakerIsMutedAgainAfterThePrompt)
{
    speaker->SetVolume(40);
    speaker->Mute();
    mixer.Clear();
    Prompt(8, 50);
    audio->Play(Wav(8, -1, -1, 70));
    audio->Cycle(0);
    // SetTempVolume writes the level twice, once through TempUnmute and once itself; 70 reaches
    // the line-out as 21. Mute() would skip here because the flag is still 1, so the closing 0
    // needs a write that ignores the flag, as TempMute does.
    EXPECT_EQ(mixer.Writes(), (std::vector<std::string>{"lineout volume=21", "lineout volume=21", "lineout volume=0"}));
    EXPECT_EQ(speaker->GetMute(), 1);
    EXPECT_EQ(speaker->GetVolume(), 40);

    // Unmuted: the line-out keeps the prompt's level, and the next prompt at
    // that level writes nothing.
    speaker->Unmute();
    mixer.Clear();
    audio->Play(Wav(8, -1, -1, 55));
    audio->Cycle(0);
    // 55 differs from the mixer level of 70 left by the last prompt, so it is written, again
    // twice. The next prompt finds 55 already there and SetTempVolume returns at its first check.
    EXPECT_EQ(mixer.Writes(), (std::vector<std::string>{"lineout volume=17", "lineout volume=17"}));
    mixer.Clear();
    audio->Play(Wav(8, -1, -1, 55));
    audio->Cycle(0);
    EXPECT_TRUE(mixer.Writes().empty());
    EXPECT_EQ(SoundLines("end"), 3);
}

TEST_F(PromptPlayer, StopEndsOnlyOurOwnPlayer)
{
    // Another program named "aplay" on this board: stopping by name would kill it.
    pid_t other = fork();
    if (other == 0) {
        // The second argument becomes argv[0], so the command line reads aplay while the process
        // just sleeps.
        execl("/bin/sleep", "aplay", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(other, 0);
    Prompt(8, 5000);
    audio->Play(Wav(8));
    // Cycle blocks for the whole prompt, so it runs on a thread of its own while this one calls
    // Stop.
    std::thread worker([this] { audio->Cycle(0); });
    kdtest::WaitUntil([this] { return audio->PlayerPid() != 0; });
    int ours = audio->PlayerPid();
    ASSERT_GT(ours, 0);
    audio->Play(Wav(9));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(audio->Stop(), 1);
    worker.join();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 4000) << "the 5 s prompt was cut off";
    EXPECT_EQ(audio->Empty(), 0) << "the queue was emptied";
    EXPECT_EQ(SoundLines("stopped"), 1);
    // Signal 0 delivers nothing and just tests whether the process exists. An ended child that was
    // not yet waited for still counts as existing, so the -1 for ours shows that it was also
    // reaped.
    EXPECT_EQ(kill(other, 0), 0) << "the other aplay still runs";
    EXPECT_EQ(kill(ours, 0), -1) << "ours is gone";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

TEST_F(PromptPlayer, PowerOffRingPlaysWithoutAShell)
{
    Prompt(57, 50);
    audio->Play(Wav(57));
    audio->Cycle(0);
    EXPECT_EQ(SoundLines("play /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/power_off_ring.wav"), 1);
    for (const std::string& line : board.JournalLines()) EXPECT_EQ(line.find("run:"), std::string::npos) << line;
}

// The worker's sleep ends as soon as a prompt is queued, and at once when the device stops.
TEST(PromptWorker, WakesForAQueuedPromptAndStopsAtOnce)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    devtest::FakeMixer mixer;
    CSpeaker speaker(13, "Speaker Driver");
    CAudio audio(0, &speaker, "Audio Driver");
    // Hand stepping is off here, so the worker may take a prompt as soon as it is queued; its file
    // has to be in place first.
    ASSERT_TRUE(devtest::WriteWav(board.Path(GetWavPathByIndex(8)), 50));
    audio.Play(Wav(8));
    EXPECT_TRUE(board.WaitForJournal("sound: end \\S+park_event.wav"));
    EXPECT_EQ(audio.Empty(), 0);
    auto start = std::chrono::steady_clock::now();
    audio.Exit();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 1000);
}

}  // namespace

namespace {

// The speaker and the prompt player replaced (as after a flash) while other
// threads keep asking for prompts: every call finds a whole device.
TEST(PromptDevices, ReplacedWhileOtherThreadsAskForPrompts)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    devtest::FakeMixer mixer;
    ASSERT_TRUE(devtest::WriteWav(board.Path(GetWavPathByIndex(8)), 5));
    speakerDrv = new CSpeaker(DEVICE_ID_SPEAKER, "Speaker Driver");
    audioDrv = new CAudio(DEVICE_ID_AUDIO, speakerDrv, "Audio Driver");
    std::atomic<bool> asking{true};
    std::atomic<int> asked{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; t++) {
        callers.emplace_back([&] {
            while (asking) {
                AppPlayWav(8, asked % 2);
                AppPlayBusy();
                AppDeleteAllWav(8);
                asked++;
            }
        });
    }
    // Each replacement waits for the callers to have asked again in between.
    for (int i = 0; i < 10; i++) {
        DeviceDrvReplaceSound();
        // Three more full rounds must finish before the next replacement, which shows that the
        // callers get through with the new devices in place.
        int before = asked;
        if (!kdtest::WaitUntil([&] { return asked >= before + 3; })) {
            // An ASSERT would return with the threads still joinable, and destroying such a thread
            // ends the program. Leaving the loop reaches the joins below.
            ADD_FAILURE() << "the callers stopped asking";
            break;
        }
    }
    asking = false;
    for (std::thread& t : callers) t.join();
    EXPECT_GT(asked.load(), 10);
    EXPECT_EQ(DeviceDrvGetDrv(DEVICE_ID_AUDIO), audioDrv);
    EXPECT_EQ(DeviceDrvGetDrv(DEVICE_ID_SPEAKER), speakerDrv);
    // The player is deleted before the speaker it was given, and the globals and list entries are
    // cleared so that no later test finds a deleted device.
    delete audioDrv;
    delete speakerDrv;
    audioDrv = nullptr;
    speakerDrv = nullptr;
    driverDrvList[DEVICE_ID_AUDIO] = nullptr;
    driverDrvList[DEVICE_ID_SPEAKER] = nullptr;
}

}  // namespace
