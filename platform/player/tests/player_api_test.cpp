// The player interface of the media framework stand-in, on a recording the
// recorder stand-in made: media information, paced play, pause, seeks and
// jumps to key frames, events from the framework's own thread, zoom, frame
// extraction, image mode and the refusals. ffmpeg judges the pictures.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "board_plane.h"
#include "harness.h"
#include "media_sim.h"
#include "player_test_support.h"
#include "qmrplayer.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kRecording = "/mnt/mmc/Normal/20240501-12h00m00s_N.avi";

// Runs each test on a board folder of its own, holding a copy of the recording, with one player
// handle and a reader of the video plane. Events arrive through OnEvent on another thread, are
// collected under the lock and are awaited with WaitFor. The list is not cleared during a test, so
// counts run from SetUp on.
class PlayerApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        std::string why;
        fixture = playertest::FixtureRecording(playertest::TwoStreamRecipe(), &why);
        if (fixture.empty()) GTEST_SKIP() << "SKIPPED LOUDLY: no test recording: " << why;
        std::filesystem::create_directories(board.Path("/mnt/mmc/Normal"));
        std::filesystem::copy_file(fixture, board.Path(kRecording));
        mediasim::Reset();
        // Noted before the player exists, so OnEvent can tell from the first event on whether it
        // was called on the test's own thread.
        caller = std::this_thread::get_id();
        handle = QMRPLAYER_Init(&PlayerApi::OnEvent, this);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(plane.Open());
    }
    void TearDown() override
    {
        // The handle is still null when SetUp skipped or failed early. Otherwise the player is
        // shut down here, while the lock and the event list its callback uses still exist.
        if (handle) {
            EXPECT_EQ(QMRPLAYER_Deinit(handle), 0);
        }
    }

    // A plain function pointer cannot carry an object, so the fixture comes back through the user
    // argument given to QMRPLAYER_Init.
    static int OnEvent(void* user, void* data, int argument, int event)
    {
        PlayerApi* self = static_cast<PlayerApi*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        self->events.push_back(event);
        if (std::this_thread::get_id() == self->caller) self->onCallerThread++;
        self->changed.notify_all();
        return 0;
    }
    int Count(int event)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (int e : events) n += e == event;
        return n;
    }
    // Waits until the event has been seen count times in total, not count more times. An event
    // that arrived before the call counts too, so nothing is missed between an action and the wait
    // for it.
    bool WaitFor(int event, int count, int timeoutMs = kdtest::kPatienceMs)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
            int n = 0;
            for (int e : events) n += e == event;
            return n >= count;
        });
    }

    int SetMedia(const char* path, bool image = false)
    {
        QMRPLAYER_MEDIA media;
        memset(&media, 0, sizeof(media));
        // Every path slot is filled, but count declares a single file; asking for the information
        // of file 1 must therefore fail.
        for (int i = 0; i < QMRPLAYER_MAX_TRACK; i++) snprintf(media.path[i], QMRPLAYER_PATH_MAX, "%s", path);
        media.count = 1;
        media.image = image ? 1 : 0;
        return QMRPLAYER_SetMedia(handle, &media);
    }
    // Places a window on the 800x480 screen. The index goes both into the structure and into the
    // call, so a bad index is bad in both places.
    int Window(int index, int x, int y, int w, int h, int layer, int flag)
    {
        QMRPLAYER_DISPLAY d;
        memset(&d, 0, sizeof(d));
        d.screenWidth = 800;
        d.screenHeight = 480;
        d.x = x;
        d.y = y;
        d.width = w;
        d.height = h;
        d.layer = layer;
        d.shown = 1;
        d.rotate = 270;
        d.index = index;
        return QMRPLAYER_SetDisplayDev(handle, index, &d, flag);
    }
    // Returned signed, so that tests can subtract positions and compare them with clock
    // differences without unsigned wraparound.
    int64_t Pos()
    {
        uint64_t ms = 0;
        EXPECT_EQ(QMRPLAYER_GetPlayPos(handle, &ms), 0);
        return static_cast<int64_t>(ms);
    }
    // Waits for the first start since SetUp, so it suits one call in a test. A test that plays
    // several times has to count its starts itself.
    void StartPlaying()
    {
        ASSERT_EQ(SetMedia(kRecording), 0);
        ASSERT_EQ(QMRPLAYER_Play(handle), 0);
        ASSERT_TRUE(WaitFor(QMR_EVT_START, 1));
    }
    // Pixels are four bytes each, which is why full-width comparisons use a stride of 800 * 4 =
    // 3200.
    std::vector<uint8_t> PlaneRect(int x, int y, int w, int h)
    {
        std::vector<uint8_t> out;
        EXPECT_TRUE(plane.Read(x, y, w, h, &out));
        return out;
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // This process's descriptors open on a file of the board.
    int Holding(const char* boardPath)
    {
        // The links under /proc/self/fd hold resolved paths, so the board path is resolved as well
        // before comparing. canonical throws when the file does not exist, so this must be called
        // before a test removes the file.
        std::string target = std::filesystem::canonical(board.Path(boardPath)).string();
        int held = 0;
        DIR* fds = opendir("/proc/self/fd");
        while (struct dirent* e = fds ? readdir(fds) : nullptr) {
            char link[4096];
            ssize_t n = readlinkat(dirfd(fds), e->d_name, link, sizeof link - 1);
            // readlinkat writes no terminating zero, so the string is built from the returned
            // length. The entries "." and ".." are not links; they give -1 and are not counted.
            held += n > 0 && std::string(link, static_cast<size_t>(n)) == target;
        }
        if (fds) closedir(fds);
        return held;
    }

    kdtest::BoardFolder board;
    BoardVideoPlane plane;
    std::string fixture;
    QMRPLAYER_HANDLE handle = nullptr;
    std::thread::id caller;
    // Held by OnEvent while it appends and by Count and WaitFor while they read, because events
    // come in on another thread.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> events;
    int onCallerThread = 0;
};

