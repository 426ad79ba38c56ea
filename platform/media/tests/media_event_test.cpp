// Events beside the base file, the status machine's bases, and the analysis
// results that reach the recorder only for the sections switched on.
#include "media_test_support.h"
#include "riff_avi.h"

#include <fstream>
#include <regex>

namespace mediatest {
namespace {

// Runs a recorder client against the simulated board and checks which files a status change opens
// and closes, and which analysis results come back as callbacks. A test sets its durations in
// ClientOptions, starts the client, moves it with QMRBB_SetStatus, waits for reports and then
// calls Stop, which closes what is still recording, so whole-run report counts are read after it.
// The fixture's helpers judge the outcome from three sources: the client's reports, the
// framework's log and the recorded files themselves. Where a test expects something not to happen,
// it first waits for a log line or sleeps, so that the absence means something.
class EventTest : public BoardTest {
protected:
    // Once the framework has taken this many results of the command's kind,
    // delivered or dropped.
    static bool Taken(const std::string& command, size_t count)
    {
        // The kind is the command's first word plus a space, so "lane 2" gives "lane ". A bare
        // "motion" also works: find returns npos and substr then takes the whole string.
        std::string kind = command.substr(0, command.find(' ')) + " ";
        return kdtest::WaitUntil([&] {
            size_t n = 0;
            // The log is read anew on every poll and the count is cumulative, so a caller's count
            // must include the results of commands it sent earlier in the test.
            for (const std::string& line : LogLines(kind))
                n += line.find(" delivered") != std::string::npos || line.find(" dropped") != std::string::npos;
            return n >= count;
        });
    }
    std::vector<Report> ReportsOf(int type)
    {
        std::vector<Report> out;
        // Still pictures are reported through the same list, so they are left out to keep the
        // counts to recordings.
        for (const Report& r : client_->Reports())
            if (r.type == type && !r.jpeg) out.push_back(r);
        return out;
    }
    // Seconds of front video in a recording, from ffprobe.
    double VideoSeconds(const std::string& boardPath, int fps)
    {
        std::vector<ProbeStream> streams = Probe(Host(boardPath));
        // Frames are divided by the nominal rate, so 90 frames at 15 fps give 6.0. A file without
        // streams gives -1, which fails the callers' range checks instead of passing as a short
        // recording.
        return streams.empty() ? -1 : static_cast<double>(streams[0].frames) / fps;
    }
    // Every video stream opens with a key frame.
    void ExpectOpensWithKeyFrames(const std::string& boardPath)
    {
        std::vector<IndexedChunk> index = ReadIndex(Host(boardPath));
        // An ASSERT in a helper leaves only the helper; the calling test is marked failed but goes
        // on.
        ASSERT_FALSE(index.empty()) << boardPath;
        std::set<std::string> seen;
        // insert().second is true only the first time a fourcc turns up, so just the opening chunk
        // of each video stream is checked. Both the index flag and the chunk's own bytes are
        // compared, since a flag alone would not show that the data really starts there.
        for (const IndexedChunk& c : index)
            if (c.fourcc.compare(2, 2, "dc") == 0 && seen.insert(c.fourcc).second) {
                EXPECT_TRUE(c.flags & RIFF_INDEX_KEYFRAME) << boardPath << " " << c.fourcc;
                EXPECT_EQ(ChunkHead(Host(boardPath), c.offset, 5), (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
            }
        EXPECT_EQ(seen.size(), 2u) << boardPath;
    }
    // The front video's length in a closed recording, as the framework logged it.
    static int LengthMs(const std::string& name)
    {
        std::smatch m;
        // The space after the name keeps a longer name with the same beginning from matching. With
        // no matching line the result is -1, which fails the caller's lower bound.
        for (const std::string& line : LogLines("file close name=" + name + " "))
            if (std::regex_search(line, m, std::regex(" length_ms=([0-9]+) "))) return std::stoi(m[1].str());
        return -1;
    }
    static uint64_t RiffEnd(const std::string& hostPath)
    {
        std::ifstream in(hostPath, std::ios::binary);
        uint8_t head[8];
        in.read(reinterpret_cast<char*>(head), 8);
        // A RIFF size field does not count the 8 bytes of tag and size before it, so a field of
        // 1048568 means an end at 1048576.
        return 8 + static_cast<uint64_t>(RiffGetLe32(head + 4));
    }
};

TEST_F(EventTest, ImpactEventStartsAtAKeyFrameWithItsPreEventTime)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    // The drive file's 20 s outlast the test, so only Stop ends it and exactly one drive report is
    // expected.
    options.infdur = 20;
    options.prvevt = 3;
    options.evtdur = 3;
    StartClient(options);
    // The wait must be longer than prvevt, or the event could not reach back its full 3 s.
    ASSERT_TRUE(WaitForFrontVideo(4));
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_EVENT), 0);
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_EVENT, 1));
    ASSERT_EQ(client_->Stop(), 0);

    std::vector<Report> events = ReportsOf(QMRBB_TYPE_EVENT);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bad, 0);
    EXPECT_EQ(events[0].final.compare(0, 15, "/mnt/mmc/Event/"), 0) << events[0].final;
    EXPECT_EQ(AvimendTest(Host(events[0].final)), 0);
    ExpectOpensWithKeyFrames(events[0].final);
    // 3 s before the event plus 3 s after it make 6.0. The tolerance leaves room for the start
    // moving to a key frame; at 15 fps it accepts about 72 to 108 frames.
    EXPECT_NEAR(VideoSeconds(events[0].final, 15), 6.0, 1.2);
    // The drive file went on beside it.
    std::vector<Report> drive = ReportsOf(QMRBB_TYPE_INF);
    ASSERT_EQ(drive.size(), 1u);
    // At least 4 s had been made before the event and 3 s followed, so a drive file that stopped
    // at the event would fall short of 7.
    EXPECT_GT(VideoSeconds(drive[0].final, 15), 7.0);
}

