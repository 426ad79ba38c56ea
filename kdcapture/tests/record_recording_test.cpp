// kdcapture recording on fresh simulated boards with a fake controller:
// drive, event, motion, time-lapse and parking-impact recordings, repair
// after a power cut, direct mode, card faults and the end by SIGTERM. Every
// recording is judged by the repair tool in test mode and by ffprobe.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "klv_util.h"
#include "record_scenario.h"

namespace fs = std::filesystem;

namespace {

using recordtest::Name;
using recordtest::Param;
using recordtest::Record;
using recordtest::RecordOptions;

// Runs kdcapture as a separate process while the test plays the controller: it sends numbered
// commands, waits for the numbered replies and drives the simulated camera and card through
// simulator commands. Most tests go through StartRecording, wait for some seconds of front video,
// cause an event or a fault, and then compare the files on the board with the names in the
// reports. The controller keeps its messages until Clear, so a wait after a second start needs a
// Clear first.
class KdcaptureRecording : public recordtest::RecorderOnBoard {
protected:
    void SetUp() override
    {
        RecorderOnBoard::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be checked
        // here before going on.
        if (IsSkipped()) return;
        RequireTools();
    }
    // Every recording of the folder: good for the repair tool, and read by
    // ffprobe with `videos` H.264 streams and `audio` PCM streams.
    void ExpectRecordings(const std::vector<std::string>& files, int videos, int audio)
    {
        // An empty list passes without a check, so a test that needs files has to look at their
        // number itself.
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            EXPECT_TRUE(Good(file));
            int video = 0, pcm = 0;
            Probe(file, &video, &pcm);
            EXPECT_EQ(video, videos);
            EXPECT_EQ(pcm, audio);
        }
    }
    // Each report of `id` is followed by a state update before the next report.
    void ExpectUpdateAfterEach(int id)
    {
        std::vector<int> ids;
        for (const auto& r : controller->Messages()) ids.push_back(r.message.id);
        for (size_t i = 0; i < ids.size(); i++) {
            if (ids[i] != id) continue;
            bool updated = false;
            // The search ends at the next report of the same id, so one update cannot serve two
            // reports: in 1122, 1122, 1125 the first one fails. A report at the very end without
            // an update fails too.
            for (size_t j = i + 1; j < ids.size() && ids[j] != id; j++) updated = updated || ids[j] == 1125;
            EXPECT_TRUE(updated) << "report " << i << " of " << id << " has no 1125 after it";
        }
    }
    // Starts recording with `record` and waits for the reply.
    std::unique_ptr<kdtest::Program> StartRecording(int command, const KDCAPTURE_INFO& record, int reply,
                                                    std::vector<std::string> env = {})
    {
        auto program = Start({}, env);
        // The command is sent only when the log shows the command thread running. The checks are
        // EXPECT because gtest's ASSERT cannot be used in a function that returns a value; after a
        // failure the caller still gets the program and its log.
        EXPECT_TRUE(program->WaitForLine("run IPC Record Thread")) << program->Log();
        EXPECT_TRUE(SendRecord(command, record));
        EXPECT_TRUE(controller->WaitFor(reply, 15000)) << program->Log();
        return program;
    }
};