TEST_F(PlayerApi, MediaInformationNamesTheStreamsSizesAndDurations)
{
    ASSERT_EQ(SetMedia(kRecording), 0);
    QMRPLAYER_MEDIA_INFO info;
    ASSERT_EQ(QMRPLAYER_GetMediaInfo(handle, 0, &info), 0);
    EXPECT_EQ(info.duration, 11000);
    EXPECT_EQ(info.videoCount, 2);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_NEAR(info.audioDuration, 11000, 100);
    EXPECT_EQ(info.video[0].width, 640);
    EXPECT_EQ(info.video[0].height, 360);
    EXPECT_EQ(info.video[1].width, 320);
    EXPECT_EQ(info.video[1].height, 240);
    EXPECT_EQ(info.video[0].frames, 165);
    // The rate is in thousandths of a frame a second: 15 a second is 15000.
    EXPECT_EQ(info.video[0].frameRate, 15000);
    int32_t at576, at1152;
    // Reads the two durations at fixed byte offsets, not by field name, which pins the structure's
    // binary layout. Adding or reordering fields ahead of them would fail here even though the
    // named checks above still pass. memcpy avoids reading the structure through a pointer of
    // another type.
    memcpy(&at576, reinterpret_cast<const uint8_t*>(&info) + 576, 4);
    memcpy(&at1152, reinterpret_cast<const uint8_t*>(&info) + 1152, 4);
    EXPECT_NEAR(at576, 11000, 100) << "the audio's duration";
    EXPECT_EQ(at1152, 11000) << "the first video stream's duration";
    EXPECT_NE(QMRPLAYER_GetMediaInfo(handle, 1, &info), 0) << "one file";
    uint64_t ms = 0;
    EXPECT_EQ(QMRPLAYER_GetDuration(handle, &ms), 0);
    EXPECT_EQ(ms, 11000u);
}

TEST_F(PlayerApi, PlayFollowsTheClockPauseFreezesItAndResumeGoesOn)
{
    auto since = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    // Taken before the play begins, so start-up time only widens the limit below. The position is
    // also read before the clock, so a delay between the two cannot make the test fail.
    Clock::time_point t0 = Clock::now();
    StartPlaying();
    // A busy machine may hold the play behind the clock; it never runs ahead.
    ASSERT_TRUE(kdtest::WaitUntil([&] { return Pos() >= 2000; }));
    int64_t moved = Pos();
    EXPECT_LE(moved, since(t0) + 200) << "position against the monotonic clock";
    uint32_t frames = plane.Frames();
    // 2 s at 15 a second are 30 pictures; 25 leaves room for a few that a busy machine drops.
    EXPECT_GE(frames, 25u) << "about 15 pictures a second reach the plane";

    ASSERT_EQ(QMRPLAYER_Pause(handle), 0);
    int64_t held = Pos();
    Sleep(600);
    // 600 ms would be about nine pictures at normal speed, so a clock that still ran would show
    // clearly.
    EXPECT_EQ(Pos(), held);
    uint32_t pausedFrames = plane.Frames();
    Sleep(300);
    EXPECT_EQ(plane.Frames(), pausedFrames) << "no pictures while paused";

    Clock::time_point resumed = Clock::now();
    ASSERT_EQ(QMRPLAYER_Resume(handle), 0);
    // Measured from the held position, so time that passed during the pause must not appear in it.
    ASSERT_TRUE(kdtest::WaitUntil([&] { return Pos() - held >= 1000; }));
    moved = Pos() - held;
    EXPECT_LE(moved, since(resumed) + 200) << "goes on from where it paused";
    EXPECT_EQ(onCallerThread, 0) << "events come from the framework's thread";
}

