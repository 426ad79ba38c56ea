// Time to draw a full window of 50 components, to switch screens, and to
// redraw the whole live view with its bar and status area, each a median over
// 1,000 single runs:
//   build/bench/kdscreen_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "gui.h"
#include "gui_apps.h"
#include "gui_ipc.h"
#include "guiapi.h"
#include "harness.h"
#include "recording.h"
#include "system_message_service.h"
#include "timer_service.h"
#include "window_base.h"

namespace {

int SilentTimer(long)
{
    return 1;
}

// One board and one drawing set-up for the whole run. The screens' timers
// run without delivering anything and their requests stay in the queue,
// which each run empties untimed.
struct Display {
    Display()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        board.reset(new kdtest::BoardFolder());
        ok = board->Ok() && SDLInit() == 1 && GuiGetSurface() != nullptr;
        if (!ok) return;
        SystemMessageInit(GUI_SYSTEM_MESSAGE_KEY, "bench");
        TimerInit("Gui", GUI_TIMER_COUNT, SilentTimer);
    }
    std::unique_ptr<kdtest::BoardFolder> board;
    bool ok = false;
};

Display& TheDisplay()
{
    static Display display;
    return display;
}

// The screen table with the live screen shown, made once.
void Screens()
{
    static bool built = false;
    if (built) return;
    GuiIpcClearCopies();
    KDMAIN_INFO* info = GetBlackBoxAppInfo();
    info->recordStatus = 1;
    info->gpsStatus = 2;
    info->gpsSpeed = 87.0f;
    info->voltageLevel = 12.4f;
    info->setupHelperCount = 2;
    GuiAppInit();
    SetAppID(1);
    built = true;
}

// Ten components of each kind spread over the screen; the texts are the
// warning strings, drawn over the pictures.
std::unique_ptr<CWindowBase> FullWindow()
{
    std::unique_ptr<CWindowBase> w(new CWindowBase(0, "bench", 0, 0, 800, 480, GuiGetSurface(), GuiGetFont()));
    for (int i = 0; i < 10; i++) {
        int x = (i % 5) * 160, y = (i / 5) * 240;
        QW_RECT rect = {i, x, y, 160, 240, 0, {26, 27, 37}, 0, 0};
        w->AddComponent(QW_KIND_RECT, &rect);
        QW_IMAGE image;
        memset(&image, 0, sizeof(image));
        image = {i, x + 8, y + 8, 64, 40, 0, {-1, -1, -1}, 0, 0, {190 + i, 191 + i, 192 + i}, 100 + i, 0};
        w->AddComponent(QW_KIND_IMAGE, &image);
        QW_BUTTON button;
        memset(&button, 0, sizeof(button));
        button = {i, x + 8, y + 56, 140, 48, 0, {2, 3, 4}, x + 12, y + 60, {60 + i, 61 + i, 62 + i},
                  0, 0, 0, 0, 1, 1, 20, {0, 0, 0}, {-1, -1, -1}, 200 + i, 0};
        w->AddComponent(QW_KIND_BUTTON, &button);
        QW_BG_BUTTON bg;
        memset(&bg, 0, sizeof(bg));
        bg = {i, x + 8, y + 112, 140, 48, 0, {831, 831, 831}, x + 20, y + 116, {800, 801, 802},
              0, 0, 0, 0, 1, 1, 20, {0, 0, 0}, {-1, -1, -1}, 300 + i, 0};
        w->AddComponent(QW_KIND_BG_BUTTON, &bg);
        QW_STRING text;
        memset(&text, 0, sizeof(text));
        text = {i, x, y + 170, 160, 60, 0, {-1, -1, -1}, 1, 1, 16, {0, 5, 7}, {i % 4, i % 4, i % 4}, 0, 0};
        w->AddComponent(QW_KIND_STRING, &text);
    }
    return w;
}

void BM_DrawFullWindow(benchmark::State& state)
{
    if (!TheDisplay().ok) {
        state.SkipWithError("no drawing set-up (board or SDL)");
        return;
    }
    std::unique_ptr<CWindowBase> w = FullWindow();
    for (auto _ : state) w->DrawAll(1);
    state.counters["components"] = 50;
}
BENCHMARK(BM_DrawFullWindow)->Iterations(1)->Repetitions(1000)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_SwitchScreens(benchmark::State& state)
{
    if (!TheDisplay().ok) {
        state.SkipWithError("no drawing set-up (board or SDL)");
        return;
    }
    Screens();
    // Every switch exits the shown screen and reloads the other: both draw
    // their whole window and push it.
    static int next = 6;
    for (auto _ : state) {
        SetAppID(next);
        next = next == 6 ? 1 : 6;
    }
}
BENCHMARK(BM_SwitchScreens)->Iterations(1)->Repetitions(1000)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// A tap on the video with the bar hidden: the live view is redrawn whole,
// the video cleared, the title-bar icons, the status area with date, time
// and speed, and the bar with its buttons, then pushed to the display.
void BM_LiveViewRedraw(benchmark::State& state)
{
    if (!TheDisplay().ok) {
        state.SkipWithError("no drawing set-up (board or SDL)");
        return;
    }
    Screens();
    SetAppID(1);
    CRecording* live = GuiGetRecordingApp();
    live->onTimerEvent(TIMER_MESSAGE{GUI_TIMER_ID_LIVEMENU_OFF});   // the bar hidden, untimed
    SystemMessageClear(GUI_MSG_TYPE_UI);
    MOUSE_MESSAGE down = {GUI_MSG_ID_UI_MOUSE_DOWN, 400, 200, 0, {0}};
    MOUSE_MESSAGE up = {GUI_MSG_ID_UI_MOUSE_UP, 400, 200, 0, {0}};
    for (auto _ : state) {
        live->onMouseEvent(down);
        live->onMouseEvent(up);
    }
    if (live->GetStep() != LIVE_GUI_STEP_LIVEMENU) state.SkipWithError("the tap did not redraw the live view");
}
BENCHMARK(BM_LiveViewRedraw)
    ->Iterations(1)
    ->Repetitions(1000)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