TEST_F(EventTest, EventCutByTheFixedSizeGoesOnInASecondFileAndEndsOnce)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.infdur = 30;
    options.prvevt = 2;
    options.evtdur = 6;
    // 1 MiB is meant to be too small for the event's 2 + 6 = 8 s, which forces the cut into two
    // files.
    options.fixedEvt = 1 << 20;
    StartClient(options);
    Sleep(3000);
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_EVENT), 0);
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_EVENT, 2));
    // Gives a wrong third report time to arrive before the count is taken.
    Sleep(1500);
    ASSERT_EQ(client_->Stop(), 0);

    std::vector<Report> events = ReportsOf(QMRBB_TYPE_EVENT);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_LT(events[0].bad, 0);   // reached the fixed size
    EXPECT_EQ(events[1].bad, 0);   // the one report that ends the event
    double total = 0;
    for (const Report& r : events) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.final, "");
        EXPECT_EQ(AvimendTest(Host(r.final)), 0);
        ExpectOpensWithKeyFrames(r.final);
        EXPECT_LE(RiffEnd(Host(r.final)), 1u << 20);
        total += VideoSeconds(r.final, 15);
    }
    // The parts together must cover the 8 s: a gap at the cut would lower the sum, and video
    // repeated in the second file would raise it.
    EXPECT_NEAR(total, 8.0, 1.5);
}

// The new event closes the manual recording where it was asked, long before
// the manual's own 20 s, whether the writer keeps up or falls behind (its
// first file's name held up until both were asked, as behind a slow card).
class NewEventTest : public EventTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NewEventTest, NewEventClosesTheRunningOne)
{
    const bool behind = GetParam();
    ClientOptions options;
    options.infdur = 30;
    options.usrdur = 20;
    // The client is prepared but not started, because the hold on names has to be in place before
    // recording asks for its first file.
    StartClient(options, false);
    if (behind) client_->HoldNames();
    ASSERT_EQ(client_->Start(), 0);
    Sleep(1000);
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_MANUAL), 0);
    Sleep(1500);
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_EVENT), 0);
    // Also called when nothing is held. In the other case it must come after both status calls, so
    // that the writer meets the two requests already waiting.
    client_->ReleaseNames();
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_EVENT, 1));
    ASSERT_EQ(client_->Stop(), 0);

    std::vector<Report> reports;
    // Drive reports are skipped, but the order of the rest is kept, since the checks below depend
    // on which came first.
    for (const Report& r : client_->Reports())
        if (r.type == QMRBB_TYPE_MANUAL || r.type == QMRBB_TYPE_EVENT) reports.push_back(r);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].type, QMRBB_TYPE_MANUAL) << "the manual recording ends first";
    EXPECT_EQ(reports[0].bad, 0);
    EXPECT_EQ(reports[0].final.compare(0, 19, "/mnt/mmc/Camcorder/"), 0) << reports[0].final;
    // From the start of the video (its 2 s before the button reach back to it) to the event.
    int length = LengthMs(reports[0].name);
    // The event comes 1000 + 1500 = 2500 ms after the start, and 2400 allows a little less. A
    // manual recording left to its own duration would run far past 10000.
    EXPECT_GE(length, 2400) << reports[0].name;
    EXPECT_LT(length, 10000) << reports[0].name;
    EXPECT_EQ(reports[1].bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Writer, NewEventTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Behind" : "KeepingUp");
                         });

