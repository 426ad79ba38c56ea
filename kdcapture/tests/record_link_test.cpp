// Symbolic links on the card, the way a hostile local user would plant them:
// named like an old recording, an unfinished one or a reserve file, or in
// place of a recording folder, pointing out of the board folder, at another
// recording of the card or nowhere. The cards' file systems hold no links, so
// none is ever a recording: the preparation's scan and repair, the roll-over
// that reuses files and the finished-file handling leave each alone and log
// it once, in the card file manager's mode and in the preallocated mode.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
#include "media_sim.h"
#include "record.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "test_main.h"

namespace fs = std::filesystem;

namespace {

const uint64_t GiB = 1024ULL * 1024ULL * 1024ULL;

enum Mode { FILE_MANAGER = 1, PREALLOCATED = 2, BOTH = 3 };

enum Target {
    OUTSIDE_FILE,     // an unfinished recording outside the board folder
    OUTSIDE_FOLDER,   // a folder outside the board holding one
    CARD_RECORDING,   // a finished recording elsewhere on the card
    NOWHERE,          // a dangling link
};

struct LinkCase {
    const char* name;
    const char* link;   // board path of the link
    Target target;
    int modes;
    bool afterPreparation;   // planted while recording, in place of a reserve file
};

const LinkCase cases[] = {
    {"old recording to an outside file", "/mnt/mmc/Normal/20240101-10h00m00s_N.avi", OUTSIDE_FILE, FILE_MANAGER, false},
    {"old recording to a recording of the card", "/mnt/mmc/Normal/20240101-10h00m00s_N.avi", CARD_RECORDING,
     FILE_MANAGER, false},
    {"unfinished recording to an outside file", "/mnt/mmc/Normal/20240101-10h00m01s_N.tmp", OUTSIDE_FILE, BOTH, false},
    {"unfinished recording to nowhere", "/mnt/mmc/Normal/20240101-10h00m01s_N.tmp", NOWHERE, BOTH, false},
    {"reserve file to an outside file", "/mnt/mmc/Normal/.TFF_RECRESERVED0000.SYS", OUTSIDE_FILE, FILE_MANAGER, false},
    {"reserve file replaced while recording", "/mnt/mmc/Normal/.TFF_RECRESERVED0003.SYS", OUTSIDE_FILE, FILE_MANAGER,
     true},
    {"recording folder to an outside folder", "/mnt/mmc/Normal", OUTSIDE_FOLDER, BOTH, false},
    {"folder of the card root to an outside folder", "/mnt/mmc/Trip", OUTSIDE_FOLDER, PREALLOCATED, false},
};

// One case in one mode.
struct LinkRun {
    LinkCase link;
    int mode;
};

void PrintTo(const LinkRun& run, std::ostream* out)
{
    *out << run.link.name << (run.mode == FILE_MANAGER ? " (file manager)" : " (preallocated)");
}

std::vector<LinkRun> Runs()
{
    std::vector<LinkRun> runs;
    for (const LinkCase& c : cases)
        for (int mode : {FILE_MANAGER, PREALLOCATED})
            if (c.modes & mode) runs.push_back({c, mode});
    return runs;
}

class RecordLinks : public ::testing::Test, public ::testing::WithParamInterface<LinkRun> {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        if (!board.HasProgram("avimend")) GTEST_SKIP() << "SKIPPED LOUDLY: avimend is not built";
        std::string why;
        if (!CorpusEncoderAvailable(&why)) GTEST_SKIP() << "SKIPPED LOUDLY: no encoder for the corpus: " << why;
        controller = std::make_unique<kdtest::FakePeer>(1000);
        ASSERT_TRUE(controller->Ok());
        ASSERT_EQ(SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "kdcapture-test"), 1);
        ASSERT_EQ(IPCMessageInit(0, "kdcapture-test"), 1);
        RecordLogInit();
        RECORD_VVR_DebugInit();
        int rear[KDCAPTURE_REAR_MAX] = {0, 0, 0};
        RecordSetDefaultInfo(rear, 0);
        GetRecordInfo()->fixedSize.fixedParkEvt[0] = 32931840;
        outside = board.Parent() + "/outside";
        fs::create_directories(outside + "/folder");
    }
    void TearDown() override
    {
        RECORD_VVR_FileMan_DeInit();
        unsetenv("KLV_VFLIST_MODE");
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }
    std::string Host(const std::string& boardPath) const { return board.Path(boardPath); }
    // A recording a power cut left: the repair tool would change it.
    static void Unfinished(const std::string& hostPath)
    {
        fs::create_directories(fs::path(hostPath).parent_path());
        CorpusOptions options;
        options.synthetic = 1;
        options.frames = 20;
        CorpusRecording recording;
        std::string error;
        ASSERT_TRUE(CorpusWrite(options, hostPath, "", &recording, &error)) << error;
    }
    static std::string Bytes(const std::string& hostPath)
    {
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string TargetPath(Target target) const
    {
        switch (target) {
        case OUTSIDE_FILE: return outside + "/recording.tmp";
        case OUTSIDE_FOLDER: return outside + "/folder";
        case CARD_RECORDING: return Host("/mnt/mmc/Event/20240101-09h00m00s_E.avi");
        default: return outside + "/gone.avi";
        }
    }
    void Plant(const LinkCase& c)
    {
        Unfinished(outside + "/recording.tmp");
        Unfinished(outside + "/folder/20240101-10h00m02s_N.tmp");
        Unfinished(Host("/mnt/mmc/Event/20240101-09h00m00s_E.avi"));
        fs::create_directories(fs::path(Host(c.link)).parent_path());
        fs::create_symlink(TargetPath(c.target), Host(c.link));
        before[0] = Bytes(outside + "/recording.tmp");
        before[1] = Bytes(outside + "/folder/20240101-10h00m02s_N.tmp");
        before[2] = Bytes(Host("/mnt/mmc/Event/20240101-09h00m00s_E.avi"));
    }
    static int Prepare()
    {
        int count = 0;
        BB_STRUCT_TM clock;
        memset(&clock, 0, sizeof(clock));
        return RECORD_VVR_SDInit(1, clock, &count);
    }
    // Drive files one after the other, enough to reuse every reserve file
    // and recycle the oldest recordings; the names handed out.
    std::vector<std::string> RollOver(int files, int mode)
    {
        std::vector<std::string> names;
        KLV_FILEMAN* manager = RECORD_VVR_GetFileMan(0);
        for (int i = 0; i < files; i++) {
            struct tm when{};
            when.tm_year = 124;
            when.tm_mon = 1;
            when.tm_mday = 1 + i / 60;
            when.tm_min = i % 60;
            when.tm_isdst = -1;
            char dst[KLV_FILEMAN_PATH_MAX] = "";
            if (mode == FILE_MANAGER)
                RECORD_VVR_GetFileName(manager, 0, 1, &when, dst);
            else
                RECORD_VVR_SFAT_GetFileName(manager, 0, 1, &when, dst);
            if (dst[0] == '\0') continue;
            names.push_back(dst);
            // A little video, then the finished-file call the framework makes.
            std::ofstream(Host(dst), std::ios::binary | std::ios::app) << "frames";
            RECORD_VVR_RecDone(manager, 1, dst, 0, 0);
        }
        return names;
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> controller;
    std::string outside;
    std::string before[3];
};

TEST_P(RecordLinks, ALinkOnTheCardIsNeverFollowedAndLoggedOnce)
{
    const LinkCase& c = GetParam().link;
    const int mode = GetParam().mode;
    if (mode == PREALLOCATED) setenv("KLV_VFLIST_MODE", "2", 1);
    ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(4 * GiB)));
    Plant(c);
    std::string target = fs::read_symlink(Host(c.link)).string();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(Prepare(), 0);
    if (c.afterPreparation) {
        // Put there while the unit records, in place of a reserve file the manager holds.
        ASSERT_TRUE(fs::remove(Host(c.link)));
        fs::create_symlink(TargetPath(c.target), Host(c.link));
    }
    std::vector<std::string> names = RollOver(90, mode);
    RECORD_VVR_FileMan_DeInit();
    ASSERT_EQ(Prepare(), 0) << "the next start";
    fflush(stdout);
    std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    // The link is where it was, as it was, and nothing behind it changed.
    ASSERT_TRUE(fs::is_symlink(Host(c.link))) << "the link was removed or replaced\n" << log;
    EXPECT_EQ(fs::read_symlink(Host(c.link)).string(), target);
    EXPECT_EQ(Bytes(outside + "/recording.tmp"), before[0]) << "the outside file was changed";
    EXPECT_EQ(Bytes(outside + "/folder/20240101-10h00m02s_N.tmp"), before[1]) << "the outside folder was changed";
    EXPECT_TRUE(fs::exists(outside + "/folder/20240101-10h00m02s_N.tmp"));
    EXPECT_EQ(Bytes(Host("/mnt/mmc/Event/20240101-09h00m00s_E.avi")), before[2]) << "a card recording was changed";
    EXPECT_EQ(fs::directory_iterator(outside + "/folder") == fs::directory_iterator(), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2) << "written into";
    for (const std::string& line : board.JournalLines()) {
        EXPECT_EQ(line.find("avimend " + std::string(c.link)), std::string::npos) << "repair run on the link: " << line;
        EXPECT_EQ(line.find("/outside/"), std::string::npos) << line;
    }
    // Logged once by whatever met it.
    size_t lines = 0;
    for (size_t at = log.find(c.link); at != std::string::npos; at = log.find(c.link, at + 1)) {
        size_t end = log.find('\n', at);
        std::string rest = log.substr(at, end - at);
        if (rest.find("left alone") != std::string::npos) lines++;
    }
    EXPECT_EQ(lines, 1u) << log;
    // Recording went on beside it, except into a folder that is a link.
    for (const std::string& name : names) EXPECT_EQ(name.rfind(c.link + std::string("/"), 0), std::string::npos) << name;
    if (std::string(c.link) != "/mnt/mmc/Normal") {
        EXPECT_GE(names.size(), 80u);
    } else {
        EXPECT_TRUE(names.empty());
    }
}

std::string CaseName(const ::testing::TestParamInfo<LinkRun>& info)
{
    std::string name = info.param.link.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name + (info.param.mode == FILE_MANAGER ? "_FileManager" : "_Preallocated");
}

INSTANTIATE_TEST_SUITE_P(KindsAndPlaces, RecordLinks, ::testing::ValuesIn(Runs()), CaseName);

}  // namespace