TEST_F(KdcaptureRecording, DriveRecordingRollsOverIntoNamedGoodFiles)
{
    auto program = StartRecording(4004, Record(), 1092);
    IPC_MESSAGE count;
    // The first start after launch sends a real number here; the restart test below shows the
    // fixed 8888 that a later start sends instead.
    ASSERT_TRUE(controller->WaitFor(1119, kdtest::kPatienceMs, &count));
    EXPECT_EQ(count.size, 4);
    EXPECT_GT(Param(count), 0);
    // Two roll-overs and well into the third file: five seconds a file.
    ASSERT_TRUE(WaitForFrontVideo(12)) << program->Log();
    ASSERT_TRUE(Send(4002));
    ASSERT_TRUE(controller->WaitFor(1091, 10000)) << program->Log();

    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    // Twelve seconds at five a file make two full files and a third that the stop closes. A fourth
    // is allowed for the time that passes before the stop takes effect.
    EXPECT_GE(files.size(), 3u) << program->Log();
    EXPECT_LE(files.size(), 4u);
    EXPECT_TRUE(Unfinished("/mnt/mmc/Normal").empty());
    std::vector<std::string> reported = Reports(1122);
    // Reports come in the order of closing, so they are sorted before the comparison. Equality
    // means that no file went unreported and none was reported twice, including the one closed by
    // the stop.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, files);
    ExpectUpdateAfterEach(1122);
    ExpectRecordings(files, 2, 1);
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, ImpactWhileDrivingGivesAnEventFileNamedInTheReport)
{
    auto program = StartRecording(4004, Record(), 1092);
    // Three seconds are more than the two that a drive start keeps from before an event, so the
    // impact finds its full lead time.
    ASSERT_TRUE(WaitForFrontVideo(3)) << program->Log();
    ASSERT_TRUE(Send(4026));
    ASSERT_TRUE(controller->WaitFor(1101)) << program->Log();
    IPC_MESSAGE done;
    // 1101 only says that the event has begun. The file is complete, and its name known, when 1102
    // arrives.
    ASSERT_TRUE(controller->WaitFor(1102, 15000, &done)) << program->Log();
    std::vector<std::string> files = Recordings("/mnt/mmc/Event", "E");
    ASSERT_EQ(files.size(), 1u) << program->Log();
    EXPECT_EQ(Name(done), files[0]);
    ExpectRecordings(files, 2, 1);
    ASSERT_TRUE(Send(4002));
    ASSERT_TRUE(controller->WaitFor(1091, 10000));
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, MotionParkingAsksOncePerSecondAndRecordsTheMotionEvent)
{
    RecordOptions options;
    // Mode 1 is parking, which goes with command 4005 and reply 1093.
    options.mode = 1;
    auto program = StartRecording(4005, Record(options), 1093);
    ASSERT_TRUE(WaitForFrontVideo(3)) << program->Log();
    // A burst of motion within a fraction of a second, then one per second.
    auto burst = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; i++) SendMediaSimCommand("motion 0 50");
    ASSERT_TRUE(controller->WaitFor(1106)) << program->Log();
    Sleep(1500);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - burst).count();
    // The limit follows the calendar second, so a burst across a boundary may ask twice. With 1.6
    // seconds gone the bound is 1 + 1 = 2.
    EXPECT_LE(controller->Count(1106), static_cast<size_t>(seconds) + 1);
    EXPECT_LE(controller->Count(1106), 2u);
    // Below the threshold nothing is asked.
    controller->Clear();
    SendMediaSimCommand("motion 0 5");
    Sleep(1500);
    EXPECT_EQ(controller->Count(1106), 0u);

    // Motion by itself only makes the recorder ask with 1106. The event is recorded when the
    // controller answers with 4028; 1107 marks its beginning and 1108 its finished file.
    ASSERT_TRUE(Send(4028));
    ASSERT_TRUE(controller->WaitFor(1107)) << program->Log();
    IPC_MESSAGE done;
    ASSERT_TRUE(controller->WaitFor(1108, 15000, &done)) << program->Log();
    std::vector<std::string> files = Recordings("/mnt/mmc/Motion", "M");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Name(done), files[0]);
    ExpectRecordings(files, 2, 1);
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, TimelapseParkingWritesItsFiles)
{
    RecordOptions options;
    options.mode = 1;
    options.timelapsePark = 1;
    // Short files keep the test quick: two finished ones are awaited within 20 seconds.
    options.parkTimelapseSeconds = 3;
    auto program = StartRecording(4005, Record(options), 1093);
    ASSERT_TRUE(controller->WaitForCount(1111, 2, 20000)) << program->Log();
    ASSERT_TRUE(Send(4002));
    ASSERT_TRUE(controller->WaitFor(1091, 10000));
    std::vector<std::string> files = Recordings("/mnt/mmc/Motion", "M");
    EXPECT_GE(files.size(), 2u);
    std::vector<std::string> reported = Reports(1111);
    // Checked in one direction only: a reported name must exist on the card, while a file without
    // a report would not fail here.
    for (const std::string& name : reported) EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    // Time-lapse files hold pictures only.
    ExpectRecordings(files, 2, 0);
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, ClassifiedParkingImpactIsRenamedAndStamped)
{
    RecordOptions options;
    options.mode = 1;
    auto program = StartRecording(4005, Record(options), 1093);
    ASSERT_TRUE(WaitForFrontVideo(3)) << program->Log();
    // The log line below shows the first byte as the kind and the second as the strength.
    const unsigned char classification[4] = {2, 3, 80, 120};
    ASSERT_TRUE(Send(4033, classification, sizeof(classification)));
    // Waits until the classification has been taken in before the impact is sent; otherwise the
    // event might begin without it. The brackets are escaped because the text is a pattern.
    ASSERT_TRUE(program->WaitForLine("RECORD_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI\\(kind:2, strength:3\\)"));
    ASSERT_TRUE(Send(4026));
    ASSERT_TRUE(controller->WaitFor(1101)) << program->Log();
    IPC_MESSAGE classified;
    ASSERT_TRUE(controller->WaitFor(1103, 15000, &classified)) << program->Log();
    std::vector<std::string> files = Recordings("/mnt/mmc/Parking", "I");
    ASSERT_EQ(files.size(), 1u) << program->Log();
    EXPECT_EQ(Name(classified), files[0]);
    // The ordinary event report already has to carry the new name with the letter I, not the P
    // name the file would have had.
    EXPECT_EQ(Reports(1102), files);
    EXPECT_TRUE(Recordings("/mnt/mmc/Parking", "P").empty());
    // The stamp holds the strength in the upper four bits and the kind in the lower four: 3 * 16 +
    // 2 = 0x32.
    EXPECT_EQ(KLVUtil_MetaDataRead(files[0].c_str(), 1), 0x32);
    ExpectRecordings(files, 2, 1);

    // The next impact has no classification: it keeps its letter.
    controller->Clear();
    ASSERT_TRUE(Send(4026));
    ASSERT_TRUE(controller->WaitFor(1102, 15000)) << program->Log();
    EXPECT_EQ(Recordings("/mnt/mmc/Parking", "P").size(), 1u);
    EXPECT_EQ(controller->Count(1103), 0u);
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, PowerCutRecordingIsRepairedAtTheNextStart)
{
    {
        auto program = StartRecording(4004, Record(), 1092);
        ASSERT_TRUE(WaitForFrontVideo(3)) << program->Log();
        ASSERT_TRUE(SendMediaSimCommand("power-cut"));
        // The kill comes only after the journal shows that the cut has happened, so the file is
        // left as the cut left it.
        ASSERT_TRUE(board.WaitForJournal("media: power cut", 10000)) << program->Log();
        // SIGKILL cannot be handled, so the recorder gets no chance to close the file on its way
        // out.
        kill(program->Pid(), SIGKILL);
        ASSERT_TRUE(program->Wait());
    }
    std::vector<std::string> left = Unfinished("/mnt/mmc/Normal");
    ASSERT_EQ(left.size(), 1u);
    std::string unfinished = "/mnt/mmc/Normal/" + left[0];
    // Shows that the cut really left a damaged file; with a complete one the repair below would
    // prove nothing.
    EXPECT_NE(mediatest::RunTool({mediatest::AvimendPath(), board.Path(unfinished), "1"}), 0)
        << "the cut file was complete";

    // The 1092 of the first run would otherwise be taken for the reply to the second start.
    controller->Clear();
    auto program = StartRecording(4004, Record(), 1092);
    // Swaps the three letters of the extension for "avi" and keeps the rest, so the repaired file
    // has the name of the unfinished one.
    std::string repaired = unfinished.substr(0, unfinished.size() - 3) + "avi";
    IPC_MESSAGE recovery;
    ASSERT_TRUE(controller->WaitFor(1089, kdtest::kPatienceMs, &recovery)) << program->Log();
    EXPECT_EQ(Name(recovery), repaired);
    EXPECT_TRUE(fs::exists(board.Path(repaired))) << program->Log();
    EXPECT_FALSE(fs::exists(board.Path(unfinished)));
    int video = 0, audio = 0;
    EXPECT_TRUE(Good(repaired));
    Probe(repaired, &video, &audio);
    EXPECT_EQ(video, 2);
    // Recording goes on.
    ASSERT_TRUE(controller->WaitFor(1122, 15000)) << program->Log();
    ASSERT_TRUE(Send(4002));
    ASSERT_TRUE(controller->WaitFor(1091, 10000));
    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    // At least three: the repaired file, the one closed by the roll-over that 1122 reported, and
    // the one closed by the stop. The check after it therefore looks at the repaired file's sound
    // as well.
    EXPECT_GE(files.size(), 3u);
    ExpectRecordings(files, 2, 1);
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, RepairScanNeverHandsACardNameToAShell)
{
    // The name has a semicolon and a space in it, which a shell would read as the end of one
    // command and the start of another.
    const std::string name = "/mnt/mmc/Normal/20240102-03h04m05s_N;touch X.tmp";
    fs::create_directories(board.Path("/mnt/mmc/Normal"));
    ASSERT_TRUE(board.WriteFile(name, "not a recording"));
    // Mode 2 is the preallocated list with the repair flag set, as the storage table in the
    // pipeline test shows.
    auto program = StartRecording(4004, Record(), 1092, {"KLV_VFLIST_MODE=2"});
    // The journal has to show the name in one piece, semicolon and space included, as the last
    // argument of the repair tool.
    EXPECT_TRUE(board.WaitForJournal(
        "run: /mnt/blackbox/bin/avimend -j 0 /mnt/mmc/Normal/20240102-03h04m05s_N;touch X\\.tmp"))
        << board.Journal();
    ASSERT_TRUE(WaitForFrontVideo(3)) << program->Log();
    ASSERT_TRUE(Send(4002));
    ASSERT_TRUE(controller->WaitFor(1091, 10000));
    EXPECT_EQ(program->Stop(5000), 0);
    // Nothing of the name ran; the file, no recording, is gone.
    for (const auto& entry : fs::recursive_directory_iterator(board.Root()))
        EXPECT_NE(entry.path().filename(), "X") << entry.path();
    EXPECT_FALSE(fs::exists(board.Path(name)));
    // The preallocated-list back end records too.
    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    EXPECT_FALSE(files.empty());
    ExpectRecordings(files, 2, 1);
}

