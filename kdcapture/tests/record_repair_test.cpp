// Repair runs on a simulated board with the real repair tool: the final
// name after a repair (either case of the temporary extension), the report
// after it, the tool run without a shell, and the card scan that repairs,
// keeps or deletes what a power loss left.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "ipc_service.h"
#include "klv_fileman.h"
#include "record.h"
#include "record_vvr.h"
#include "recorder_client.h"
#include "riff_avi.h"
#include "system_message_service.h"
#include "test_main.h"

namespace fs = std::filesystem;

namespace {

// Runs the recovery functions inside the test process: SetUp opens the message services and logs
// they need, and a fake peer of type 1000 collects their reports. Tests pass board paths such as
// /mnt/mmc/... to the recovery functions, while the file helpers below translate the same paths
// through Host() to the real folder behind the board.
class RecordRepair : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        if (!board.HasProgram("avimend")) GTEST_SKIP() << "SKIPPED LOUDLY: avimend is not built";
        controller = std::make_unique<kdtest::FakePeer>(1000);
        ASSERT_TRUE(controller->Ok());
        ASSERT_EQ(SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "kdcapture-test"), 1);
        ASSERT_EQ(IPCMessageInit(0, "kdcapture-test"), 1);
        RecordLogInit();
        RECORD_VVR_DebugInit();
        // The tests steer the tool's options through this variable, so an inherited value would
        // change the command lines they expect in the journal.
        unsetenv("KLV_VFLIST_MODE");
    }
    void TearDown() override
    {
        unsetenv("KLV_VFLIST_MODE");
        // gtest calls TearDown even when SetUp skipped or failed, so the condition is checked
        // again here before the system message service is removed.
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }
    std::string Host(const std::string& boardPath) const { return board.Path(boardPath); }
    void Folder(const std::string& boardPath) const { fs::create_directories(Host(boardPath)); }
    // A recording a power cut left: frames, no index.
    void Unfinished(const std::string& boardPath, int cameras = 1) const
    {
        fs::create_directories(fs::path(Host(boardPath)).parent_path());
        CorpusOptions options;
        options.synthetic = 1;
        options.cameras = cameras;
        options.frames = 20;
        options.audio = 1;
        CorpusRecording recording;
        std::string error;
        // A failed ASSERT returns from this helper only; the calling test carries on, and its own
        // checks then fail as well.
        ASSERT_TRUE(CorpusWrite(options, Host(boardPath), "", &recording, &error)) << error;
    }
    // Two cameras, but only the front one got frames before the cut.
    void FrontOnly(const std::string& boardPath) const
    {
        fs::create_directories(fs::path(Host(boardPath)).parent_path());
        AviLayout layout;
        // Two streams of 320x180 are declared, but the loop below writes to stream 0 only, so
        // stream 1 stays at zero frames.
        layout.video.assign(2, AviVideoFormat{320, 180});
        AviWriter writer;
        ASSERT_TRUE(writer.Open(Host(boardPath), layout)) << writer.Error();
        std::vector<uint8_t> frame = {0, 0, 0, 1, 0x67, 1, 2, 3, 4, 5, 6, 7};
        for (int i = 0; i < 10; i++) ASSERT_TRUE(writer.WriteVideo(0, frame.data(), frame.size(), i == 0));
        ASSERT_TRUE(writer.Abandon());
    }
    void Garbage(const std::string& boardPath) const
    {
        fs::create_directories(fs::path(Host(boardPath)).parent_path());
        // The temporary stream is destroyed at the end of the statement, so the text is on disk
        // before a repair opens the file.
        std::ofstream(Host(boardPath)) << "no recording at all";
    }
    bool Good(const std::string& boardPath) const
    {
        return mediatest::RunTool({mediatest::AvimendPath(), Host(boardPath), "1"}) == 0;
    }
    uintmax_t Size(const std::string& boardPath) const { return fs::file_size(Host(boardPath)); }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> controller;
};

