// kdreplay as kdscreen drives it: the first play on the command line, play
// requests over IPC, position reports every second, pause, resume, seek,
// fast-forward and rewind jumps, the end of a play, stop, capture, images,
// signals, and what it refuses.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "board_plane.h"
#include "ipc_record_size.h"
#include "record_forms.h"
#include "replay_scenario.h"

namespace replaytest {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the earlier time first. The steady clock keeps a change of the system time out of the
// measured spans.
double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A failed first play ends the process, unlike a failed play request over IPC, after which the
// player goes on.
TEST_F(ReplayOnBoard, AMissingFileOnTheCommandLineGivesThePlayErrorAndEndsWithAFailure)
{
    Start({std::string("-f/mnt/mmc/Normal/none.avi")});
    KDREPLAY_INFO status;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR, &status)) << player->Log();
    EXPECT_EQ(status.playStatus, 0);
    EXPECT_EQ(status.errorStatus, 1);
    EXPECT_STREQ(status.version, "0.20");
    // The log is checked after the exit, since the termination line is among the last written.
    ASSERT_TRUE(player->Wait());
    EXPECT_EQ(player->ExitStatus(), 1);
    EXPECT_NE(player->Log().find("[ERROR] /mnt/mmc/Normal/none.avi No such file!\n"), std::string::npos);
    // The number in this line is not the exit status, which is 1 here.
    EXPECT_NE(player->Log().find("            player terminated(2099)        \n"), std::string::npos);
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START), 0u);
}

TEST_F(ReplayOnBoard, APathTooLongForItsSlotOnTheCommandLineIsRefusedAndEndsThePlayer)
{
    // "/mnt/mmc/Normal/" is 16 bytes, so the path comes to 16 + 60 + 4 = 80, the length the
    // refusal names.
    Start({"-f/mnt/mmc/Normal/" + std::string(60, 'x') + ".avi"});
    KDREPLAY_INFO status;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR, &status)) << player->Log();
    ASSERT_TRUE(player->Wait());
    EXPECT_EQ(player->ExitStatus(), 1);
    EXPECT_NE(player->Log().find("[ERROR] file path of 80 bytes refused (at most 63)"), std::string::npos);
}

TEST_F(ReplayOnBoard, TheCommandLinePlayStartsAtOnceWithTheStreamsOfTheRecording)
{
    // -c0 asks for layout 0 instead of the default 2, so the pipType in the status shows that the
    // option took effect.
    Start({std::string("-f") + kRecording, "-c0"});
    KDREPLAY_INFO status;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, &status)) << player->Log();
    EXPECT_EQ(status.playStatus, 1);
    EXPECT_EQ(status.errorStatus, 0);
    EXPECT_EQ(status.chNum, 2);
    EXPECT_EQ(status.totalTime, 11000);
    EXPECT_EQ(status.width[0], 640);
    EXPECT_EQ(status.height[0], 360);
    EXPECT_EQ(status.width[1], 320);
    EXPECT_EQ(status.height[1], 240);
    EXPECT_EQ(status.pipType, 0);
    EXPECT_EQ(status.zoom.pip, 2);
    EXPECT_STREQ(status.version, "0.20");
    EXPECT_EQ(status.filePath[0][0], '\0') << "the status names no file";
}

TEST_F(ReplayOnBoard, StartedByHandWithoutAScreenItPlaysAndAnswersNobody)
{
    // Stopped before the player starts, because the player has to find no kdscreen at its start.
    screenProcess->Stop();
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    Start({std::string("-f") + kRecording});
    EXPECT_NE(player->Log().find("no kdscreen: the player answers nobody\n"), std::string::npos);
    // With no screen there is no start message to wait for, so the log line takes its place.
    ASSERT_TRUE(player->WaitForLine("speed set:1")) << "the first play has started";
    // Jumps close to the end of the 11000 ms recording, which brings the end message soon instead
    // of after a full play.
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_SEEK, 9500));
    // Its own timer and end messages still flow: the end stops the play.
    ASSERT_TRUE(player->WaitForLine(R"(ipc msg : IPC_MSG_ID_KDREPLAY_CB_EOS)")) << player->Log();
    ASSERT_TRUE(player->WaitForLine("stop --"));
    EXPECT_TRUE(screen->Messages().empty()) << "no answers to a screen that is not there";
    EXPECT_FALSE(plane.Shown());
}

