// Helpers of kdscreen's tests: a board with the drawing set-up running, and
// probes of the pixels on a surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filelist.h"
#include "gui_apps.h"
#include "gui_ipc.h"
#include "gui_main.h"
#include "guiapi.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "marked_pictures.h"
#include "picture_mark.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "timer_service.h"

namespace kdscreen_test {

// The X display the next GuiBoard shows its window on; empty: none.
inline std::string& GuiBoardDisplay()
{
    static std::string display;
    return display;
}

// A fresh board (the marked pictures and the font installed) with SDL
// started on the dummy video driver, or in a window on GuiBoardDisplay() when
// one is named. The cases of a test program share the process, so the
// settings store (a program static) is started again on each board: with that
// board's values and nothing marked changed by the case before.
class GuiBoard {
public:
    GuiBoard()
    {
        if (GuiBoardDisplay().empty()) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            unsetenv("DISPLAY");   // a window's display of the case before
        } else {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("DISPLAY", GuiBoardDisplay().c_str(), 1);
        }
        GuiDebugInit();
        if (!board.Ok()) return;
        std::string error;
        if (!LayMarkedPictures(board.Root(), &error)) {
            ADD_FAILURE() << error;
            return;
        }
        SettingLoad(0);
        ClearSettingUpdate();
        ok = SDLInit() == 1 && GuiGetSurface() != nullptr && GuiGetOriginSurface() != nullptr;
    }
    ~GuiBoard()
    {
        if (ok) SDLDestroy();
    }
    kdtest::BoardFolder board;
    bool ok = false;
};

// The timer's ticks for the screens, as kdscreen's own callback sends them,
// unless a test holds them back while it reads what the ticks change: those
// that came meanwhile go out, in order, when it lets go.
class TickGate {
public:
    static int Forward(long id)
    {
        std::lock_guard<std::mutex> hold(Lock());
        if (Held() > 0) {
            Waiting().push_back(id);
            return 1;
        }
        return GuiTimerCallback(id);
    }

    class Hold {
    public:
        Hold()
        {
            std::lock_guard<std::mutex> hold(Lock());
            Held()++;
        }
        ~Hold()
        {
            std::lock_guard<std::mutex> hold(Lock());
            if (--Held() > 0) return;
            for (long id : Waiting()) GuiTimerCallback(id);
            Waiting().clear();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static int& Held()
    {
        static int held = 0;
        return held;
    }
    static std::vector<long>& Waiting()
    {
        static std::vector<long> waiting;
        return waiting;
    }
};

// kdscreen running in the test process: the screens, the timer service and
// the UI request and IPC receive threads, from a start mode. The ticks go
// through the gate; a test that delivers the ticks itself gives a timer
// callback that sends nothing.
class ScreenThreads {
public:
    bool Start(int startMode, int (*timerCallback)(long) = TickGate::Forward)
    {
        if (SystemMessageInit(GUI_SYSTEM_MESSAGE_KEY, "test") != 1) return false;
        TimerInit("Gui", 52, timerCallback);
        GuiIpcClearCopies();
        FileListInit();
        GuiAppInit();
        g_guiUiThreadRun = 1;
        g_guiIpcThreadRun = 1;
        ui_ = std::thread([] { GuiThread(nullptr); });
        ipc_ = std::thread([startMode] { IPCGuiInterfaceThread(reinterpret_cast<void*>(startMode)); });
        started_ = true;
        return true;
    }
    ~ScreenThreads()
    {
        if (!started_) return;
        g_guiIpcThreadRun = 0;
        g_guiUiThreadRun = 0;
        ipc_.join();
        ui_.join();
        TimerDestroy();
        GuiAppDestroy();
        FileListDeinit();
        SystemMessageRemove();
    }

private:
    std::thread ui_, ipc_;
    bool started_ = false;
};

// The UI request thread has sent out what the screens asked of it so far: it
// forwards a keep-alive request (one no screen makes) behind the earlier ones.
inline bool UiRequestsSent(kdtest::FakePeer& main)
{
    size_t before = main.Count(IPC_MSG_ID_KDMAIN_WIFI_KEEPALIVE);
    SYSTEM_MESSAGE request = {GUI_MSG_TYPE_UI, GUI_MSG_ID_UI_WIFI_KEEPALIVE, 0, 0, nullptr};
    if (SystemMessageSend(&request) != 1) return false;
    return main.WaitForCount(IPC_MSG_ID_KDMAIN_WIFI_KEEPALIVE, before + 1);
}

// Everything sent to the screens so far has been handled and what they asked
// for has gone out. kdscreen does nothing with record 2109: once the queue is
// empty its receive thread has taken it, so it was done with every record
// before it.
inline bool ScreensSettled(kdtest::FakePeer& main)
{
    if (!main.Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_SD_ERROR_FORMAT_REQUEST)) return false;
    return kdtest::WaitUntil(kdtest::IpcQueueEmpty) && UiRequestsSent(main);
}

// Pushes and the video under the screen change the screen surface and the
// pushed layer under the screen lock: a read of either holds it.
class ScreenHold {
public:
    explicit ScreenHold(SDL_Surface* s) : held_(s != nullptr && (s == GuiGetOriginSurface() || s == GuiGetLayerSurface()))
    {
        if (held_) GuiScreenLock(1);
    }
    ~ScreenHold()
    {
        if (held_) GuiScreenLock(0);
    }
    ScreenHold(const ScreenHold&) = delete;
    ScreenHold& operator=(const ScreenHold&) = delete;

private:
    bool held_;
};

// A pixel of a surface the caller holds still.
inline uint32_t RawPixel(SDL_Surface* s, int x, int y)
{
    uint32_t value;
    memcpy(&value, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return value;
}

inline uint32_t Pixel(SDL_Surface* s, int x, int y)
{
    ScreenHold hold(s);
    return RawPixel(s, x, y);
}

inline void SetPixel(SDL_Surface* s, int x, int y, uint32_t value)
{
    memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, &value, 4);
}

// Pixels of light ink (words on a dark ground) in the rectangle.
inline int LightInk(SDL_Surface* s, int x, int y, int w, int h)
{
    int count = 0;
    for (int row = y; row < y + h; row++)
        for (int column = x; column < x + w; column++) {
            uint32_t p = Pixel(s, column, row);
            count += ((p >> 16) & 0xff) > 190 && ((p >> 8) & 0xff) > 190 && (p & 0xff) > 190;
        }
    return count;
}

// Which picture of the marked set has its top-left corner at (x, y); -1 for none.
inline int MarkAt(SDL_Surface* s, int x, int y)
{
    ScreenHold hold(s);
    return PictureMarkAt(s->pixels, s->pitch, s->w, s->h, x, y);
}

// The same mark, mirrored, in the bottom-right corner of a whole picture.
inline int MarkAtBottomRight(SDL_Surface* s)
{
    ScreenHold hold(s);
    return PictureMarkAt(s->pixels, s->pitch, s->w, s->h, s->w - 1, s->h - 1, true);
}

// A 32-bit surface with the frame buffer's layout (alpha in the top byte).
inline SDL_Surface* MakeSurface(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
}

}  // namespace kdscreen_test
