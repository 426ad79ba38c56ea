// kdscreen's threads on a board with a fake kdmain on the real queue, for
// the settings screen: entering it as kdmain does, taps, timer ticks, the
// requests kdmain received and the picture at a component's corner.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_list.h"
#include "gui_resource.h"
#include "gui_ipc.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "kdscreen_test_util.h"
#include "popup.h"
#include "setting.h"
#include "settings_store.h"
#include "test_main.h"
#include "timer_service.h"

namespace setting_test {

inline void NoSleep(int) {}

using Stores = std::vector<std::pair<int, int>>;

// Centres of the keys every page shares.
const int kLiveX = 66, kLiveY = 256;     // LIVE (13, 203, 106, 106)
const int kBackX = 66, kBackY = 387;     // BACK (13, 334, 106, 106), RETURN on the main menu
const int kInfoX = 66, kInfoY = 173;     // INFO of the main menu
const int kYesX = 571, kNoX = 229, kOkX = 400, kAnswerY = 371;

// The centre of a tile: column 0-2, row 0-1.
inline std::pair<int, int> Tile(int column, int row)
{
    return {152 + 216 * column + 108, 240 * row + 120};
}

class SettingScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        GuiComSetSleeper(NoSleep);
        main.reset(new kdtest::FakePeer(IPC_MSG_TYPE_KDMAIN, "fake kdmain"));
        ASSERT_TRUE(main->Ok());
        ASSERT_TRUE(threads.Start(0));
        ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GUI_ALIVE)) << "kdscreen runs";
    }
    void TearDown() override { GuiComSetSleeper(nullptr); }

    // kdmain switches the screen to the settings, as after its stop handshake.
    void Enter()
    {
        size_t before = main->Count(IPC_MSG_ID_KDMAIN_ENTER_SETTING);
        ASSERT_TRUE(main->Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_GOTO_SETTING));
        ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_ENTER_SETTING, before + 1));
        Settle();
    }
    void Tap(int x, int y)
    {
        int32_t at[3] = {x, y, 0};
        ASSERT_TRUE(main->Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at)));
        at[2] = 120;
        ASSERT_TRUE(main->Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at)));
        releases_++;
        Settle();
    }
    void Tap(std::pair<int, int> at) { Tap(at.first, at.second); }
    void Taps(const std::vector<std::pair<int, int>>& path)
    {
        for (const auto& at : path) Tap(at);
    }
    void Tick(int timer)
    {
        int32_t id = timer;
        ASSERT_TRUE(main->Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_TIMER, &id, sizeof(id)));
        Settle();
    }
    void Tell(int id)
    {
        KDMAIN_INFO info;
        memset(&info, 0, sizeof(info));
        ASSERT_TRUE(main->Send(IPC_MSG_TYPE_KDSCREEN, id, &info, sizeof(info)));
        Settle();
    }
    // Everything sent before has been handled: the receive thread answers
    // each release with 1053 before it hands the release on, so the answer
    // to this release comes only after every earlier message was handled;
    // then what the screen asked the UI request thread for has gone out.
    void Settle()
    {
        int32_t off[3] = {799, 479, 0};
        ASSERT_TRUE(main->Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_MOUSE_UP, off, sizeof(off)));
        releases_++;
        ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE, releases_));
        ASSERT_TRUE(kdscreen_test::UiRequestsSent(*main));
    }
    // Forgets what kdmain received so far.
    void ClearRequests()
    {
        Settle();
        main->Clear();
        releases_ = 0;
    }
    // The ids kdmain was sent, in order, without the heartbeat, the releases'
    // echo and the settle's keep-alive.
    std::vector<int> Requests() const
    {
        std::vector<int> ids;
        for (const auto& r : main->Messages()) {
            int id = r.message.id;
            if (id != IPC_MSG_ID_KDMAIN_GUI_ALIVE && id != IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE &&
                id != IPC_MSG_ID_KDMAIN_GUI_EFFECT_SOUND && id != IPC_MSG_ID_KDMAIN_GUI_TOUCH &&
                id != IPC_MSG_ID_KDMAIN_WIFI_KEEPALIVE)
                ids.push_back(id);
        }
        return ids;
    }
    // The payload word of the last record with this id, -1000 when none came.
    int LastWord(int id, int timeoutMs = 2000)
    {
        if (!main->WaitFor(id, timeoutMs)) return -1000;
        int32_t word = -1000;
        for (const auto& r : main->Messages())
            if (r.message.id == id) word = r.message.size >= 4 ? *reinterpret_cast<const int32_t*>(r.message.data) : -1;
        return word;
    }
    // The picture of the marked set whose corner lies at (x, y) of the display.
    int Mark(int x, int y) { return kdscreen_test::MarkAt(GuiGetOriginSurface(), x, y); }
    uint32_t PixelAt(int x, int y) { return kdscreen_test::Pixel(GuiGetOriginSurface(), x, y); }
    CSetting* Screen() { return static_cast<CSetting*>(appList.app[GUI_APP_SETTING]); }
    const char* WindowName() { return Screen()->GetWindow() ? Screen()->GetWindow()->GetName() : "(none)"; }
    // With KD_SCREENSHOT_DIR set, the display as NAME.bmp there, for a person to look at.
    void Shot(const char* name)
    {
        const char* folder = getenv("KD_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0') return;
        SDL_SaveBMP(GuiGetOriginSurface(), (std::string(folder) + "/" + name + ".bmp").c_str());
    }
    // Values written and saved, as another process would load them.
    void Store(const Stores& values)
    {
        for (const auto& v : values) SaveSettingValue(v.first, v.second);
        ASSERT_EQ(SettingSave(1), 1);
    }
    int Stored(int id)
    {
        SettingLoad(0);
        return GetSettingValue(id);
    }
    // The screen was left for the live view: the exit request with menu-on 0.
    bool LeftForLive(int timeoutMs = 3000) { return LastWord(IPC_MSG_ID_KDMAIN_EXIT_SETTING, timeoutMs) == 0; }

    kdscreen_test::GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> main;
    kdscreen_test::ScreenThreads threads;   // after the board: stopped before it goes
    size_t releases_ = 0;                     // releases sent since the last ClearRequests
};

}  // namespace setting_test