TEST_F(KdcaptureRecording, DirectModeRecordsWithoutAController)
{
    CardSize();
    // StartRecording does not fit here, as there is no command to send and no reply to wait for.
    // The options start the recording, a log line shows that it is running, and Stop ends it.
    kdtest::Program program(board, "kdcapture", {"-r0", "-c1"}, {"BB_DEBUG_RECORD=2"});
    ASSERT_TRUE(program.Start()) << program.Error();
    ASSERT_TRUE(program.WaitForLine("Start End", 15000)) << program.Log();
    ASSERT_TRUE(WaitForFrontVideo(4)) << program.Log();
    EXPECT_EQ(program.Stop(10000), 0) << program.Log();
    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    EXPECT_FALSE(files.empty()) << program.Log();
    EXPECT_TRUE(Unfinished("/mnt/mmc/Normal").empty());
    ExpectRecordings(files, 2, 1);
}

TEST_F(KdcaptureRecording, CardThatNeedsAFormatLeavesTheRecorderStopped)
{
    // The card is marked before the program starts, so the first recording start already meets it.
    ASSERT_TRUE(SendMediaSimCommand("need-format /mnt/mmc on"));
    auto program = Start();
    ASSERT_TRUE(program->WaitForLine("run IPC Record Thread"));
    // Sent directly and not through StartRecording, which would count the missing 1092 as a
    // failure.
    ASSERT_TRUE(SendRecord(4004, Record()));
    IPC_MESSAGE format;
    ASSERT_TRUE(controller->WaitFor(1115, 10000, &format)) << program->Log();
    EXPECT_EQ(format.size, 772);
    EXPECT_FALSE(controller->WaitFor(1092, 2000));
    // The state message has to be a new one, sent after the refused start; an older one would show
    // status 0 anyway.
    controller->Clear();
    IPC_MESSAGE alive;
    ASSERT_TRUE(controller->WaitFor(1118, kdtest::kPatienceMs, &alive));
    EXPECT_EQ(reinterpret_cast<const KDCAPTURE_INFO*>(alive.data)->recordStatus, 0);
    EXPECT_TRUE(Recordings("/mnt/mmc/Normal", "N").empty());
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, SigtermWhileRecordingClosesEveryFile)
{
    auto program = StartRecording(4004, Record(), 1092);
    ASSERT_TRUE(WaitForFrontVideo(3)) << program->Log();
    ASSERT_TRUE(Send(4027));
    ASSERT_TRUE(controller->WaitFor(1104));
    // A second of the manual event's own video.
    ASSERT_TRUE(WaitForFrontVideo(FrontOverlayLines())) << program->Log();
    // Stop comes without a 4002 before it, while the normal file and the manual event's file are
    // both open. Both have to be closed on the way out, with exit code 0.
    EXPECT_EQ(program->Stop(10000), 0) << program->Log();
    EXPECT_TRUE(Unfinished("/mnt/mmc/Normal").empty());
    EXPECT_TRUE(Unfinished("/mnt/mmc/Camcorder").empty());
    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    std::vector<std::string> manual = Recordings("/mnt/mmc/Camcorder", "C");
    EXPECT_FALSE(files.empty());
    EXPECT_EQ(manual.size(), 1u);
    // Joined so that the manual file passes the same checks as the normal ones.
    files.insert(files.end(), manual.begin(), manual.end());
    ExpectRecordings(files, 2, 1);
}

