// The live screen's tests: kdscreen's receive and request threads with a
// fake kdmain on the real queue. Timers run without delivering anything, so
// each test delivers the ticks it means, and the wall clock of the board
// stands at a known time.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "gui.h"
#include "gui_apps.h"
#include "gui_ipc.h"
#include "gui_resource.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "kdscreen_test_util.h"
#include "live_info.h"
#include "popup.h"
#include "recording.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "test_main.h"
#include "timer_service.h"

namespace live_test {

using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;

inline void NoSleep(int) {}
inline int SilentTimer(long)
{
    return 1;
}

class LiveScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        ASSERT_EQ(BoardSetWallTime(kWallTime), 1);
        MakeDefaultSetting();
        GuiComSetSleeper(NoSleep);
        main.reset(new kdtest::FakePeer(1000, "fake kdmain"));
        ASSERT_TRUE(main->Ok());
        ASSERT_TRUE(screens.Start(0, SilentTimer));
        Sync();
    }
    void TearDown() override { GuiComSetSleeper(nullptr); }

    // An alive tick, as the timer gives one each second; then everything
    // sent before has been handled and what the screen asked for has gone out.
    void Sync()
    {
        int32_t id = GUI_TIMER_ID_GUI_ALIVE;
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_TIMER, &id, sizeof(id)));
        ASSERT_TRUE(kdscreen_test::ScreensSettled(*main));
    }
    void Command(int id, const KDMAIN_INFO& info)
    {
        ASSERT_TRUE(main->Send(2000, id, &info, sizeof(info)));
        Sync();
    }
    // A notice whose record kdscreen does not read: a zeroed one of its size.
    void Bare(int id)
    {
        std::vector<char> record(static_cast<size_t>(std::max(0, IpcRecordSize(id))), 0);
        ASSERT_TRUE(main->Send(2000, id, record.data(), static_cast<int>(record.size())));
        Sync();
    }
    void Drive(const KDMAIN_INFO& info = DriveInfo()) { Command(IPC_MSG_ID_KDSCREEN_DRIVE_START, info); }
    void Park(const KDMAIN_INFO& info = ParkInfo()) { Command(IPC_MSG_ID_KDSCREEN_PARK_START, info); }
    void Press(int x, int y)
    {
        int32_t at[3] = {x, y, 0};
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at)));
    }
    void Release(int x, int y)
    {
        int32_t at[3] = {x, y, 120};
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at)));
    }
    void Tap(int x, int y)
    {
        Press(x, y);
        Release(x, y);
        Sync();
    }
    void Tick(int timer)
    {
        int32_t id = timer;
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_TIMER, &id, sizeof(id)));
        Sync();
    }
    void SpeedCam(int id, int limit, int speed, int kind, int distance)
    {
        // SPEEDCAM_INFO: the kind byte, then limit, speed, the rest of the kind, distance.
        uint8_t record[20];
        memset(record, 0, sizeof(record));
        record[0] = static_cast<uint8_t>(kind);
        int32_t words[4] = {limit, speed, 0, distance};
        memcpy(record + 4, words, sizeof(words));
        ASSERT_TRUE(main->Send(2000, id, record, sizeof(record)));
        Sync();
    }
    // The payload word of the last record with this id, -1000 when none came.
    int LastWord(int id, int timeoutMs = 2000)
    {
        if (!main->WaitFor(id, timeoutMs)) return -1000;
        int32_t word = -1000;
        for (auto& r : main->Messages())
            if (r.message.id == id) word = r.message.size >= 4 ? *reinterpret_cast<const int32_t*>(r.message.data) : -1;
        return word;
    }
    // The ids kdmain received, in order, without the alive reports, the
    // touch echoes of the framework and the keep-alives of Sync.
    std::vector<int> Requests()
    {
        std::vector<int> ids;
        for (auto& r : main->Messages()) {
            int id = r.message.id;
            if (id == IPC_MSG_ID_KDMAIN_GUI_ALIVE || id == IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE ||
                id == IPC_MSG_ID_KDMAIN_GUI_TOUCH || id == IPC_MSG_ID_KDMAIN_WIFI_KEEPALIVE)
                continue;
            ids.push_back(id);
        }
        return ids;
    }
    int StateIcon()
    {
        for (int i = 0; i < 12; i++) {
            Tick(GUI_TIMER_ID_DATETIME);
            if (Mark(16, 25) >= 0) return Mark(16, 25);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return -1;
    }
    // With KD_LIVE_DUMP naming a folder, the screen as a BMP there, to look at.
    void Dump(const char* name)
    {
        const char* folder = getenv("KD_LIVE_DUMP");
        if (folder == nullptr) return;
        SDL_SaveBMP(Screen(), (std::string(folder) + "/" + name + ".bmp").c_str());
    }
    CRecording* Live() { return GuiGetRecordingApp(); }
    SDL_Surface* Screen() { return GuiGetOriginSurface(); }
    int Mark(int x, int y) { return MarkAt(Screen(), x, y); }
    uint32_t Colour(int index) { return GetGuiColorByIndex(GuiGetSurface(), index); }

    kdscreen_test::GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> main;
    kdscreen_test::ScreenThreads screens;   // ends before the peer and the board
};

}  // namespace live_test