TEST_F(ReplayOnBoard, WithoutAFileItWaitsAndFatalSignalsEndItInOrder)
{
    // Only SIGABRT is expected to log a call stack; the shutdown lines are the same for all three.
    const struct {
        int sig;
        const char* line;
        bool stack;
    } cases[] = {
        {SIGTERM, "KdReplay SIGTERM..", false},
        {SIGINT, "KdReplay SIGINT..", false},
        {SIGABRT, "KdReplay SIGABRT..", true},
    };
    for (const auto& c : cases) {
        Start();
        // Gives the player time to start, so that its silence means something and the signal meets
        // its handlers.
        Sleep(300);
        EXPECT_TRUE(screen->Messages().empty()) << "started without -f it reports nothing";
        ASSERT_EQ(kill(player->Pid(), c.sig), 0);
        ASSERT_TRUE(player->Wait()) << c.line;
        // Status 0 shows the signal was handled; its default action would have killed the process
        // instead.
        EXPECT_EQ(player->ExitStatus(), 0) << c.line;
        std::string log = player->Log();
        // strsignal gives the C library's own text for the signal, the same wording the player is
        // expected to log.
        std::vector<std::string> order = {std::string("KdReplay Aborted by signal ") + strsignal(c.sig) + " (" +
                                              std::to_string(c.sig) + ")..\n",
                                          std::string(c.line) + "\n", "IPC Player Destroy\n",
                                          "            player terminated(0)        \n"};
        size_t at = 0;
        for (const std::string& line : order) {
            // Each search starts where the line before was found, so a line logged too early
            // counts as missing. After a miss the position stays, and the remaining lines are
            // still checked.
            size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.line << ": \"" << line << "\" in order in\n" << log;
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(log.find("Call stack (") != std::string::npos, c.stack) << c.line << "\n" << log;
        screen->Clear();
    }
}

// A signal while the IPC thread serves a request: the player is shut down
// only once that thread has ended, never under the request. The frame the
// request extracts goes into a FIFO that nobody reads yet, which holds the
// thread inside it; the thread's end is asked for by a record to itself,
// which is then left waiting on the queue.
TEST_F(ReplayOnBoard, ASignalDuringARequestShutsThePlayerDownOnlyAfterTheRequest)
{
    Start();
    Playing();
    // Play has ended before the signal comes, so the stop made by the shutdown logs "Playing was
    // already stopped", a line that can be placed in the order below.
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_STOP));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP)) << player->Log();
    // The queue must be empty here: further down, a record waiting on it is taken as the
    // shutdown's own.
    ASSERT_TRUE(kdtest::WaitUntil(kdtest::IpcQueueEmpty));
    const std::string part = board->Path("/mnt/mmc/held.jpg.part");
    // The frame is written under its path with .part added, so the FIFO takes that name. Opening a
    // FIFO for writing blocks until a reader opens it.
    ASSERT_EQ(mkfifo(part.c_str(), 0644), 0);
    // The frame request: the path, then the time, stream, size and quality words.
    unsigned char frame[IPC_RECORD_THUMB_REQUEST_SIZE] = {};
    snprintf(reinterpret_cast<char*>(frame), 128, "/mnt/mmc/held.jpg");
    const int32_t quality = 70;
    // The path takes 128 bytes and the words before the quality another 16, which puts it at byte
    // 144. memcpy is used because a byte array need not be aligned for an int32_t.
    memcpy(frame + 144, &quality, sizeof(quality));
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_THUMB, frame, sizeof(frame)));
    // The signal may only be sent once the thread is inside the request; this line is logged as
    // the request is taken up.
    ASSERT_TRUE(player->WaitForLine("ipc msg : IPC_MSG_ID_KDREPLAY_THUMB$")) << player->Log();

    ASSERT_EQ(kill(player->Pid(), SIGTERM), 0);
    // The held thread cannot fetch the record that asks it to end, so a queue that stays filled
    // shows the shutdown has begun. Checked earlier, the two absences below would prove nothing.
    ASSERT_TRUE(kdtest::WaitUntil([] { return !kdtest::IpcQueueEmpty(); })) << player->Log();
    const std::string calls = board->Root() + "/mediasim/calls.log";
    auto text = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(text(calls).find("QMRPLAYER_Deinit"), std::string::npos) << "shut down under the request";
    EXPECT_EQ(player->Log().find("Playing was already stopped"), std::string::npos) << "stopped under the request";

    // The frame is read out; the request ends, then the thread, then the player.
    int fifo = open(part.c_str(), O_RDONLY | O_CLOEXEC);
    // The open above is what releases the player's blocked writer.
    ASSERT_GE(fifo, 0);
    char buffer[4096];
    // Read to the end, so that the writer neither blocks on a full pipe nor loses its reader
    // before the frame is complete.
    while (read(fifo, buffer, sizeof(buffer)) > 0) {
    }
    close(fifo);
    ASSERT_TRUE(player->Wait()) << player->Log();
    EXPECT_EQ(player->ExitStatus(), 0);
    std::string log = text(calls);
    size_t extracted = log.find("QMRPLAYER_ExtractFrame");
    ASSERT_NE(extracted, std::string::npos) << log;
    // Searched from the extraction onwards; the check made while the request was held showed there
    // was no earlier one.
    EXPECT_NE(log.find("QMRPLAYER_Deinit", extracted), std::string::npos) << log;
    std::string order[] = {"KdReplay SIGTERM..\n", "IPC Player Destroy\n", "Playing was already stopped\n",
                           "            player terminated(0)        \n"};
    size_t at = 0;
    for (const std::string& line : order) {
        size_t found = player->Log().find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" in order in\n" << player->Log();
        at = found;
    }
}