TEST_F(EventTest, BaseChangeEndsTheRunningEvent)
{
    ClientOptions options;
    // The 30 s and 20 s durations lie well beyond the 8 s waits below, so the reports can only
    // come from the change to hold.
    options.infdur = 30;
    options.evtdur = 20;
    StartClient(options);
    Sleep(1000);
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_EVENT), 0);
    Sleep(1000);
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_HOLD), 0);
    // Both the event and the drive file close at once; hold writes nothing.
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_EVENT, 1, 8000));
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_INF, 1, 8000));
    Sleep(1500);
    EXPECT_EQ(client_->Names().size(), 2u);
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_DRIVE), 0);
    Sleep(1000);
    ASSERT_EQ(client_->Stop(), 0);
    // One drive file was closed by hold; the second was started by the return to drive and closed
    // by Stop.
    EXPECT_EQ(ReportsOf(QMRBB_TYPE_INF).size(), 2u);
}

TEST_F(EventTest, MotionEventInHoldTakesItsPreEventFromTheRing)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.startStatus = QMRBB_STATUS_HOLD;
    options.prvprk = 2;
    options.prkdur = 2;
    StartClient(options);
    ASSERT_TRUE(WaitForFrontVideo(3));
    // No file has been named yet, so the event's first 2 s cannot be taken from an earlier
    // recording.
    EXPECT_TRUE(client_->Names().empty());
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_PARK), 0);
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_PARK, 1));
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    Report r = client_->Reports()[0];
    EXPECT_EQ(r.final.compare(0, 16, "/mnt/mmc/Motion/"), 0) << r.final;
    // prvprk and prkdur add up to 2 + 2 = 4 s.
    EXPECT_NEAR(VideoSeconds(r.final, 15), 4.0, 1.2);
    ExpectOpensWithKeyFrames(r.final);
}

TEST_F(EventTest, ParkingTimelapseWritesFilesOfItsDurationAndAStatusFourStartsTheNext)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.startStatus = QMRBB_STATUS_PARK;
    options.parkTimelapse = true;
    options.timelapseDurMs = 3000;
    options.cardSize = 16ull << 30;
    StartClient(options);
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_PARK, 1));
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_PARK), 0);
    // The 2000 ms limit is shorter than a file's 3000 ms, so a report within it shows that the
    // status call ended the file and not its duration.
    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_PARK, 2, 2000)) << "before the 3 s of the file are up";
    ASSERT_EQ(client_->Stop(), 0);
    Report r = ReportsOf(QMRBB_TYPE_PARK).at(0);
    EXPECT_EQ(AvimendTest(Host(r.final)), 0);
    std::vector<ProbeStream> streams = Probe(Host(r.final));
    // One picture a second, played at the time-lapse rate; no sound.
    ASSERT_EQ(CountType(streams, "video"), 2);
    EXPECT_EQ(CountType(streams, "audio"), 0);
    EXPECT_NEAR(streams[0].frames, 3, 1);
}

TEST_F(EventTest, SeamlessOffEndsTheBaseAtItsDuration)
{
    ClientOptions options;
    options.infdur = 2;
    StartClient(options);
    // Has to take effect before the first file's 2 s are over. The sleep then runs to 3.5 s, when
    // a following file would already have asked for a name.
    ASSERT_EQ(QMRBB_SetSeamless(client_->Handle(), 0), 0);
    Sleep(3500);
    ASSERT_EQ(client_->Stop(), 0);
    EXPECT_EQ(client_->Names().size(), 1u);
}

