// Power cuts on a kept board: the whole unit (kdmain, kdcapture and the
// screen) killed at once while it records, then the board laid out again as
// scripts/run.sh lays out a kept board, and the unit started on it. Each start
// records, the next one repairs what the cut left unfinished, and every
// recording is judged by the repair tool in test mode and by ffprobe.
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_sim.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "media_sim.h"
#include "recorder_client.h"
#include "settings_store.h"
#include "test_main.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Setting ids written before the unit starts.
const int kDriveFileLength = 240;
const int kFrontResolution = 243;

class KdmainPowerCuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        for (const char* name : {"kdmain", "kdcapture", "avimend"}) {
            if (!board.HasProgram(name)) GTEST_SKIP() << "SKIPPED LOUDLY: " << name << " is not built";
        }
        if (!mediatest::HaveFfprobe()) GTEST_SKIP() << "SKIPPED LOUDLY: ffprobe is not installed (Debian ffmpeg)";
        // Ten-second drive files of a small picture.
        SettingSetDebeg(0, "KP4410", "test");
        SaveSettingValue(kDriveFileLength, 10);
        SaveSettingValue(kFrontResolution, 2);
        ASSERT_EQ(SettingSave(1), 1);
    }
    void TearDown() override
    {
        StopScreen();
        if (kdmain) kdmain->Stop(10000);
    }

    // The unit as run.sh starts it, with kdscreen stood in for by a program
    // that records its arguments and a fake peer that says it is alive.
    void StartUnit()
    {
        std::filesystem::copy_file(KD_CHILD_RECORDER, board.Path("/mnt/blackbox/bin/kdscreen"),
                                   std::filesystem::copy_options::overwrite_existing);
        screen = std::make_unique<kdtest::FakePeer>(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
        ASSERT_TRUE(screen->Ok());
        heartbeat = true;
        beats = std::thread([this] {
            while (heartbeat) {
                screen->Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_GUI_ALIVE);
                for (int i = 0; i < 10 && heartbeat; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        // A 4 GiB card: few reserve files to prepare.
        ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc 4294967296"));
        kdmain = std::make_unique<kdtest::Program>(board, "kdmain");
        ASSERT_TRUE(kdmain->Start()) << kdmain->Error();
    }
    void StopScreen()
    {
        heartbeat = false;
        if (beats.joinable()) beats.join();
        screen.reset();
    }
    // Every process of the board killed at once, as the power takes them.
    void CutPower()
    {
        auto until = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            bool any = false;
            for (const BoardProcess& p : BoardListProcesses()) {
                if (p.pid == getpid() || p.state == 'Z') continue;
                kill(p.pid, SIGKILL);
                any = true;
            }
            if (!any) break;
            ASSERT_LT(Clock::now(), until) << "the board's processes outlived SIGKILL";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(kdmain->Wait(10000));
        EXPECT_EQ(kdmain->ExitStatus(), 128 + SIGKILL);
        StopScreen();
    }

    // The drive recording opened past `from` in the framework's call log
    // (".../NAME.tmp"), once the recorder has put `seconds` seconds of pictures
    // into it; "" when none came in time.
    std::string WaitForRecordingSeconds(size_t from, int seconds, int timeoutMs) const
    {
        auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::string calls = board.ReadFile("/mediasim/calls.log");
            size_t open = calls.size() > from ? calls.rfind("file open name=/mnt/mmc/Normal/") : std::string::npos;
            if (open != std::string::npos && open >= from) {
                size_t start = open + strlen("file open name=");
                std::string name = calls.substr(start, calls.find(' ', start) - start);
                int shown = 0;
                for (size_t at = calls.find("callback font-overlay channel=0", open); at != std::string::npos;
                     at = calls.find("callback font-overlay channel=0", at + 1))
                    ++shown;
                if (shown >= seconds && fs::exists(board.Path(name))) return name;
            }
            if (Clock::now() >= until) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    std::vector<std::string> Unfinished() const
    {
        std::vector<std::string> found;
        for (const std::string& name : mediatest::ListFolder(board.Path("/mnt/mmc/Normal"))) {
            if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".tmp") == 0) found.push_back(name);
        }
        return found;
    }
    // Good for the repair tool in test mode, and read by ffprobe with H.264 frames.
    void ExpectGood(const std::string& boardPath) const
    {
        std::string output;
        EXPECT_EQ(mediatest::RunTool({mediatest::AvimendPath(), board.Path(boardPath), "1"}, &output), 0)
            << boardPath << ": avimend\n" << output;
        std::string error;
        int frames = 0;
        for (const auto& s : mediatest::Probe(board.Path(boardPath), &error)) {
            if (s.type == "video" && s.codec == "h264") frames = std::max(frames, s.frames);
        }
        EXPECT_GT(frames, 0) << boardPath << ": ffprobe finds no H.264 frames " << error;
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::Program> kdmain;
    std::unique_ptr<kdtest::FakePeer> screen;
    std::atomic<bool> heartbeat{false};
    std::thread beats;
};

}  // namespace

TEST_F(KdmainPowerCuts, AfterEachOfThreeCutsTheKeptBoardIsLaidOutAgainAndTheUnitRecords)
{
    const std::string port = board.Path("/dev/ttyS4");
    std::vector<std::string> cut;   // the recording each cut left unfinished
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        size_t calls = board.ReadFile("/mediasim/calls.log").size();
        StartUnit();
        std::string recording = WaitForRecordingSeconds(calls, 3, 90000);
        ASSERT_FALSE(recording.empty()) << kdmain->Log();
        if (!cut.empty()) {
            std::string repaired = cut.back().substr(0, cut.back().size() - 4) + ".avi";
            EXPECT_TRUE(board.WaitForJournal("run: /mnt/blackbox/bin/avimend .*" + cut.back(), 0)) << board.Journal();
            EXPECT_TRUE(fs::exists(board.Path(repaired))) << "the cut recording repaired at the next start";
        }
        if (start == 4) break;
        ASSERT_EQ(kdtest::NodeKind(port), "link") << "the GPS port is open";
        CutPower();
        cut.push_back(recording);
        EXPECT_EQ(Unfinished().size(), 1u) << "the cut leaves its recording unfinished";
        EXPECT_EQ(kdtest::NodeKind(port), "link") << "nothing ran to put the port back";
        std::string output;
        ASSERT_EQ(board.LayOut(&output), 0) << output;
        EXPECT_EQ(kdtest::NodeKind(port), "empty file") << "the layout replaced the port's link";
    }

    // A normal stop puts the port back as laid out.
    EXPECT_EQ(kdmain->Stop(15000), 1) << "ended by SIGTERM through the handler";
    EXPECT_EQ(kdtest::NodeKind(port), "empty file");
    EXPECT_TRUE(Unfinished().empty()) << "every recording closed or repaired";
    std::vector<std::string> files = mediatest::ListFolder(board.Path("/mnt/mmc/Normal"), ".avi");
    EXPECT_GE(files.size(), 4u) << "a recording of each start";
    for (const std::string& name : files) ExpectGood("/mnt/mmc/Normal/" + name);
}