TEST_F(ReplayOnBoard, PlayReportsEverySecondAPauseFreezesItAndAResumeGoesOn)
{
    Start();
    Playing();
    // Three reports give two intervals to measure.
    ASSERT_TRUE(kdtest::WaitUntil([this] { return Reports().size() >= 3; }));
    auto reports = Reports();
    for (size_t i = 1; i < reports.size(); i++) {
        double wall = Seconds(reports[i - 1].second, reports[i].second);
        int media = reports[i].first.playTime - reports[i - 1].first.playTime;
        EXPECT_NEAR(wall, 1.0, 0.25) << "report " << i;
        // The position is held against the measured time, not a flat 1000 ms: a report that comes
        // after 1.1 s should have moved on by about 1100.
        EXPECT_NEAR(media, wall * 1000, 200) << "report " << i << ": the position moves in real time";
        EXPECT_EQ(reports[i].first.playStatus, 1);
        EXPECT_EQ(reports[i].first.totalTime, 11000);
    }

    // Drops the reports of normal play, so those counted below come from the time around and after
    // the pause.
    screen->Clear();
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_PAUSE));
    KDREPLAY_INFO paused;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_PAUSED, &paused));
    EXPECT_EQ(paused.playStatus, 2);
    ASSERT_TRUE(kdtest::WaitUntil([this] { return Reports().size() >= 2; })) << "reports go on while paused";
    reports = Reports();
    for (const auto& r : reports) {
        EXPECT_EQ(r.first.playStatus, 2);
        EXPECT_EQ(r.first.playTime, reports.front().first.playTime) << "the position stands still";
    }

    screen->Clear();
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_RESUME));
    KDREPLAY_INFO resumed;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME, &resumed));
    EXPECT_EQ(resumed.playStatus, 1);
    // The position in the resume answer is the start of the measurement; the time spent paused
    // must not show up in it.
    int from = resumed.playTime;
    Clock::time_point t0 = Clock::now();
    KDREPLAY_INFO later = NextReport();
    // The first report is passed over and the second one measured, so the comparison covers more
    // than a single report period.
    later = NextReport();
    EXPECT_NEAR(later.playTime - from, Seconds(t0, Clock::now()) * 1000, 200) << "goes on from the pause";
}

