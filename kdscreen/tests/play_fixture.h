// kdscreen's screens running in the test process with a fake kdmain, a fake
// recorder and a stand-in player on the real queue, recordings put on the
// simulated card, and taps and reports sent the way the peers send them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_list.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_player.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "kdscreen_test_util.h"
#include "platform_util.h"
#include "popup.h"
#include "test_main.h"

namespace kdscreen_test {

inline void NoSleep(int) {}

class PlayScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        GuiComSetSleeper(NoSleep);
        main.reset(new kdtest::FakePeer(1000, "fake kdmain"));
        recorder.reset(new kdtest::FakePeer(4000, "fake kdcapture"));
        player.reset(new kdtest::FakePeer(3000, "stub kdreplay"));
        ASSERT_TRUE(main->Ok() && recorder->Ok() && player->Ok());
        ASSERT_TRUE(gui.board.InstallProgram(KDSCREEN_STANDIN_KDREPLAY));
        char invoked[] = "/mnt/blackbox/bin/kdscreen";
        SetCurrPath(invoked);
        ASSERT_TRUE(threads.Start(0));
        ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GUI_ALIVE)) << "kdscreen runs";
    }
    void TearDown() override
    {
        KillApp("kdreplay");
        GuiComSetSleeper(nullptr);
    }

    // Recordings of one folder, `count` of them a minute apart (the first the oldest).
    std::vector<std::string> PutRecordings(const std::string& folder, const char* letter, int count,
                                           const char* card = "/mnt/mmc", int startMinute = 0, size_t bytes = 4096)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) {
            char name[64];
            snprintf(name, sizeof(name), "20240102-%02dh%02dm00s_%s.avi", (startMinute + i) / 60,
                     (startMinute + i) % 60, letter);
            std::string path = std::string(card) + "/" + folder + "/" + name;
            EXPECT_TRUE(gui.board.WriteFile(path, std::string(bytes, 'r')));
            names.push_back(path);
        }
        return names;
    }
    void Send(int id, const void* payload = nullptr, int size = 0)
    {
        ASSERT_TRUE(main->Send(2000, id, payload, size));
    }
    void Tap(int x, int y)
    {
        int32_t at[3] = {x, y, 0};
        Send(IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at));
        at[2] = 100;
        size_t before = main->Count(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE);
        Send(IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at));
        ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE, before + 1));
        Settle();
    }
    void Tick(int timer)
    {
        int32_t id = timer;
        Send(IPC_MSG_ID_KDSCREEN_TIMER, &id, sizeof(id));
        Settle();
    }
    void Settle() { ASSERT_TRUE(ScreensSettled(*main)); }
    // Runs `step` while the screens are still: the ticks held back and
    // everything sent before handled, so it may read or change what the
    // receive thread owns.
    template <typename F>
    auto Still(F step)
    {
        TickGate::Hold hold;
        Settle();
        return step();
    }
    // Looks at `ok` while the screens are still, until it holds.
    bool WaitUntil(const std::function<bool()>& ok, int timeoutMs = kdtest::kPatienceMs)
    {
        return kdtest::WaitUntil([&] { return Still(ok); }, timeoutMs);
    }
    // kdmain's word to go to play: the cards are scanned and the list opens on all recordings.
    void GotoPlay(int sdReady = 1)
    {
        KDMAIN_INFO info;
        memset(&info, 0, sizeof(info));
        info.sdReady = static_cast<uint8_t>(sdReady);
        Send(IPC_MSG_ID_KDSCREEN_APPUPDATE, &info, sizeof(info));
        Send(IPC_MSG_ID_KDSCREEN_GOTO_PLAY);
        ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_LIST && appList.app[4] != nullptr; }));
        ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PLAY_DECODER_START));
        Settle();
    }
    // Plays the drive recording of list row `row`; the first request starts the player.
    void PlayRow(int row)
    {
        GotoPlay();
        Tap(70, 42);
        ASSERT_TRUE(WaitUntil([this] { return Player()->fileListType == 1; }));
        if (row != 0) Tap(538, 122 + 57 * row);
        Tap(538, 122 + 57 * row);
        ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_VIDEO; }));
        ASSERT_TRUE(WaitUntil([] { return AppIsRunning("kdreplay") > 0; })) << "the player was started";
    }
    // The player's status report with its status record.
    void Report(int id, int playStatus, int totalTime = 60000, int chNum = 1, int width = 1920, int height = 1080,
                int pipType = 2)
    {
        KDREPLAY_INFO status;
        memset(&status, 0, sizeof(status));
        snprintf(status.version, sizeof(status.version), "0.20");
        status.playStatus = playStatus;
        status.totalTime = totalTime;
        status.playSpeed = 1;
        status.chNum = chNum;
        status.pipType = pipType;
        status.pipPos = 1;
        status.width[0] = width;
        status.height[0] = height;
        status.zoom = KDREPLAY_ZOOM{0, 2, 0, 0, width, height, width, height, 800, 480};
        ASSERT_TRUE(player->Send(2000, id, &status, sizeof(status)));
        Settle();
    }
    // The file of the last play request the player got.
    std::string LastPlayed()
    {
        std::string path;
        for (auto& r : player->Messages())
            if (r.message.id == IPC_MSG_ID_KDREPLAY_PLAY && r.message.size >= 74)
                path.assign(r.message.data + 10, strnlen(r.message.data + 10, 64));
        return path;
    }
    GUI_PLAYER* Player() { return GetGuiPlayer(); }

    GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> main, recorder, player;
    ScreenThreads threads;   // after the board and the peers: stopped before they go
};

}  // namespace kdscreen_test