TEST_F(KdcaptureRecording, FullCardIsReportedWithTheErrorAndLeavesNoBrokenFile)
{
    // Without reserve files the recordings grow on the card, which can fill.
    KDCAPTURE_INFO record = Record();
    record.fixedEnable = 0;
    auto program = StartRecording(4004, record, 1092);
    ASSERT_TRUE(WaitForFrontVideo(2)) << program->Log();
    // The card fills while a file is open and growing, so the error strikes in the middle of a
    // recording and not at its start.
    ASSERT_TRUE(SendMediaSimCommand("card-full /mnt/mmc on"));
    IPC_MESSAGE error;
    ASSERT_TRUE(controller->WaitFor(1113, 10000, &error)) << program->Log();
    // ENOSPC is 28 on Linux, the error that the pipeline test sees reported the first time and not
    // only from the fifth on.
    EXPECT_EQ(Param(error), ENOSPC);
    ASSERT_TRUE(Send(4002));
    ASSERT_TRUE(controller->WaitFor(1091, 10000));
    EXPECT_EQ(program->Stop(5000), 0);
    // The file that was open when the card filled must not stay behind as unfinished; what does
    // remain as a recording has to pass the full check.
    EXPECT_TRUE(Unfinished("/mnt/mmc/Normal").empty());
    ExpectRecordings(Recordings("/mnt/mmc/Normal", "N"), 2, 1);
}