// The landing point is always rounded down, never to the nearest: 6999 goes to 6000 although 7000
// is 1 ms away. A target that is itself a key frame stays, and 800 falls back to the start.
TEST_F(ReplayOnBoard, ASeekLandsOnTheKeyFrameAtOrBeforeItsTarget)
{
    Start();
    Playing();
    const struct {
        int target;
        int keyFrame;
    } cases[] = {{3500, 3000}, {6999, 6000}, {2000, 2000}, {800, 0}};
    for (const auto& c : cases) {
        screen->Clear();
        Clock::time_point sent = Clock::now();
        ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_SEEK, c.target));
        KDREPLAY_INFO report;
        ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE, &report));
        // Where it landed: the report's position less the time played since.
        double played = Seconds(sent, screen->Messages().back().when) * 1000;
        EXPECT_NEAR(report.playTime - played, c.keyFrame, 120) << "seek to " << c.target;
    }
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME), 0u) << "a seek while playing answers nothing";
}

TEST_F(ReplayOnBoard, FastForwardAtSpeedFiveFromTwoSecondsJumpsToAboutSeven)
{
    Start();
    Playing();
    // Brings the play to about two seconds, the starting point for the sum below.
    ReportFrom(1900);
    Clock::time_point sent = Clock::now();
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_FF, 5));
    KDREPLAY_INFO jump = NextReport();
    double after = Seconds(sent, Clock::now());
    // The jump does not come with the request but after a delay, here between 0.3 and 0.7 s.
    EXPECT_NEAR(after, 0.5, 0.2) << "one jump half a second after the request";
    // 2000 + 5000, within 300 ms: the half second of waiting is not added, as 7500 would fail.
    EXPECT_NEAR(jump.playTime, 7000, 300);
    // The speed is back at 1 with the jump's own report, so a request makes one jump and does not
    // keep the player in fast-forward.
    EXPECT_EQ(jump.playSpeed, 1);
    KDREPLAY_INFO next = NextReport();
    EXPECT_NEAR(next.playTime - jump.playTime, 1000, 250) << "then normal play";
    EXPECT_NE(player->Log().find("[PLAYER] FF(5).\n"), std::string::npos);
}

TEST_F(ReplayOnBoard, RewindBelowTheStartSeeksToTheStartAndPlaysOn)
{
    Start();
    Playing();
    ReportFrom(2900);
    // Rewind speeds are negative. About 3000 - 5000 lies below zero, so the target is held at the
    // start.
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_REW, -5));
    KDREPLAY_INFO back = NextReport();
    // Exact, without a tolerance: this report carries the start itself and not a position played
    // on from it.
    EXPECT_EQ(back.playTime, 0);
    EXPECT_EQ(back.playSpeed, 1);
    KDREPLAY_INFO next = NextReport();
    EXPECT_NEAR(next.playTime, 1000, 250) << "plays on from the start";
    EXPECT_NE(player->Log().find("ipc msg : PLAYER_TIMER_ID_REW. play time is zero.\n"), std::string::npos);
}

