// Power cuts, write errors and injected failures: the recorder hears of each
// as it would on the board, and no broken recording is left behind.
#include "media_test_support.h"

#include "klv_util.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace mediatest {
namespace {

class FailureTest : public BoardTest {};

bool WaitForLog(const std::string& text, int timeoutMs = kdtest::kPatienceMs)
{
    return kdtest::WaitUntil(
        [&] {
            for (const std::string& line : MediaSimReadLog())
                if (line.find(text) != std::string::npos) return true;
            return false;
        },
        timeoutMs);
}

TEST_F(FailureTest, PowerCutLeavesAnUnfinishedFileThatTheRepairToolRestores)
{
    REQUIRE_TOOLS();
    SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(2ull << 30));
    // The recording runs in a child process, so that it can be killed like a unit losing power.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        mediasim::Poll();
        RecorderClient client;
        ClientOptions options;
        options.infdur = 30;   // one file however long the video takes to come
        if (!client.Init(options).empty() || client.Start() != 0) _exit(3);
        // Two seconds of front video made (the overlay is asked for once a second of it).
        kdtest::WaitUntil([&] { return client.OverlayCalls() >= 3; });
        SendMediaSimCommand("power-cut");
        std::this_thread::sleep_for(std::chrono::seconds(30));
        _exit(4);
    }
    bool frozen = WaitForLog("power cut: writing stopped", 10000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(frozen);

    std::vector<std::string> left = ListFolder(Host("/mnt/mmc/Normal"), ".tmp");
    ASSERT_EQ(left.size(), 1u);
    std::string file = Host("/mnt/mmc/Normal/" + left[0]);
    EXPECT_EQ(AvimendTest(file), 1) << "an unfinished file counts as bad";
    std::string output;
    EXPECT_EQ(RunTool({AvimendPath(), file}, &output), 0) << output;
    EXPECT_EQ(AvimendTest(file), 0);
    std::string error;
    std::vector<ProbeStream> streams = Probe(file, &error);
    EXPECT_EQ(CountType(streams, "video"), 2) << error;
    ASSERT_FALSE(streams.empty());
    EXPECT_GT(streams[0].frames, 20);
}

// Write errors while recording: the recorder gets the errno through the stop
// callback; every file left on the card is a complete recording, or one the
// card would not let close, left unfinished (never reported, so never reused)
// for the repair tool, which restores it.
struct WriteErrorCase {
    const char* name;
    int error;
    void (*cause)(const kdtest::BoardFolder&);
};