// What the display shows once a pause has returned stays: a screenshot taken
// then matches the plane read before it.
TEST_F(PlayerApi, APausedPlayerHoldsItsPictureFromThePauseOn)
{
    StartPlaying();
    // Repeating it lets the pause fall at different moments between two pictures, where a picture
    // already on its way could still reach the plane after the call returned.
    for (int round = 0; round < 10; round++) {
        Sleep(150);   // a few pictures on
        ASSERT_EQ(QMRPLAYER_Pause(handle), 0);
        uint32_t held = plane.Frames();
        std::vector<uint8_t> picture = PlaneRect(0, 0, 800, 480);
        // Longer than the 67 ms between pictures, so a late one would change the count or the
        // pixels.
        Sleep(100);
        EXPECT_EQ(plane.Frames(), held) << "round " << round;
        EXPECT_TRUE(PlaneRect(0, 0, 800, 480) == picture) << "round " << round;
        ASSERT_EQ(QMRPLAYER_Resume(handle), 0);
    }
}

TEST_F(PlayerApi, SeeksAndJumpsLandOnTheKeyFrameAtOrBeforeTheTarget)
{
    StartPlaying();
    // With the player paused the position stands still, so each landing point can be compared
    // exactly.
    ASSERT_EQ(QMRPLAYER_Pause(handle), 0);
    const struct {
        const char* what;
        int64_t seek;     // -1: no seek first
        int64_t jump;     // forward when above 0, back when below
        int64_t lands;
    } cases[] = {
        {"seek into the fourth second", 3500, 0, 3000},
        {"seek to a key frame", 3000, 0, 3000},
        {"seek just before one", 2999, 0, 2000},
        {"seek to the start", 0, 0, 0},
        {"seek past the end", 60000, 0, 10000},
        {"forward 5 s from 2 s", 2000, 5000, 7000},
        {"forward past the end", 8000, 60000, 10000},
        {"back 2 s from 5.5 s", 5500, -2000, 3000},
        {"back past the start", 3000, -10000, 0},
    };
    // Each case seeks first, so it does not depend on where the one before ended. Key frames are
    // one second apart and the last one is at 10 s: going forward 60 s from 8 s stops at 10000,
    // and 2 s back from 5.5 s lands on 3000.
    for (const auto& c : cases) {
        ASSERT_EQ(QMRPLAYER_Seek(handle, 1, c.seek), 0) << c.what;
        if (c.jump > 0) {
            ASSERT_EQ(QMRPLAYER_Forward(handle, c.jump), 0) << c.what;
        } else if (c.jump < 0) {
            // Rewind takes a positive distance, so the sign that marks a backward jump in the
            // table is removed.
            ASSERT_EQ(QMRPLAYER_Rewind(handle, -c.jump), 0) << c.what;
        }
        EXPECT_EQ(Pos(), c.lands) << c.what;
    }
    ASSERT_EQ(QMRPLAYER_Seek(handle, 1, 4200), 0);
    Clock::time_point resumed = Clock::now();
    ASSERT_EQ(QMRPLAYER_Resume(handle), 0);
    ASSERT_TRUE(kdtest::WaitUntil([&] { return Pos() >= 5500; }));
    int64_t at = Pos();
    int64_t played = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - resumed).count();
    // The seek to 4200 landed on the key frame at 4000, so the limit counts from there; 250 ms is
    // the tolerance.
    EXPECT_LE(at, 4000 + played + 250) << "play goes on from the key frame";
}