TEST_F(ReplayOnBoard, TheEndOfAPlayIsReportedOnceAndStopsIt)
{
    Start();
    Playing();
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_SEEK, 9500));
    KDREPLAY_INFO end;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE, &end)) << player->Log();
    EXPECT_EQ(end.playStatus, 0);
    // A second end for the same play makes no second report.
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_CB_EOS));
    // Longer than the one-second report period, leaving time for a second end report to show.
    Sleep(1500);
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE), 1u);
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE) > 0, true);
    // Reports sent before the stop are dropped here; in the 1200 ms that follow a running timer
    // would have sent at least one.
    screen->Clear();
    Sleep(1200);
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE), 0u) << "no reports once stopped";

    // The next play may end again: a jump past the end ends it.
    Playing();
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_SEEK, 9000));
    KDREPLAY_INFO near = NextReport();
    // From 9000 on, a jump of little more than 2000 ms already passes the total of 11000.
    ASSERT_GE(near.playTime, 9000);
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_FF, 4));
    // Also shows that the guard against a second end report is lifted by a new play.
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE, nullptr)) << player->Log();
    EXPECT_NE(player->Log().find("ipc msg : PLAYER_TIMER_ID_FF. play time is over total time.\n"), std::string::npos);
}

TEST_F(ReplayOnBoard, StopAnswersAndAnotherStopOnlySaysSo)
{
    Start();
    Playing();
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_STOP));
    KDREPLAY_INFO stopped;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP, &stopped));
    EXPECT_EQ(stopped.playStatus, 0);
    // The stop clears the times, so the screen cannot learn from this answer where the play was.
    EXPECT_EQ(stopped.playTime, 0);
    EXPECT_EQ(stopped.totalTime, 0);
    screen->Clear();
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_STOP));
    // Stopping twice is still answered, so a screen that waits for the reply is not left hanging;
    // only the log tells the two apart.
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP));
    ASSERT_TRUE(player->WaitForLine("Playing was already stopped"));
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_SEEK, 1000));
    // WaitForLine takes a regular expression, hence the escaped brackets and dots. The wording has
    // to match the player's line letter for letter.
    ASSERT_TRUE(player->WaitForLine(R"(\[ERROR\] Video Play status is already stop\. cant't SEEK\.)"));
}

TEST_F(ReplayOnBoard, CaptureWritesAJpegOfThePictureOnScreen)
{
    if (!playertest::HaveFfmpeg()) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
    std::filesystem::create_directories(board->Path("/mnt/mmc/MyFolder"));
    Start();
    Playing();
    // Moves the play well past its first frame, so a capture of the opening picture would not
    // match.
    Sleep(1700);
    KDREPLAY_CAPTURE capture;
    memset(&capture, 0, sizeof(capture));
    snprintf(capture.path, sizeof(capture.path), "/mnt/mmc/MyFolder/20240501-12h00m02s_C.jpg");
    KDREPLAY_INFO answer;
    // Capturing during a pause ties the picture to the position that WhilePaused returns. A failed
    // ASSERT in here leaves only the lambda, not the test.
    int time = WhilePaused([&] {
        ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_CAPTURE, &capture, sizeof(capture)));
        ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_SUCCESS, &answer)) << player->Log();
    });
    std::string jpegPath = board->Path(capture.path);
    std::vector<uint8_t> jpeg = playertest::FfmpegFrame(jpegPath, 0, 0, "", 640, 360);
    ASSERT_FALSE(jpeg.empty()) << "a 640x360 JPEG of stream 0";
    // Position to frame number at 15 frames a second, rounded to the nearest: 1733 ms gives (25995
    // + 500) / 1000 = 26.
    int frame = (time * 15 + 500) / 1000;
    std::string host = board->Path(kRecording);
    std::vector<uint8_t> same = playertest::FfmpegFrame(host, 0, frame, "", 640, 360);
    std::vector<uint8_t> other = playertest::FfmpegFrame(host, 0, frame + 2, "", 640, 360);
    ASSERT_FALSE(same.empty());
    // Rows are 640 pixels of 4 bytes, hence 2560.
    double d = playertest::MeanDifference(jpeg.data(), 2560, same.data(), 2560, 640, 360);
    EXPECT_LT(d, 4.0) << "against ffmpeg's decode of frame " << frame;
    // The frame two further on must differ clearly more; otherwise the small difference above
    // would say little about which frame was captured.
    EXPECT_GT(playertest::MeanDifference(jpeg.data(), 2560, other.data(), 2560, 640, 360), d + 1.0);
    std::string probe;
    // ffmpeg would decode other formats as well, so the codec is asked for separately.
    ASSERT_EQ(playertest::RunStdout({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                                     "default=nw=1:nk=1", jpegPath},
                                    &probe),
              0);
    EXPECT_EQ(probe, "mjpeg\n");

    // The folder is missing while the play goes on, so the failure comes from the path alone.
    snprintf(capture.path, sizeof(capture.path), "/mnt/mmc/NoSuchFolder/x.jpg");
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_CAPTURE, &capture, sizeof(capture)));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_FAIL));
}