TEST_F(KdcaptureRecording, StartWhileRecordingStopsTheRunningRecordingSilently)
{
    auto program = StartRecording(4004, Record(), 1092);
    ASSERT_TRUE(WaitForFrontVideo(2)) << program->Log();
    RecordOptions park;
    park.mode = 1;
    ASSERT_TRUE(SendRecord(4005, Record(park)));
    ASSERT_TRUE(controller->WaitFor(1093, 15000)) << program->Log();
    // 1091 would tell the controller that recording has ended, but here the stop is only a step on
    // the way to the next start.
    EXPECT_EQ(controller->Count(1091), 0u);
    // The drive file was closed and reported before parking started.
    EXPECT_EQ(Reports(1122).size(), 1u);
    std::vector<std::string> calls;
    for (const std::string& line : MediaSimReadLog()) {
        if (line.rfind("QMRBB_Start ", 0) == 0) calls.push_back("start");
        if (line.rfind("QMRBB_Stop ", 0) == 0) calls.push_back("stop");
    }
    ASSERT_GE(calls.size(), 3u);
    // These three calls have to follow each other directly among the starts and stops. The loop
    // below adds that no two starts stand side by side elsewhere in the log.
    std::vector<std::string> expected = {"start", "stop", "start"};
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), expected.begin(), expected.end()) != calls.end());
    for (size_t i = 1; i < calls.size(); i++)
        EXPECT_FALSE(calls[i] == "start" && calls[i - 1] == "start") << "started twice";
    EXPECT_EQ(program->Stop(5000), 0);
    ExpectRecordings(Recordings("/mnt/mmc/Normal", "N"), 2, 1);
}