void PrintTo(const WriteErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

// The recorder may close a file or start its next one while the folder is
// being emptied, which leaves the folder not empty: removed until it is gone.
void RemoveRecordingFolder(const kdtest::BoardFolder& board)
{
    std::string folder = board.Path("/mnt/mmc/Normal");
    EXPECT_TRUE(kdtest::WaitUntil([&] {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        return !std::filesystem::exists(folder);
    }));
}

class WriteErrorTest : public FailureTest, public ::testing::WithParamInterface<WriteErrorCase> {};

TEST_P(WriteErrorTest, StopCallbackCarriesTheErrnoAndNoBrokenFileStays)
{
    REQUIRE_TOOLS();
    const WriteErrorCase& c = GetParam();
    ClientOptions options;
    options.fileManager = false;
    options.infdur = 2;
    options.cardSize = 1200000;   // fills up after some seconds
    StartClient(options);
    Sleep(2500);
    c.cause(*board_);
    ASSERT_TRUE(client_->WaitForStopError());
    EXPECT_EQ(client_->StopErrors(), std::vector<int>{c.error});
    EXPECT_NE(c.error, 0);
    EXPECT_NE(c.error, 1);
    EXPECT_NE(c.error, 67);
    ASSERT_EQ(client_->Stop(), 0);
    std::set<std::string> reported;
    for (const Report& r : client_->Reports()) reported.insert(r.name);
    size_t unfinished = 0;
    for (const std::string& name : client_->Names()) {
        if (reported.count(name)) continue;
        SCOPED_TRACE(name);
        unfinished++;
        EXPECT_EQ(c.error, EIO) << "only a card that fails every write leaves a file unclosed";
        ASSERT_EQ(name.substr(name.size() - 4), ".tmp");
        std::string host = Host(name);
        EXPECT_EQ(AvimendTest(host), 1);
        std::string output;
        EXPECT_EQ(RunTool({AvimendPath(), host}, &output), 0) << output;
        std::vector<ProbeStream> streams = Probe(host);
        ASSERT_FALSE(streams.empty());
        EXPECT_GT(streams[0].frames, 0);
    }
    EXPECT_LE(unfinished, 1u);
    for (const std::string& name : ListFolder(Host("/mnt/mmc/Normal"), ".avi")) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AvimendTest(Host("/mnt/mmc/Normal/" + name)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WriteErrorTest,
    ::testing::Values(WriteErrorCase{"CardFillsUp", ENOSPC, [](const kdtest::BoardFolder&) {}},
                      WriteErrorCase{"CardFull", ENOSPC, [](const kdtest::BoardFolder&) { SendMediaSimCommand("card-full /mnt/mmc on"); }},
                      WriteErrorCase{"FolderGone", ENOENT, RemoveRecordingFolder},
                      WriteErrorCase{"CardRemoved", EIO,
                                     [](const kdtest::BoardFolder&) { SendMediaSimCommand("card-removed /mnt/mmc on"); }}),
    [](const ::testing::TestParamInfo<WriteErrorCase>& info) { return std::string(info.param.name); });

// The next file of a roll-over can't be opened (the card is full when it is
// made): the file that ends there is still closed and reported, a whole
// recording, not left without its index and never heard of.
TEST_F(FailureTest, AFileEndingWhereTheNextCannotBeOpenedIsClosedAndReported)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.fileManager = false;
    options.infdur = 2;
    StartClient(options, false);
    client_->HoldNames(1);
    ASSERT_EQ(client_->Start(), 0);
    ASSERT_TRUE(client_->WaitForHeldName());
    SendMediaSimCommand("card-full /mnt/mmc on");
    mediasim::Poll();
    client_->ReleaseNames();
    ASSERT_TRUE(client_->WaitForStopError());
    EXPECT_EQ(client_->StopErrors(), std::vector<int>{ENOSPC});
    ASSERT_EQ(client_->Stop(), 0);
    std::vector<std::string> names = client_->Names();
    ASSERT_EQ(names.size(), 2u);
    std::vector<Report> reports = client_->Reports();
    auto reportOf = [&](const std::string& name) {
        for (const Report& r : reports)
            if (r.name == name) return r;
        return Report{0, "", "", 0, -1, false};
    };
    EXPECT_EQ(reportOf(names[1]).bad, 1) << "the file that could not be opened";
    Report ended = reportOf(names[0]);
    ASSERT_EQ(ended.name, names[0]) << "the ended file was never reported";
    EXPECT_EQ(ended.bad, 0);
    ASSERT_FALSE(ended.final.empty());
    EXPECT_EQ(AvimendTest(Host(ended.final)), 0);
    std::vector<ProbeStream> streams = Probe(Host(ended.final));
    ASSERT_FALSE(streams.empty());
    EXPECT_GE(streams[0].frames, 15);
}

// A card whose writes start failing (EIO) in the middle of a file: the
// seconds already on the card stay there as an unfinished recording, the card
// file manager never hands the file out again, and the next preparation's
// repair makes it a recording that holds them.
TEST_F(FailureTest, AFileWhoseWritesFailKeepsWhatReachedTheCard)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.infdur = 30;
    StartClient(options);
    ASSERT_TRUE(WaitForFrontVideo(4));   // a second more than is looked for below
    SendMediaSimCommand("card-removed /mnt/mmc on");
    ASSERT_TRUE(client_->WaitForStopError());
    EXPECT_EQ(client_->StopErrors(), std::vector<int>{EIO});
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Names().size(), 1u);
    EXPECT_TRUE(client_->Reports().empty()) << "the file was reported, and so closed or handed back";
    std::string name = client_->Names()[0];
    ASSERT_TRUE(WaitForLog("file left unfinished name=" + name));
    std::string host = Host(name);
    ASSERT_EQ(access(host.c_str(), F_OK), 0) << name << " is gone";

    // The card is back; recording goes on while the file waits for the repair.
    SendMediaSimCommand("card-removed /mnt/mmc off");
    mediasim::Poll();
    KLV_FILEMAN* manager = client_->FileMan();
    for (int second = 0; second < 40; second++) {
        struct tm when{};
        when.tm_year = 130;
        when.tm_mday = 1;
        when.tm_sec = second;
        char dst[KLV_FILEMAN_PATH_MAX];
        ASSERT_EQ(manager->GetFileName(manager, 1, &when, "N", 0, "tmp", dst, nullptr), 0);
        ASSERT_NE(std::string(dst), name);
        ASSERT_EQ(manager->CloseFile(manager, 1, dst, "avi", 0, 0), 0);
    }
    ASSERT_EQ(access(host.c_str(), F_OK), 0) << "reused for another recording";

    // The next preparation repairs it.
    client_.reset();
    ClientOptions again;
    StartClient(again, false);
    std::string final = name.substr(0, name.size() - 3) + "avi";
    ASSERT_EQ(access(Host(final).c_str(), F_OK), 0) << "not repaired at the preparation";
    EXPECT_EQ(AvimendTest(Host(final)), 0);
    std::vector<ProbeStream> streams = Probe(Host(final));
    ASSERT_FALSE(streams.empty());
    EXPECT_GE(streams[0].frames, 15 * 3) << "the seconds before the failure";
}