TEST_F(ReplayOnBoard, AnImageIsShownAloneAndAPauseOfItIsRefusedYetAnswered)
{
    if (!playertest::HaveFfmpeg()) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
    MakePicture();
    Start();
    // Asks for layout 0, yet the start message reports 2 with one stream.
    ASSERT_TRUE(Play(Request(kPicture, 0, 1, 1)));
    KDREPLAY_INFO status;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, &status)) << player->Log();
    EXPECT_EQ(status.playFileType, 1);
    EXPECT_EQ(status.chNum, 1);
    EXPECT_EQ(status.pipType, 2);
    EXPECT_EQ(status.totalTime, 0);
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_PAUSE));
    KDREPLAY_INFO paused;
    // The message alone does not tell the state: the answer is "paused" while playStatus stays 1.
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_PAUSED, &paused));
    EXPECT_EQ(paused.playStatus, 1) << "still showing";
    ASSERT_TRUE(player->WaitForLine(R"(\[ERROR\] play file is not video\. cant't Pause\.)"));
    Sleep(1300);
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE), 0u) << "an image has no position reports";
}

TEST_F(ReplayOnBoard, RequestValuesOutOfRangeAreCorrectedAndSpeedZeroPlaysTheLastSecond)
{
    Start();
    // Layout 99 and speed 9, with the three fields below, are out of range. Each comes back as its
    // start-up default instead of failing the request.
    KDREPLAY_INFO request = Request(kRecording, 99, 9);
    request.pipPos = 7;
    request.zoom.step = 5;
    request.zoom.pip = 10;
    ASSERT_TRUE(Play(request));
    KDREPLAY_INFO status;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, &status));
    EXPECT_EQ(status.playSpeed, 1);
    EXPECT_EQ(status.pipType, 2);
    EXPECT_EQ(status.pipPos, 1);
    EXPECT_EQ(status.zoom.step, 0);
    EXPECT_EQ(status.zoom.pip, 2);

    screen->Clear();
    ASSERT_TRUE(Play(Request(kRecording)));
    // The screen gets a start message, but the running play goes on untouched; the log line shows
    // the new request was turned down. A stop has to come first.
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START)) << "a play while playing counts as started";
    ASSERT_TRUE(player->WaitForLine(R"(\[ERROR\] already playing status \(type:0, stat:1\)\. Stop first!)"));

    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_STOP));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP));
    screen->Clear();
    ASSERT_TRUE(Play(Request(kRecording, 2, 0)));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, &status));
    // 11000 - 1000: at speed 0 the play begins one second before the end and then runs into it.
    EXPECT_EQ(status.playTime, 10000) << "starts a second before the end";
    ASSERT_TRUE(player->WaitForLine(R"(Rewind play\. speed:0, time:10000/11000)"));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE, nullptr));
}