TEST_F(KdcaptureRecording, RestartAfterAnErrorIsReportedSoAndLaterStartsReuseTheSetUp)
{
    RecordOptions options;
    // With this value in the record the start is answered with 1120 in place of 1092.
    options.returnMute = 16;
    auto program = StartRecording(4004, Record(options), 1120);
    EXPECT_EQ(controller->Count(1092), 0u);
    IPC_MESSAGE count;
    ASSERT_TRUE(controller->WaitFor(1119, kdtest::kPatienceMs, &count));
    EXPECT_NE(Param(count), 8888);
    ASSERT_TRUE(Send(4002));
    ASSERT_TRUE(controller->WaitFor(1091, 10000));
    IPC_MESSAGE stopped;
    // The message has already arrived and is fetched again for its contents: the stop report
    // carries the record, with returnMute back at 0.
    ASSERT_TRUE(controller->WaitFor(1091, 10000, &stopped));
    EXPECT_EQ(reinterpret_cast<const KDCAPTURE_INFO*>(stopped.data)->returnMute, 0);

    // Drops the first 1119 as well, so the number read below belongs to the second start.
    controller->Clear();
    ASSERT_TRUE(SendRecord(4004, Record()));
    ASSERT_TRUE(controller->WaitFor(1092, 10000)) << program->Log();
    ASSERT_TRUE(controller->WaitFor(1119, kdtest::kPatienceMs, &count));
    // 8888 marks a start that reuses the set-up of the one before, in the same process and after a
    // stop.
    EXPECT_EQ(Param(count), 8888);
    EXPECT_EQ(program->Stop(5000), 0);
}

TEST_F(KdcaptureRecording, StillPictureDoesNotEndTheManualEvent)
{
    RecordOptions options;
    options.stillImages = 1;
    auto program = StartRecording(4004, Record(options), 1092);
    ASSERT_TRUE(WaitForFrontVideo(3)) << program->Log();
    ASSERT_TRUE(Send(4027));
    ASSERT_TRUE(controller->WaitFor(1104)) << program->Log();
    // The picture is requested while the manual event is still running. Its own messages, 1109 and
    // 1110, come first, and the event must still finish with 1105 and a complete file.
    ASSERT_TRUE(Send(4029));
    ASSERT_TRUE(controller->WaitFor(1109)) << program->Log();
    IPC_MESSAGE snapshot;
    ASSERT_TRUE(controller->WaitFor(1110, 10000, &snapshot)) << program->Log();
    EXPECT_NE(Name(snapshot).find("/mnt/mmc/Ejpg/"), std::string::npos) << Name(snapshot);
    IPC_MESSAGE manual;
    ASSERT_TRUE(controller->WaitFor(1105, 15000, &manual)) << program->Log();
    std::vector<std::string> files = Recordings("/mnt/mmc/Camcorder", "C");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Name(manual), files[0]);
    EXPECT_EQ(program->Stop(5000), 0);
    ExpectRecordings(files, 2, 1);
}

}  // namespace