TEST_F(PlayerApi, TheEndOfTheStreamsIsReportedOnce)
{
    StartPlaying();
    // Lands on the key frame at 9 s, which leaves 2 s to play. The limits below reject an end
    // reported as soon as the last packet is read, and one that comes far too late.
    ASSERT_EQ(QMRPLAYER_Seek(handle, 1, 9800), 0);
    Clock::time_point t0 = Clock::now();
    ASSERT_TRUE(WaitFor(QMR_EVT_EOS, 1));
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_GT(took, 1.6) << "the last second and its last frame are played out";
    EXPECT_LT(took, 3.0);
    // Gives a second end event time to arrive before they are counted.
    Sleep(500);
    EXPECT_EQ(Count(QMR_EVT_EOS), 1);
    // The last frame is number 164, and 164 * 1000 / 15 is 10933.
    EXPECT_EQ(Pos(), 10933) << "the last frame stays on screen";
    EXPECT_GE(Count(QMR_EVT_POS), 1);
    ASSERT_EQ(QMRPLAYER_Stop(handle, 0), 0);
    ASSERT_TRUE(WaitFor(QMR_EVT_STOP, 1));
    EXPECT_FALSE(plane.Shown()) << "a stopped player leaves the plane blank";
    EXPECT_EQ(Pos(), 0);
}

TEST_F(PlayerApi, ZoomShowsTheRectangleOfTheMainStreamInItsWindow)
{
    if (!playertest::HaveFfmpeg()) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
    ASSERT_EQ(Window(0, 0, 0, 800, 480, 1, 1), 0);
    StartPlaying();
    // A paused player shows where a seek went at once.
    ASSERT_EQ(QMRPLAYER_Pause(handle), 0);
    ASSERT_EQ(QMRPLAYER_Seek(handle, 1, 2000), 0);
    // The rectangle is in pixels of the 640x360 stream. At 400x240 it has the 5:3 shape of the
    // window, and ffmpeg's crop below names the same area as width, height, x and y.
    QMRPLAYER_RECT rect = {100, 60, 400, 240};
    ASSERT_EQ(QMRPLAYER_Zoom(handle, &rect), 0);
    // The seek to 2000 gives frame 30, which ffmpeg then takes from the same recording.
    int frame = static_cast<int>(Pos() * 15 / 1000);
    std::vector<uint8_t> shown = PlaneRect(0, 0, 800, 480);
    std::string host = board.Path(kRecording);
    std::vector<uint8_t> zoomed =
        playertest::FfmpegFrame(host, 0, frame, "crop=400:240:100:60," + playertest::DisplayScale(800, 480), 800, 480);
    std::vector<uint8_t> whole = playertest::FfmpegFrame(host, 0, frame, playertest::DisplayScale(800, 480), 800, 480);
    ASSERT_FALSE(zoomed.empty());
    ASSERT_FALSE(whole.empty());
    double d = playertest::MeanDifference(shown.data(), 3200, zoomed.data(), 3200, 800, 480);
    EXPECT_LT(d, 3.0) << "the plane against ffmpeg's crop of frame " << frame;
    // The plane must also be clearly unlike the whole picture; otherwise a zoom that did nothing
    // could pass on a picture with little detail. With d at 2 the difference has to be above 11.
    EXPECT_GT(playertest::MeanDifference(shown.data(), 3200, whole.data(), 3200, 800, 480), 3 * d + 5);

    QMRPLAYER_RECT none = {0, 0, 0, 0};
    ASSERT_EQ(QMRPLAYER_Zoom(handle, &none), 0);
    shown = PlaneRect(0, 0, 800, 480);
    EXPECT_LT(playertest::MeanDifference(shown.data(), 3200, whole.data(), 3200, 800, 480), 3.0)
        << "an all-zero rectangle shows the whole picture";
}

