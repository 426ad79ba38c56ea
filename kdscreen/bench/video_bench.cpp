// The video under the screen: kdscreen shows the live view while a camera
// writes 30 pictures a second into the board's video plane for 10 s.
//  - BM_LiveViewAt30Pictures/0: the kdscreen program on SDL's dummy driver,
//    /1: in a window of a virtual X server. Counters: kdscreen's CPU as a
//    share of one core; under x11 also the time from each picture written
//    into the plane to the X server showing it (median, 99th percentile) and
//    the share of pictures the window showed before the next one came.
//  - BM_PlaneToComposedFrame: the same time on the dummy driver, where the
//    composed frame in kdscreen's screen surface is what there is to see
//    (kdscreen's screens run in this process).
//   build/bench/kdscreen_video_bench   (takes a private IPC namespace itself)
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui.h"
#include "gui_apps.h"
#include "gui_ipc.h"
#include "guiapi.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "live_info.h"
#include "plane_feed.h"
#include "system_message_service.h"
#include "timer_service.h"
#include "x11_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using kdscreen_test::PlaneFeed;

const int kPictures = 300;   // 10 s at 30 a second
const auto kPeriod = std::chrono::microseconds(1000000 / 30);
// A point of the live view where the video shows through.
const int kProbeX = 400, kProbeY = 200;

bool PrivateIpc()
{
    static int done = unshare(CLONE_NEWIPC) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0 ? 1 : -1;
    return done > 0;
}

// User and system clock ticks of a process.
long Ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = text.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; i++) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

struct Latencies {
    std::vector<double> ms;
    int missed = 0;
    void Report(benchmark::State& state)
    {
        int total = static_cast<int>(ms.size()) + missed;
        state.counters["shown_share"] = total ? static_cast<double>(ms.size()) / total : 0;
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
};

// Writes kPictures pictures at the camera's pace; after each, `shown(n)` is
// asked until it is true or the next picture is due.
template <typename Shown>
Latencies Feed(PlaneFeed& feed, Shown shown, int pictures = kPictures)
{
    Latencies result;
    auto due = Clock::now();
    for (int i = 0; i < pictures; i++) {
        std::this_thread::sleep_until(due);
        due += kPeriod;
        int n = feed.PutNext();
        auto written = Clock::now();
        bool seen = false;
        while (!(seen = shown(n)) && Clock::now() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (seen)
            result.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
        else
            result.missed++;
        if (due < Clock::now()) due = Clock::now();
    }
    return result;
}

void BM_LiveViewAt30Pictures(benchmark::State& state)
{
    bool x11 = state.range(0) == 1;
    if (!PrivateIpc()) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    std::unique_ptr<kdscreen_test::VirtualDisplay> server;
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy"};
    if (x11) {
        server = std::make_unique<kdscreen_test::VirtualDisplay>();
        if (server->Name().empty()) {
            state.SkipWithError("no virtual X server (Xvfb)");
            return;
        }
        env = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server->Name()};
    }
    kdtest::BoardFolder board;
    PlaneFeed feed;
    if (!board.Ok() || !feed.Open()) {
        state.SkipWithError("no board");
        return;
    }
    // kdmain's word to show the live view of a unit recording while driving.
    kdtest::FakePeer kdmain(1000, "fake kdmain");
    kdtest::Program screen(board, "kdscreen", {}, env);
    KDMAIN_INFO info = live_test::DriveInfo();
    if (!kdmain.Ok() || !screen.Start() || !kdmain.WaitFor(IPC_MSG_ID_KDMAIN_GUI_ALIVE, 20000) ||
        !kdmain.Send(2000, IPC_MSG_ID_KDSCREEN_DRIVE_START, &info, sizeof(info)) ||
        !screen.WaitForLine("Start - DRIVE", 20000)) {
        state.SkipWithError(("kdscreen did not show the live view:\n" + screen.Log()).c_str());
        return;
    }
    std::unique_ptr<kdscreen_test::ScreenReader> reader;
    if (x11) reader = std::make_unique<kdscreen_test::ScreenReader>(server->Name());
    std::vector<uint32_t> probe;
    auto shown = [&](int n) {
        return reader && reader->Read(kProbeX, kProbeY, 1, 1, &probe) && PlaneFeed::Is(probe[0], n, kProbeX, kProbeY);
    };
    long hz = sysconf(_SC_CLK_TCK);
    Feed(feed, shown, 30);   // a second for the screen to settle, untimed
    for (auto _ : state) {
        long before = Ticks(screen.Pid());
        auto start = Clock::now();
        Latencies latencies = Feed(feed, shown);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        long after = Ticks(screen.Pid());
        state.counters["kdscreen_cpu_percent"] = 100.0 * static_cast<double>(after - before) / hz / seconds;
        if (x11) latencies.Report(state);
    }
    screen.Stop();
}
BENCHMARK(BM_LiveViewAt30Pictures)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

int SilentTimer(long)
{
    return 1;
}

void BM_PlaneToComposedFrame(benchmark::State& state)
{
    if (!PrivateIpc()) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    kdtest::BoardFolder board;
    PlaneFeed feed;
    if (!board.Ok() || !feed.Open() || SDLInit() != 1) {
        state.SkipWithError("no board or drawing set-up");
        return;
    }
    SystemMessageInit(GUI_SYSTEM_MESSAGE_KEY, "bench");
    TimerInit("Gui", GUI_TIMER_COUNT, SilentTimer);
    GuiAppInit();
    *GetBlackBoxAppInfo() = live_test::DriveInfo();
    SetAppID(GUI_APP_RECORDING);   // the live view
    SDL_Surface* screen = GuiGetOriginSurface();
    auto shown = [&](int n) {
        uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(screen->pixels) +
                                                       kProbeY * screen->pitch)[kProbeX];
        return PlaneFeed::Is(p, n, kProbeX, kProbeY);
    };
    Feed(feed, shown, 30);
    for (auto _ : state) Feed(feed, shown).Report(state);
    TimerDestroy();
    GuiAppDestroy();
    SystemMessageRemove();
    SDLDestroy();
}
BENCHMARK(BM_PlaneToComposedFrame)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