// Recovery gets a writable path and replaces it with the final name on success. A path that
// already ends in .avi goes through the same call, still runs the tool and comes back unchanged.
TEST_F(RecordRepair, RepairedRecordingGetsItsFinalNameInEitherCase)
{
    const struct {
        const char* name;
        const char* path;
        const char* final;
    } cases[] = {
        {"lower case", "/mnt/mmc/Normal/20240101-10h00m00s_N.tmp", "/mnt/mmc/Normal/20240101-10h00m00s_N.avi"},
        {"upper case", "/mnt/mmc/Event/20240101-10h00m01s_E.TMP", "/mnt/mmc/Event/20240101-10h00m01s_E.avi"},
        {"already final", "/mnt/mmc/Motion/20240101-10h00m02s_M.avi", "/mnt/mmc/Motion/20240101-10h00m02s_M.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's reports; otherwise the wait for 1089 below could be met by an
        // old one.
        controller->Clear();
        Unfinished(c.path);
        char path[KLV_FILEMAN_PATH_MAX];
        snprintf(path, sizeof(path), "%s", c.path);
        EXPECT_EQ(RECORD_VVR_FileMan_Recovery(path), 0);
        EXPECT_STREQ(path, c.final);
        EXPECT_TRUE(fs::exists(Host(c.final)));
        EXPECT_TRUE(Good(c.final));
        // The report comes after the repair and names the final file.
        IPC_MESSAGE done;
        ASSERT_TRUE(controller->WaitFor(1089, kdtest::kPatienceMs, &done));
        // The report carries the path without a terminating zero, so its size sets the length of
        // the string.
        EXPECT_EQ(std::string(done.data, static_cast<size_t>(done.size)), c.final);
        // The tool must have run on the original name, which shows that the renaming follows the
        // repair. With the path straight after the program name and "$" behind it, the pattern
        // also rules out options and further arguments.
        EXPECT_TRUE(board.WaitForJournal(std::string("run: /mnt/blackbox/bin/avimend ") + c.path + "$"));
    }
}

// A failed repair returns 1 and leaves both the buffer and the file name alone, yet 1089 is still
// sent, naming the .tmp file. Called directly, the recovery never deletes; the card scan tested
// below does remove such a file.
TEST_F(RecordRepair, ToolFailureKeepsTheFileAndReportsIt)
{
    const std::string path = "/mnt/mmc/Normal/20240101-10h00m00s_N.tmp";
    Garbage(path);
    char buffer[KLV_FILEMAN_PATH_MAX];
    snprintf(buffer, sizeof(buffer), "%s", path.c_str());
    EXPECT_EQ(RECORD_VVR_FileMan_Recovery(buffer), 1);
    EXPECT_EQ(buffer, path);
    EXPECT_TRUE(fs::exists(Host(path)));
    IPC_MESSAGE done;
    ASSERT_TRUE(controller->WaitFor(1089, kdtest::kPatienceMs, &done));
    EXPECT_EQ(std::string(done.data, static_cast<size_t>(done.size)), path);
}

// The file name holds a semicolon, spaces and $(...), which a shell would split and execute. For
// mode 2 it is "20240101-10h00m02s_N;touch Y $(touch Z).tmp", and the tool must receive it whole,
// after "-j 0"; mode 0 adds no options.
TEST_F(RecordRepair, PathIsOneArgumentWhateverItHolds)
{
    const struct {
        const char* mode;
        const char* options;
    } modes[] = {{"0", ""}, {"2", "-j 0 "}};
    for (const auto& m : modes) {
        SCOPED_TRACE(std::string("mode ") + m.mode);
        setenv("KLV_VFLIST_MODE", m.mode, 1);
        const std::string path = std::string("/mnt/mmc/Normal/20240101-10h00m0") + m.mode + "s_N;touch Y $(touch Z).tmp";
        Unfinished(path);
        char buffer[KLV_FILEMAN_PATH_MAX];
        snprintf(buffer, sizeof(buffer), "%s", path.c_str());
        EXPECT_EQ(RECORD_VVR_FileMan_Recovery(buffer), 0);
        // The expected line is a regular expression, so the dollar sign, the parentheses and the
        // dot of the name are escaped to match literally.
        EXPECT_TRUE(board.WaitForJournal(std::string("run: /mnt/blackbox/bin/avimend ") + m.options +
                                             "/mnt/mmc/Normal/20240101-10h00m0" + m.mode +
                                             "s_N;touch Y \\$\\(touch Z\\)\\.tmp$",
                                         100))
            << board.Journal();
        EXPECT_TRUE(Good(buffer));
    }
    // Had a shell run either touch, a file named exactly Y or Z could lie anywhere under the
    // board, hence the recursive walk. Whole names are compared, so the recording, which merely
    // contains those letters, does not match.
    for (const auto& entry : fs::recursive_directory_iterator(board.Root())) {
        EXPECT_NE(entry.path().filename(), "Y") << entry.path();
        EXPECT_NE(entry.path().filename(), "Z") << entry.path();
    }
}

// Six files cover the scan's choices: three repairable ones (two cameras, an upper case extension,
// a nested folder), one with front frames only, one of plain text, and one that already has its
// final name.
TEST_F(RecordRepair, ScanRepairsKeepsWhatTheFrontRecordedAndDeletesTheRest)
{
    setenv("KLV_VFLIST_MODE", "2", 1);
    Unfinished("/mnt/mmc/Normal/20240101-10h00m00s_N.tmp", 2);
    Unfinished("/mnt/mmc/Normal/20240101-10h00m01s_N.TMP");
    Unfinished("/mnt/mmc/Parking/2024/20240101-10h00m02s_P.tmp");
    FrontOnly("/mnt/mmc/Event/20240101-10h00m03s_E.tmp");
    Garbage("/mnt/mmc/Motion/20240101-10h00m04s_M.tmp");
    Unfinished("/mnt/mmc/Normal/20240101-10h00m05s_N.avi");
    // Both sizes are taken before the scan, to show afterwards that neither file was rewritten.
    uintmax_t finished = Size("/mnt/mmc/Normal/20240101-10h00m05s_N.avi");
    uintmax_t kept = Size("/mnt/mmc/Event/20240101-10h00m03s_E.tmp");
    // This answer separates the two files the tool cannot repair: 1 for the one the scan keeps, 0
    // for the one it deletes.
    EXPECT_EQ(RECORD_VVR_FrontHasFrames("/mnt/mmc/Event/20240101-10h00m03s_E.tmp"), 1);
    EXPECT_EQ(RECORD_VVR_FrontHasFrames("/mnt/mmc/Motion/20240101-10h00m04s_M.tmp"), 0);

    RECORD_VVR_SFAT_Recovery("/mnt/mmc");
    for (const char* repaired : {"/mnt/mmc/Normal/20240101-10h00m00s_N.avi", "/mnt/mmc/Normal/20240101-10h00m01s_N.avi",
                                 "/mnt/mmc/Parking/2024/20240101-10h00m02s_P.avi"}) {
        SCOPED_TRACE(repaired);
        EXPECT_TRUE(fs::exists(Host(repaired)));
        EXPECT_TRUE(Good(repaired));
    }
    // The tool cannot repair a rear stream without frames; what the front
    // recorded stays as it was, for the next preparation.
    ASSERT_TRUE(fs::exists(Host("/mnt/mmc/Event/20240101-10h00m03s_E.tmp")));
    EXPECT_EQ(Size("/mnt/mmc/Event/20240101-10h00m03s_E.tmp"), kept);
    EXPECT_FALSE(fs::exists(Host("/mnt/mmc/Motion/20240101-10h00m04s_M.tmp")));
    EXPECT_EQ(Size("/mnt/mmc/Normal/20240101-10h00m05s_N.avi"), finished) << "a finished name is not scanned";
    // One report per file tried, repaired or not: three repaired, one kept and one deleted make
    // five. The .avi adds none.
    ASSERT_TRUE(controller->WaitForCount(1089, 5));

    // Tried again at the next preparation.
    RECORD_VVR_SFAT_Recovery("/mnt/mmc");
    EXPECT_TRUE(fs::exists(Host("/mnt/mmc/Event/20240101-10h00m03s_E.tmp")));
    int runs = 0;
    // The journal still holds the first scan's lines, so one attempt on the kept file per scan
    // adds up to two.
    for (const std::string& line : board.JournalLines())
        runs += line.find("run: /mnt/blackbox/bin/avimend -j 0 /mnt/mmc/Event/20240101-10h00m03s_E.tmp") !=
                std::string::npos;
    EXPECT_EQ(runs, 2);
}

}  // namespace