// Each analysis section passes its results on only while it is switched on.
struct AnalysisCase {
    const char* name;
    const char* command;
    // The expected callback text, which can differ from the command: "lane 2" comes back as "lane
    // 0 2".
    const char* callback;
    // A plain function pointer, so the lambdas in the cases must not capture anything.
    void (*switchOn)(QMRBB_ANALYSIS*);
};

// GoogleTest finds this through the type's namespace and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const AnalysisCase& c, std::ostream* out)
{
    *out << c.name;
}

class AnalysisTest : public EventTest, public ::testing::WithParamInterface<AnalysisCase> {};

TEST_P(AnalysisTest, ResultReachesTheRecorderOnlyAfterTheSectionIsSwitchedOn)
{
    const AnalysisCase& c = GetParam();
    StartClient(ClientOptions());
    ASSERT_EQ(SendMediaSimCommand(c.command), 1);
    // An empty callback list proves something only once the framework has dealt with the result,
    // so the log is awaited first.
    ASSERT_TRUE(Taken(c.command, 1));
    EXPECT_TRUE(client_->Callbacks().empty());

    QMRBB_ANALYSIS analysis{};
    c.switchOn(&analysis);
    ASSERT_EQ(QMRBB_AdasControl(client_->Handle(), &analysis), 0);
    ASSERT_EQ(SendMediaSimCommand(c.command), 1);
    ASSERT_TRUE(client_->WaitForCallbacks(1));
    EXPECT_EQ(client_->Callbacks(), std::vector<std::string>{c.callback});

    // A zeroed structure has every section off, and sending it is expected to undo the earlier
    // switch.
    QMRBB_ANALYSIS off{};
    ASSERT_EQ(QMRBB_AdasControl(client_->Handle(), &off), 0);
    ASSERT_EQ(SendMediaSimCommand(c.command), 1);
    // Three, because the log still holds the results of the two earlier sends. The callback count
    // must stay at the one from the middle send.
    ASSERT_TRUE(Taken(c.command, 3));
    EXPECT_EQ(client_->Callbacks().size(), 1u);
    ASSERT_EQ(client_->Stop(), 0);
}

// The names become part of the test names and must be unique, so the two motion cases are told
// apart as motion and rearmotion. The first number of a motion command matches the md entry that
// its case enables.
INSTANTIATE_TEST_SUITE_P(
    Sections, AnalysisTest,
    ::testing::Values(AnalysisCase{"motion", "motion 0 55", "motion 0 55",
                                   [](QMRBB_ANALYSIS* a) { a->md[0].enable = 1; a->md[0].threshold = 6; }},
                      AnalysisCase{"rearmotion", "motion 1 12", "motion 1 12",
                                   [](QMRBB_ANALYSIS* a) { a->md[1].enable = 1; }},
                      AnalysisCase{"lane", "lane 2", "lane 0 2", [](QMRBB_ANALYSIS* a) { a->lane.enable = 1; }},
                      AnalysisCase{"stopngo", "stopngo 1", "stopngo 0 1",
                                   [](QMRBB_ANALYSIS* a) { a->stopngo.enable = 1; }}),
    [](const ::testing::TestParamInfo<AnalysisCase>& info) { return std::string(info.param.name); });

TEST_F(EventTest, MotionOnOneChannelLeavesTheOtherOff)
{
    StartClient(ClientOptions());
    QMRBB_ANALYSIS analysis{};
    analysis.md[1].enable = 1;
    ASSERT_EQ(QMRBB_AdasControl(client_->Handle(), &analysis), 0);
    ASSERT_EQ(SendMediaSimCommand("motion 0 40"), 1);
    ASSERT_EQ(SendMediaSimCommand("motion 1 41"), 1);
    // Both results must have been handled before the callbacks are compared, or channel 0's could
    // still be on its way.
    ASSERT_TRUE(Taken("motion", 2));
    ASSERT_TRUE(client_->WaitForCallbacks(1));
    EXPECT_EQ(client_->Callbacks(), std::vector<std::string>{"motion 1 41"});
    ASSERT_EQ(client_->Stop(), 0);
}

}  // namespace
}  // namespace mediatest