TEST_F(PlayerApi, FrameExtractionWritesThatFrameAsAJpeg)
{
    if (!playertest::HaveFfmpeg()) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
    ASSERT_EQ(SetMedia(kRecording), 0);
    QMRPLAYER_FRAME request;
    // Clears the fields this test does not set, so the request holds no leftover stack contents.
    memset(&request, 0, sizeof(request));
    // A path on the board; the test reads the file back through board.Path.
    snprintf(request.path, sizeof(request.path), "/tmp/frame.jpg");
    request.time = 3400;
    request.stream = 1;
    request.width = 160;
    request.height = 120;
    request.quality = 90;
    ASSERT_EQ(QMRPLAYER_ExtractFrame(handle, &request), 0);
    std::vector<uint8_t> jpeg = playertest::FfmpegFrame(board.Path("/tmp/frame.jpg"), 0, 0, "", 160, 120);
    ASSERT_FALSE(jpeg.empty()) << "a 160x120 JPEG";
    std::string host = board.Path(kRecording);
    // 3.4 s is frame 51 of stream 1.
    std::vector<uint8_t> right = playertest::FfmpegFrame(host, 1, 51, "scale=160:120", 160, 120);
    // Frame 45 is the key frame before 51. Being clearly closer to 51 shows that extraction
    // decodes on to the exact time and does not stop at the key frame as a seek does.
    std::vector<uint8_t> wrong = playertest::FfmpegFrame(host, 1, 45, "scale=160:120", 160, 120);
    double d = playertest::MeanDifference(jpeg.data(), 640, right.data(), 640, 160, 120);
    EXPECT_LT(d, 4.0);
    EXPECT_GT(playertest::MeanDifference(jpeg.data(), 640, wrong.data(), 640, 160, 120), d + 2);
    // Streams count from 0 and the recording has two, so 2 is the first number out of range.
    request.stream = 2;
    EXPECT_NE(QMRPLAYER_ExtractFrame(handle, &request), 0) << "no third stream";
}

TEST_F(PlayerApi, APictureIsShownWholeAndRefusesWhatOnlyVideoDoes)
{
    if (!playertest::HaveFfmpeg()) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
    std::filesystem::create_directories(board.Path("/mnt/mmc/Jpg"));
    std::string picture = board.Path("/mnt/mmc/Jpg/picture.jpg");
    // ffmpeg saves the recording's first frame as the picture, so its size must be reported as
    // 640x360. ffmpeg gets the host path, while the player gets the board path.
    ASSERT_EQ(playertest::RunStdout({"ffmpeg", "-v", "error", "-nostdin", "-i", fixture, "-frames:v", "1", "-q:v", "3",
                                     picture},
                                    nullptr),
              0);
    ASSERT_EQ(SetMedia("/mnt/mmc/Jpg/picture.jpg", true), 0);
    QMRPLAYER_MEDIA_INFO info;
    ASSERT_EQ(QMRPLAYER_GetMediaInfo(handle, 0, &info), 0);
    EXPECT_EQ(info.videoCount, 1);
    EXPECT_EQ(info.video[0].width, 640);
    EXPECT_EQ(info.video[0].height, 360);
    EXPECT_EQ(info.duration, 0);
    ASSERT_EQ(QMRPLAYER_Play(handle), 0);
    ASSERT_TRUE(WaitFor(QMR_EVT_START, 1));
    std::vector<uint8_t> shown = PlaneRect(0, 0, 800, 480);
    std::vector<uint8_t> expected = playertest::FfmpegFrame(picture, 0, 0, playertest::DisplayScale(800, 480, true), 800, 480);
    ASSERT_FALSE(expected.empty());
    EXPECT_LT(playertest::MeanDifference(shown.data(), 3200, expected.data(), 3200, 800, 480), 3.0);
    // A picture has no timeline, so pausing, seeking and jumping are refused even while it is
    // shown.
    EXPECT_NE(QMRPLAYER_Pause(handle), 0);
    EXPECT_NE(QMRPLAYER_Seek(handle, 1, 1000), 0);
    EXPECT_NE(QMRPLAYER_Forward(handle, 1000), 0);
    EXPECT_EQ(SetMedia(kRecording, true), -1) << "a recording is no picture";
}