TEST_F(ReplayOnBoard, ALayoutChangeWhileStoppedIsOnlyStoredAndWhilePlayingIsShown)
{
    Start();
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_PIP_TYPE, 1));
    // The absence checked next needs time in which a display call could have appeared.
    Sleep(300);
    std::string log = board->ReadFile("/mediasim/calls.log");
    EXPECT_EQ(log.find("QMRPLAYER_SetDisplayDev"), std::string::npos) << "nothing shown while stopped";
    // Starts with layout 0, in which stream 0 is full screen, so the inset seen below can only
    // come from the second change.
    Playing(0);
    ASSERT_TRUE(SendInt(IPC_MSG_ID_KDREPLAY_PIP_TYPE, 1));
    ASSERT_TRUE(player->WaitForLine("pipType chnum:2, pip:1"));
    const std::string inset = "QMRPLAYER_SetDisplayDev handle=1 index=0 flag=1 x=400 y=0 width=400 height=240 layer=2";
    // Polled, because the framework's log may be written after the player's own line.
    EXPECT_TRUE(kdtest::WaitUntil([&] {
        log = board->ReadFile("/mediasim/calls.log");
        return log.find(inset) != std::string::npos;
    })) << "stream 0 becomes the inset:\n" << log;
}

TEST_F(ReplayOnBoard, RecordsOfTheWrongSizeAndUnknownIdsAreRefusedWithALine)
{
    Start();
    KDREPLAY_INFO request = Request(kRecording);
    // The content is valid and only the size is wrong, so the size check is what refuses it.
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_PLAY, &request, 100));
    ASSERT_TRUE(player->WaitForLine("IPC_MSG_ID_KDREPLAY_PLAY refused: size 100, its record is 380 bytes"));
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_FF));
    ASSERT_TRUE(player->WaitForLine("IPC_MSG_ID_KDREPLAY_FF refused: size 0, its record is 4 bytes"));
    // An id outside the known messages gets a line of its own instead of a size refusal.
    ASSERT_TRUE(Send(3999));
    ASSERT_TRUE(player->WaitForLine("player ipc msg : Unknown msg : 3999"));
    Sleep(200);
    EXPECT_TRUE(screen->Messages().empty()) << "refused records are not answered";
    Playing();
}

