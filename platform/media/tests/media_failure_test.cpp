// Power cuts, write errors and injected failures: the recorder hears of each
// as it would on the board, and no broken recording is left behind.
#include "media_test_support.h"

#include "klv_util.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace mediatest {
namespace {

class FailureTest : public BoardTest {};

bool WaitForLog(const std::string& text, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        for (const std::string& line : MediaSimReadLog())
            if (line.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
        if (!client.Init(ClientOptions()).empty() || client.Start() != 0) _exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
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
// callback, and every file left on the card is a complete recording.
struct WriteErrorCase {
    const char* name;
    int error;
    void (*cause)(const kdtest::BoardFolder&);
};

void PrintTo(const WriteErrorCase& c, std::ostream* out)
{
    *out << c.name;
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
    ASSERT_TRUE(client_->WaitForStopError(15000));
    EXPECT_EQ(client_->StopErrors(), std::vector<int>{c.error});
    EXPECT_NE(c.error, 0);
    EXPECT_NE(c.error, 1);
    EXPECT_NE(c.error, 67);
    ASSERT_EQ(client_->Stop(), 0);
    // Every name got its finished-file call.
    EXPECT_EQ(client_->Names().size(), client_->Reports().size());
    for (const std::string& name : ListFolder(Host("/mnt/mmc/Normal"))) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.substr(name.size() - 4), ".avi");
        EXPECT_EQ(AvimendTest(Host("/mnt/mmc/Normal/" + name)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WriteErrorTest,
    ::testing::Values(WriteErrorCase{"CardFillsUp", ENOSPC, [](const kdtest::BoardFolder&) {}},
                      WriteErrorCase{"CardFull", ENOSPC, [](const kdtest::BoardFolder&) { SendMediaSimCommand("card-full /mnt/mmc on"); }},
                      WriteErrorCase{"FolderGone", ENOENT,
                                     [](const kdtest::BoardFolder& b) { std::filesystem::remove_all(b.Path("/mnt/mmc/Normal")); }},
                      WriteErrorCase{"CardRemoved", EIO,
                                     [](const kdtest::BoardFolder&) { SendMediaSimCommand("card-removed /mnt/mmc on"); }}),
    [](const ::testing::TestParamInfo<WriteErrorCase>& info) { return std::string(info.param.name); });

TEST_F(FailureTest, FillingCardKeepsTheLastFileWhole)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.fileManager = false;
    options.infdur = 30;
    options.cardSize = 400000;
    StartClient(options);
    ASSERT_TRUE(client_->WaitForStopError(15000));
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
    Sleep(300);
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    EXPECT_EQ(client_->Reports()[0].bad, -1);
}

TEST_F(FailureTest, InjectedStopAndCaptureErrorsReachTheirCallbacksWhileRecordingGoesOn)
{
    StartClient(ClientOptions());
    SendMediaSimCommand("stop-error 67 pipeline busy");
    SendMediaSimCommand("capture-error 1 5");
    ASSERT_TRUE(client_->WaitForStopError(2000));
    ASSERT_TRUE(client_->WaitForCallbacks(1, 2000));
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
    Sleep(1500);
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