// The card must unmount whenever nothing plays: the files are held from a
// play's start to its stop, and a play after a stop opens them again.
TEST_F(PlayerApi, OnlyAPlayHoldsItsFilesAndAPlayAfterAStopOpensThemAgain)
{
    ASSERT_EQ(SetMedia(kRecording), 0);
    EXPECT_EQ(Holding(kRecording), 0) << "media set, not played";
    QMRPLAYER_FRAME request;
    memset(&request, 0, sizeof(request));
    snprintf(request.path, sizeof(request.path), "/tmp/frame.jpg");
    request.time = 2000;
    request.quality = 80;
    // Extraction works without a play, so it has to open the recording itself and let go of it
    // before returning.
    EXPECT_EQ(QMRPLAYER_ExtractFrame(handle, &request), 0) << "a frame of a stopped player";
    EXPECT_EQ(Holding(kRecording), 0) << "after a frame extraction";

    const struct {
        const char* what;
        // Each function brings the player into the state in which it is then stopped. They return
        // nothing because ASSERT macros can only be used in functions without a result.
        std::function<void()> end;   // how the play ends
    } plays[] = {
        {"stopped while playing", [] {}},
        {"stopped while paused", [this] { ASSERT_EQ(QMRPLAYER_Pause(handle), 0); }},
        {"stopped at its end", [this] {
             // Lands on the key frame at 10 s, so the end comes about a second later. This is the
             // only play that reaches its end, so waiting for the first end event is enough.
             ASSERT_EQ(QMRPLAYER_Seek(handle, 1, 10500), 0);
             ASSERT_TRUE(WaitFor(QMR_EVT_EOS, 1));
         }},
    };
    // Earlier starts stay in the event list, so the third play has to wait for the third one;
    // waiting for one would return at once.
    int starts = 0;
    for (const auto& play : plays) {
        // The media stays set: each play opens the files again.
        ASSERT_EQ(QMRPLAYER_Play(handle), 0) << play.what;
        ASSERT_TRUE(WaitFor(QMR_EVT_START, ++starts)) << play.what;
        ASSERT_TRUE(kdtest::WaitUntil([this] { return Pos() >= 200; })) << play.what << ": the pictures go on";
        play.end();
        ASSERT_EQ(QMRPLAYER_Stop(handle, 0), 0) << play.what;
        EXPECT_EQ(Holding(kRecording), 0) << play.what;
    }

    // A file that changed since its media was set is refused, and nothing is held.
    std::filesystem::resize_file(board.Path(kRecording), std::filesystem::file_size(board.Path(kRecording)) / 2);
    EXPECT_EQ(QMRPLAYER_Play(handle), -1) << "a recording cut short since";
    EXPECT_EQ(Holding(kRecording), 0);
    // Removed last, since Holding cannot resolve the path of a missing file.
    ASSERT_EQ(unlink(board.Path(kRecording).c_str()), 0);
    EXPECT_EQ(QMRPLAYER_Play(handle), -1) << "a recording removed since";
}

TEST_F(PlayerApi, CallsWithoutAHandleOrMediaAreRefused)
{
    uint64_t ms;
    QMRPLAYER_RECT rect = {0, 0, 0, 0};
    QMRPLAYER_MEDIA_INFO info;
    // The address of a local variable: not null, but no handle QMRPLAYER_Init gave out, so a mere
    // null check would not refuse it.
    QMRPLAYER_HANDLE bad = reinterpret_cast<QMRPLAYER_HANDLE>(&ms);
    // The calls run in order while the table is being built, all before the first check. A new row
    // must therefore leave the player stopped and without media for the rows after it.
    const struct {
        const char* call;
        int result;
    } cases[] = {
        {"Play without media", QMRPLAYER_Play(handle)},
        {"Seek without media", QMRPLAYER_Seek(handle, 1, 0)},
        {"GetDuration without media", QMRPLAYER_GetDuration(handle, &ms)},
        {"GetMediaInfo without media", QMRPLAYER_GetMediaInfo(handle, 0, &info)},
        {"Capture without media", QMRPLAYER_Capture(handle, "/tmp/x.jpg", 70)},
        {"Pause while stopped", QMRPLAYER_Pause(handle)},
        {"SetMedia of a missing file", SetMedia("/mnt/mmc/Normal/none.avi")},
        {"SetDisplayDev of a fifth window", Window(4, 0, 0, 800, 480, 1, 0)},
        {"Play of another handle", QMRPLAYER_Play(bad)},
        {"Stop of another handle", QMRPLAYER_Stop(bad, 0)},
        {"Zoom of another handle", QMRPLAYER_Zoom(bad, &rect)},
        {"Deinit of another handle", QMRPLAYER_Deinit(bad)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, -1) << c.call;
    ASSERT_EQ(SetMedia(kRecording), 0);
    // Media is set by now, so it is the missing play alone that makes the seek fail.
    EXPECT_EQ(QMRPLAYER_Seek(handle, 1, 1000), -1) << "stopped";
    ASSERT_EQ(QMRPLAYER_Play(handle), 0);
    EXPECT_EQ(QMRPLAYER_Seek(handle, 2, 1000), -1) << "only milliseconds";
    EXPECT_EQ(QMRPLAYER_Seek(handle, 1, 1000), 0);
    std::vector<std::string> log = MediaSimReadLog();
    ASSERT_FALSE(log.empty());
    // SetUp resets the simulation before it creates the player, so Init must be the first call
    // logged and its handle number 1.
    EXPECT_NE(log.front().find("QMRPLAYER_Init handle=1"), std::string::npos) << log.front();
}

}  // namespace