// Every form of every record the player takes, through its IPC thread while
// it plays: each is handled (its line, with the value it carries), and one
// size of no form is refused. The cases name the same forms as the size
// table, no more and no fewer.
TEST_F(ReplayOnBoard, EveryFormOfEveryRecordIsHandledAndOneOtherSizeRefused)
{
    KDREPLAY_INFO play = Request(kRecording);
    KDREPLAY_ZOOM zoom = {0, 2, 0, 0, 640, 360, 640, 360, 800, 480};
    unsigned char thumb[184] = {};
    KDREPLAY_CAPTURE capture;
    memset(&capture, 0, sizeof(capture));
    snprintf(capture.path, sizeof(capture.path), "/mnt/mmc/Jpg/form.jpg");
    int32_t nine = 9, one = 1, minusOne = -1, second = 1000, layout = 2;
    // The order counts: the play request stands first, so the cases after it run against a playing
    // recording.
    const struct {
        int id;
        const void* payload;
        int size;
        const char* handled;   // the line that shows it was handled
        int other;             // a size of no form
    } cases[] = {
        {3005, &play, sizeof(play), "ipc msg : IPC_MSG_ID_KDREPLAY_PLAY$", 379},
        {3004, &nine, 4, "ipc msg : Not used TIMER event : 9$", 0},
        {3009, &one, 4, "ipc msg : IPC_MSG_ID_KDREPLAY_FF\\(1\\)$", 8},
        {3012, &minusOne, 4, "ipc msg : IPC_MSG_ID_KDREPLAY_REW\\(-1\\)$", 0},
        {3015, &second, 4, "ipc msg : IPC_MSG_ID_KDREPLAY_SEEK\\(1000\\)$", 2},
        {3016, &zoom, sizeof(zoom), "ipc msg : IPC_MSG_ID_KDREPLAY_ZOOM$", 36},
        {3017, &zoom, sizeof(zoom), "ipc msg : IPC_MSG_ID_KDREPLAY_ZOOM_EXIT$", 44},
        {3018, &layout, 4, "ipc msg : IPC_MSG_ID_KDREPLAY_PIP_TYPE\\(2\\)$", 0},
        {3020, thumb, sizeof(thumb), "ipc msg : IPC_MSG_ID_KDREPLAY_THUMB$", 380},
        {3024, &capture, sizeof(capture), "ipc msg : IPC_MSG_ID_KDREPLAY_CAPTURE$", 255},
        {3029, &layout, 4, "ipc msg : IPC_MSG_ID_KDREPLAY_CB_VTRACK\\(2\\)$", 5},
    };
    std::set<std::pair<int, int>> caseForms;
    for (const auto& c : cases) caseForms.insert({c.id, c.size});
    // Compared as sets of id and size, so a form added to the size table without a case here
    // fails, and so does a case whose form is gone.
    EXPECT_EQ(caseForms, kdtest::RecordForms(IPC_MSG_TYPE_KDREPLAY));

    Start();
    std::vector<char> zeros(IPC_MESSAGE_DATA_MAX, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(IpcMsgName(c.id)) + " size " + std::to_string(c.size));
        ASSERT_TRUE(Send(c.id, c.payload, c.size));
        EXPECT_TRUE(player->WaitForLine(c.handled)) << player->Log();
        // The zeros are a buffer large enough for each of the wrong sizes, so the bytes sent are
        // always defined.
        ASSERT_TRUE(Send(c.id, zeros.data(), c.other));
        EXPECT_TRUE(player->WaitForLine(std::string(IpcMsgName(c.id)) + " refused: size " + std::to_string(c.other)))
            << player->Log();
    }
    std::string log = player->Log();
    size_t refusals = 0;
    // Counts the refusals over the whole log; at + 1 moves the search past the hit before.
    for (size_t at = log.find(" refused: size "); at != std::string::npos; at = log.find(" refused: size ", at + 1))
        refusals++;
    // One refusal for each case, 11 in all. A twelfth would mean that a record of the right size
    // was turned down too.
    EXPECT_EQ(refusals, sizeof(cases) / sizeof(cases[0])) << "a form was refused:\n" << log;
}

TEST_F(ReplayOnBoard, PathsThatDoNotFitTheirFieldOrHoldACommaAreRefused)
{
    Start();
    KDREPLAY_INFO request = Request(kRecording);
    // Fills the whole slot, leaving no closing zero, which a path must have within its 64 bytes.
    memset(request.filePath[0], 'a', KDREPLAY_PATH_MAX);
    ASSERT_TRUE(Play(request));
    KDREPLAY_INFO status;
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR, &status));
    EXPECT_EQ(status.errorStatus, 1);
    ASSERT_TRUE(player->WaitForLine("file path does not end within 64 bytes: refused"));

    screen->Clear();
    // At 43 bytes this fits its slot, so only the comma can be the reason. In a file list the
    // comma separates paths.
    ASSERT_TRUE(Play(Request("/mnt/mmc/Normal/a.avi,/mnt/mmc/Normal/b.avi")));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR, &status));
    EXPECT_EQ(status.errorStatus, 1);
    ASSERT_TRUE(player->WaitForLine("holds \",\": refused"));

    // A play is running, so the capture cannot fail for want of a picture.
    Playing();
    KDREPLAY_CAPTURE capture;
    // No closing zero here either; the answer is a capture failure, not a play error.
    memset(capture.path, 'b', sizeof(capture.path));
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_CAPTURE, &capture, sizeof(capture)));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_FAIL));
}

}  // namespace
}  // namespace replaytest
