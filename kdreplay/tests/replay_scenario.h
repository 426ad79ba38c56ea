// kdreplay on a fresh simulated board with a fake screen on the real queue,
// and the test recording the recorder stand-in made on the card.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "ipc_catalogue.h"
#include "kdreplay_info.h"
#include "player_test_support.h"
#include "test_main.h"

namespace replaytest {

const char* const kRecording = "/mnt/mmc/Normal/20240501-12h00m00s_N.avi";
const char* const kPicture = "/mnt/mmc/Jpg/20240501-12h00m00s_C.jpg";

inline KDREPLAY_INFO Status(const IPC_MESSAGE& m)
{
    KDREPLAY_INFO info;
    memset(&info, 0, sizeof(info));
    memcpy(&info, m.data, std::min<size_t>(sizeof(info), static_cast<size_t>(std::max(m.size, 0))));
    return info;
}

// A play request as kdscreen makes it.
inline KDREPLAY_INFO Request(const char* path, int pipType = 2, int speed = 1, int fileType = 0)
{
    KDREPLAY_INFO r;
    memset(&r, 0, sizeof(r));
    snprintf(r.filePath[0], sizeof(r.filePath[0]), "%s", path);
    r.playFileType = fileType;
    r.playSpeed = speed;
    r.pipPos = 1;
    r.pipType = pipType;
    r.zoom = KDREPLAY_ZOOM{0, 2, 0, 0, 800, 480, 800, 480, 800, 480};
    return r;
}

class ReplayOnBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board->Ok()) << board->Error();
        if (!board->HasProgram("kdreplay")) GTEST_SKIP() << "SKIPPED LOUDLY: kdreplay is not built";
        std::string why;
        fixture = playertest::FixtureRecording(playertest::TwoStreamRecipe(), &why);
        if (fixture.empty()) GTEST_SKIP() << "SKIPPED LOUDLY: no test recording: " << why;
        std::filesystem::create_directories(board->Path("/mnt/mmc/Normal"));
        std::filesystem::copy_file(fixture, board->Path(kRecording));
        screen = std::make_unique<kdtest::FakePeer>(IPC_MSG_TYPE_KDSCREEN, "fake-kdscreen");
        ASSERT_TRUE(screen->Ok());
        // A screen process on the board; the fake screen on the queue takes the answers.
        ASSERT_TRUE(board->InstallProgram(KDREPLAY_STANDIN_KDSCREEN));
        screenProcess = std::make_unique<kdtest::Program>(*board, "kdscreen");
        ASSERT_TRUE(screenProcess->Start()) << screenProcess->Error();
        ASSERT_TRUE(Named(screenProcess->Pid(), "kdscreen")) << "the screen process runs under its name";
    }
    // Waits until the process runs the program of that name.
    static bool Named(pid_t pid, const std::string& name)
    {
        return kdtest::WaitUntil([&] {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string text;
            return std::getline(comm, text) && text == name;
        });
    }
    void TearDown() override
    {
        if (player && player->Running()) player->Stop();
        if (screenProcess && screenProcess->Running()) screenProcess->Stop();
    }
    // kdreplay with a fake screen listening.
    void Start(const std::vector<std::string>& args = {})
    {
        player = std::make_unique<kdtest::Program>(*board, "kdreplay", args,
                                                   std::vector<std::string>{"BB_DEBUG_PLAYER=1"});
        ASSERT_TRUE(player->Start()) << player->Error();
        ASSERT_TRUE(player->WaitForLine("IPC Player Interface - create ok")) << player->Log();
    }
    bool Send(int id, const void* payload = nullptr, int size = 0)
    {
        return screen->Send(IPC_MSG_TYPE_KDREPLAY, id, payload, size);
    }
    bool SendInt(int id, int value) { return screen->SendInt(IPC_MSG_TYPE_KDREPLAY, id, value); }
    bool Play(const KDREPLAY_INFO& request) { return Send(IPC_MSG_ID_KDREPLAY_PLAY, &request, sizeof(request)); }
    // The next reply with this id since the last Clear.
    bool Reply(int id, KDREPLAY_INFO* status = nullptr, int timeoutMs = kdtest::kPatienceMs)
    {
        IPC_MESSAGE m;
        if (!screen->WaitFor(id, timeoutMs, &m)) return false;
        EXPECT_EQ(m.size, KDREPLAY_INFO_SIZE) << IpcMsgName(id);
        if (status) *status = Status(m);
        return true;
    }
    // Plays the recording and waits until it started.
    void Playing(int pipType = 2)
    {
        ASSERT_TRUE(Play(Request(kRecording, pipType)));
        KDREPLAY_INFO status;
        ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, &status)) << player->Log();
        ASSERT_EQ(status.playStatus, 1);
        screen->Clear();
    }
    // The position reports since the last Clear, with when they came.
    std::vector<std::pair<KDREPLAY_INFO, std::chrono::steady_clock::time_point>> Reports()
    {
        std::vector<std::pair<KDREPLAY_INFO, std::chrono::steady_clock::time_point>> out;
        for (const kdtest::FakePeer::Received& r : screen->Messages())
            if (r.message.id == IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE) out.push_back({Status(r.message), r.when});
        return out;
    }
    // Waits for the next position report; its status.
    KDREPLAY_INFO NextReport(int timeoutMs = kdtest::kPatienceMs)
    {
        screen->Clear();
        KDREPLAY_INFO status;
        memset(&status, 0, sizeof(status));
        EXPECT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE, &status, timeoutMs)) << "no position report";
        return status;
    }
    // Waits for the first position report at or after `ms`.
    KDREPLAY_INFO ReportFrom(int ms)
    {
        KDREPLAY_INFO r;
        for (int i = 0; i < 15; i++)
            if ((r = NextReport()).playTime >= ms) return r;
        ADD_FAILURE() << "no report from " << ms << " ms on";
        return r;
    }
    // Pauses, runs `look` while the picture stands still, resumes, and gives
    // the media time of that picture: a resume reports the position before
    // it answers, and the thread answers one request at a time.
    int WhilePaused(const std::function<void()>& look)
    {
        screen->Clear();
        EXPECT_TRUE(Send(IPC_MSG_ID_KDREPLAY_PAUSE));
        EXPECT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_PAUSED));
        look();
        screen->Clear();
        EXPECT_TRUE(Send(IPC_MSG_ID_KDREPLAY_RESUME));
        EXPECT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME));
        int time = -1;
        for (const kdtest::FakePeer::Received& r : screen->Messages()) {
            if (r.message.id == IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME) break;
            if (r.message.id == IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE) time = Status(r.message).playTime;
        }
        EXPECT_GE(time, 0) << "no report before the resume's answer";
        return time;
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void MakePicture()
    {
        std::filesystem::create_directories(board->Path("/mnt/mmc/Jpg"));
        ASSERT_EQ(playertest::RunStdout({"ffmpeg", "-v", "error", "-nostdin", "-i", fixture, "-frames:v", "1", "-q:v",
                                         "3", board->Path(kPicture)},
                                        nullptr),
                  0);
    }

    std::unique_ptr<kdtest::BoardFolder> board = std::make_unique<kdtest::BoardFolder>();
    std::string fixture;
    std::unique_ptr<kdtest::FakePeer> screen;
    std::unique_ptr<kdtest::Program> screenProcess;
    std::unique_ptr<kdtest::Program> player;
};

}  // namespace replaytest
