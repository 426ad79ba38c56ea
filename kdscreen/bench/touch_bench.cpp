// Touch to pixels: from a press sample written to the board's touch node to
// the screen showing the pressed key, through the touch driver's thread, the
// IPC queue, the receive thread, the notification screen and the push to the
// display. 1,000 taps on the NO key of the format question, /1 while a camera
// writes 30 pictures a second into the video plane under the screen; the
// median and the 99th percentile are the counters:
//   unshare --ipc build/bench/kdscreen_touch_bench   (a queue of its own)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui_apps.h"
#include "gui_ipc.h"
#include "gui_main.h"
#include "guiapi.h"
#include "harness.h"
#include "ipc_service.h"
#include "marked_pictures.h"
#include "picture_mark.h"
#include "plane_feed.h"
#include "popup.h"
#include "system_message_service.h"
#include "timer_service.h"
#include "touch.h"

namespace {

using Clock = std::chrono::steady_clock;

// The corner mark of the picture at (x, y) of the screen surface.
int MarkAt(SDL_Surface* s, int x, int y)
{
    return PictureMarkAt(s->pixels, s->pitch, s->w, s->h, x, y);
}

bool WaitForMark(SDL_Surface* s, int x, int y, int mark, int timeoutMs)
{
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (MarkAt(s, x, y) != mark) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void NoSleep(int) {}

void BM_TouchToPixels(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    kdtest::BoardFolder board;
    std::string error;
    if (!board.Ok() || !kdscreen_test::LayMarkedPictures(board.Root(), &error) || SDLInit() != 1) {
        state.SkipWithError(("no board or drawing set-up " + error).c_str());
        return;
    }
    // The screen's pauses after a key would only stretch the run.
    GuiComSetSleeper(NoSleep);
    IPCMessageInit(1, "bench");
    kdtest::FakePeer kdmain(1000, "fake kdmain");   // takes what the screen tells kdmain
    SystemMessageInit(GUI_SYSTEM_MESSAGE_KEY, "bench");
    TimerInit("Gui", 52, GuiTimerCallback);
    GuiAppInit();
    g_guiUiThreadRun = 1;
    g_guiIpcThreadRun = 1;
    std::thread ui([] { GuiThread(nullptr); });
    std::thread ipc([] { IPCGuiInterfaceThread(reinterpret_cast<void*>(12)); });   // the format question
    SDL_Surface* screen = GuiGetOriginSurface();
    kdscreen_test::PlaneFeed feed;
    if (state.range(0) == 1 && feed.Open()) feed.Start(30);
    const int keyX = 58, keyY = 315;   // NO: pictures 834, pressed 835
    const int rawX = TouchPanelRawX(229, 371), rawY = TouchPanelRawY(229, 371);
    std::vector<double> ms;
    bool ok = WaitForMark(screen, keyX, keyY, 834, 5000);
    for (auto _ : state) {
        if (!ok) break;
        auto start = Clock::now();
        TouchPanelWriteSample(rawX, rawY, 255);
        ok = WaitForMark(screen, keyX, keyY, 835, 2000);
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000);
        TouchPanelWriteSample(rawX, rawY, 0);
        ok = ok && WaitForMark(screen, keyX, keyY, 834, 2000);
        // The driver reports again once the release was handled.
        while (ok && appList.touch != nullptr && appList.touch->IsWait())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ok) state.SkipWithError("a tap did not show on the screen");
    feed.Stop();
    g_guiIpcThreadRun = 0;
    g_guiUiThreadRun = 0;
    ipc.join();
    ui.join();
    TimerDestroy();
    GuiAppDestroy();
    SystemMessageRemove();
    IPCMessageRemove();
    SDLDestroy();
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_TouchToPixels)->Arg(0)->Arg(1)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