TEST_F(FailureTest, FillingCardKeepsTheLastFileWhole)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.fileManager = false;
    options.infdur = 30;
    options.cardSize = 400000;
    StartClient(options);
    ASSERT_TRUE(client_->WaitForStopError());
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    Report r = client_->Reports()[0];
    ASSERT_NE(r.final, "");
    // The newest chunks made room for the index and the trailer.
    EXPECT_EQ(AvimendTest(Host(r.final)), 0);
    EXPECT_EQ(CountType(Probe(Host(r.final)), "video"), 2);
    struct stat info;
    ASSERT_EQ(stat(Host(r.final).c_str(), &info), 0);
    EXPECT_LE(static_cast<uint64_t>(info.st_size), 400000u);
}

// "fail <function>" makes exactly the next call of that function fail.
class InjectedFailureTest : public FailureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InjectedFailureTest, NextCallFailsAndTheOneAfterWorks)
{
    const std::string function = GetParam();
    StartClient(ClientOptions(), false);
    auto call = [&]() -> int {
        QMRBB_HANDLE h = client_->Handle();
        if (function == "QMRBB_Start") return client_->Start();
        if (function == "QMRBB_SetMedia") return QMRBB_SetMedia(h, &client_->Media());
        if (function == "QMRBB_SetStatus") return QMRBB_SetStatus(h, QMRBB_STATUS_DRIVE);
        if (function == "QMRBB_SetVBitRate") return QMRBB_SetVBitRate(h, 0, 500000);
        return -99;
    };
    if (function == "QMRBB_SetStatus") {
        ASSERT_EQ(client_->Start(), 0);
    }
    ASSERT_EQ(SendMediaSimCommand("fail " + function), 1);
    EXPECT_NE(call(), 0);
    EXPECT_EQ(call(), 0);
    client_->Stop();
}

INSTANTIATE_TEST_SUITE_P(Functions, InjectedFailureTest,
                         ::testing::Values("QMRBB_Start", "QMRBB_SetMedia", "QMRBB_SetStatus", "QMRBB_SetVBitRate"));

TEST_F(FailureTest, ForcedBadValueReachesTheNextFinishedFileOfItsType)
{
    StartClient(ClientOptions());
    SendMediaSimCommand("bad -1 1");
    mediasim::Poll();
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    EXPECT_EQ(client_->Reports()[0].bad, -1);
}

TEST_F(FailureTest, InjectedStopAndCaptureErrorsReachTheirCallbacksWhileRecordingGoesOn)
{
    StartClient(ClientOptions());
    SendMediaSimCommand("stop-error 67 pipeline busy");
    SendMediaSimCommand("capture-error 1 5");
    ASSERT_TRUE(client_->WaitForStopError());
    ASSERT_TRUE(client_->WaitForCallbacks(1));
    EXPECT_EQ(client_->StopErrors(), std::vector<int>{67});
    EXPECT_EQ(client_->Callbacks(), std::vector<std::string>{"capture-error 1 5"});
    EXPECT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_DRIVE), 0);
    ASSERT_EQ(client_->Stop(), 0);
    EXPECT_EQ(client_->Reports().at(0).bad, 0);
}

TEST_F(FailureTest, MetadataByteRoundTripsAndLeavesTheRecordingGood)
{
    REQUIRE_TOOLS();
    StartClient(ClientOptions());
    ASSERT_TRUE(WaitForFrontVideo(1));
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    std::string file = client_->Reports()[0].final;
    EXPECT_EQ(KLVUtil_MetaDataRead(file.c_str(), 1), 0);
    ASSERT_EQ(KLVUtil_MetaDataUpdate(file.c_str(), 1, 0x32), 0);
    EXPECT_EQ(KLVUtil_MetaDataRead(file.c_str(), 1), 0x32);
    EXPECT_EQ(KLVUtil_MetaDataRead(file.c_str(), 0), 0);
    EXPECT_EQ(AvimendTest(Host(file)), 0);
    std::string error;
    std::vector<ProbeStream> streams = Probe(Host(file), &error);
    EXPECT_EQ(CountType(streams, "video"), 2) << error;
    EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace mediatest
