// The player's speed on a one-minute recording of a 1920x1080 and a 1280x720
// camera made by the recorder stand-in (made once, kept in the build tree):
//  - decode and compose played as fast as it goes (the framework unpaced),
//    against ffmpeg decoding the same file in the same run; every picture is
//    decoded, and composed unless the next one overwrites it unseen;
//  - the CPU of kdreplay playing it in real time, and the pictures a second
//    reaching the plane (every one of the recording's 30);
//  - the time from a play request to the first picture in the video plane.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_plane.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "kdreplay_info.h"
#include "player.h"
#include "player_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
// Path on the simulated board: PlayerOnBoard copies the fixture here and its Play() names the same
// path to kdreplay, so both must use this constant.
const char* const kRecording = "/mnt/mmc/Normal/20240501-12h00m00s_N.avi";

// Moves this process into its own IPC namespace, which programs started later inherit, so their
// message queues stay apart from the host's. The plain unshare needs privilege; the second form
// gets it through a new user namespace, which the kernel grants only to a single-threaded process.
// The static keeps the outcome (1 or -1), so a later benchmark reuses it and does not unshare
// again.
bool PrivateIpc()
{
    static int done = unshare(CLONE_NEWIPC) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0 ? 1 : -1;
    return done > 0;
}

// Returns an empty path on failure, after marking the benchmark as skipped; the caller then has
// only to return. The recipe gives 60 s at 30 pictures a second, so 1800 pictures per camera.
std::string Recording(benchmark::State& state)
{
    playertest::RecordingRecipe recipe;
    recipe.name = "bench_1080p_720p_60s.avi";
    recipe.seconds = 60;
    recipe.fps = 30;
    recipe.cameras = {"1920x1080@7000000", "1280x720@5000000"};
    std::string why;
    std::string path = playertest::FixtureRecording(recipe, &why);
    if (path.empty()) state.SkipWithError(("no recording: " + why).c_str());
    return path;
}

// Takes a copy because it sorts, leaving the caller's order alone. The list must hold at least one
// value: an empty one would index before its start.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An odd count takes the middle value and an even one the mean of the middle two: {1, 2, 3, 4}
    // gives (2 + 3) / 2 = 2.5.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// User and system seconds of this process (who = RUSAGE_SELF) or of its ended children.
double CpuSeconds(int who)
{
    struct rusage u;
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of a command; its CPU seconds in *cpu.
double TimeCommand(const std::vector<std::string>& argv, double* cpu)
{
    // RUSAGE_CHILDREN is a running total over the children already waited for, so only the
    // difference across the run belongs to this command.
    double before = CpuSeconds(RUSAGE_CHILDREN);
    Clock::time_point t0 = Clock::now();
    int status = playertest::RunStdout(argv, nullptr);
    double wall = Since(t0);
    *cpu = CpuSeconds(RUSAGE_CHILDREN) - before;
    return status == 0 ? wall : -1;
}

// The inset covers the top right quarter of the 800x480 screen, on layer 2 above the full
// picture's layer 1.
qmrplayer::Player* MakeWindows(qmrplayer::Player* p)
{
    // Stream 0 full screen, stream 1 the inset above it: both are composed.
    QMRPLAYER_DISPLAY full{}, inset{};
    full.x = 0, full.y = 0, full.width = 800, full.height = 480, full.layer = 1, full.shown = 1;
    inset.x = 400, inset.y = 0, inset.width = 400, inset.height = 240, inset.layer = 2, inset.shown = 1;
    inset.index = 1;
    p->SetDisplay(1, inset, 1);
    p->SetDisplay(0, full, 0);
    return p;
}

void BM_DecodeAndComposeAgainstFfmpeg(benchmark::State& state)
{
    kdtest::BoardFolder board;
    std::string file = Recording(state);
    if (file.empty()) return;
    std::vector<double> player, ffmpegDefault, ffmpegVideo, playerCpu, ffmpegCpu;
    double frames = 0, composed = 0, cpu = 0;
    for (auto _ : state) {
        // The player and both ffmpeg commands take turns within each round, so a change in the
        // machine's load touches all of them; the medians over five rounds then drop a single
        // outlier.
        for (int run = 0; run < 5; run++) {
            qmrplayer::Player p(1, nullptr, nullptr);
            p.SetPaced(false);
            size_t failed = 0;
            if (!p.SetMedia({file}, false, &failed).empty()) {
                state.SkipWithError("the recording was refused");
                return;
            }
            MakeWindows(&p);
            // The clocks start after SetMedia and the window set-up, so opening the file is not
            // part of the player's time, while ffmpeg's time covers its whole process.
            double cpu0 = CpuSeconds(RUSAGE_SELF);
            Clock::time_point t0 = Clock::now();
            p.Play();
            p.WaitForEnd(300000);
            player.push_back(Since(t0));
            playerCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu0);
            frames = static_cast<double>(p.Presented());
            composed = static_cast<double>(p.Composed());
            // Without -map, ffmpeg picks a single video stream; the second command's "-map 0:v"
            // decodes both cameras, which is the work nearer to the player's. CPU time is kept for
            // the first command only.
            ffmpegDefault.push_back(
                TimeCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}, &cpu));
            ffmpegCpu.push_back(cpu);
            ffmpegVideo.push_back(
                TimeCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v", "-f", "null", "-"}, &cpu));
        }
    }
    double mine = Median(player);
    state.counters["player_s"] = mine;
    state.counters["player_cpu_s"] = Median(playerCpu);
    state.counters["ffmpeg_cpu_s"] = Median(ffmpegCpu);
    state.counters["player_pictures_per_s"] = frames / mine;
    state.counters["player_composed"] = composed;
    state.counters["ffmpeg_s"] = Median(ffmpegDefault);
    state.counters["ffmpeg_all_video_s"] = Median(ffmpegVideo);
    // Above 1 the player is the faster one: 6 s for ffmpeg against 4 s for the player gives 1.5.
    state.counters["throughput_vs_ffmpeg"] = Median(ffmpegDefault) / mine;
    state.counters["throughput_vs_ffmpeg_all_video"] = Median(ffmpegVideo) / mine;
}

// Gives an empty name when the process is gone, because the read then fails.
std::string ProcessName(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// kdreplay with a fake screen on a board holding the recording.
struct PlayerOnBoard {
    explicit PlayerOnBoard(const std::string& file)
    {
        std::filesystem::create_directories(board.Path("/mnt/mmc/Normal"));
        std::filesystem::copy_file(file, board.Path(kRecording));
        // A screen process on the board, so the player answers the fake screen.
        screenProcess = std::make_unique<kdtest::Program>(board, "kdscreen");
        player = std::make_unique<kdtest::Program>(board, "kdreplay");
        ok = board.InstallProgram(KDREPLAY_STANDIN_KDSCREEN) && screenProcess->Start() && plane.Open();
        // The player looks for the screen by name when it starts.
        for (int i = 0; ok && i < 200 && ProcessName(screenProcess->Pid()) != "kdscreen"; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The wait above lasts at most about 2 s (200 times 10 ms). The line awaited here shows
        // that the IPC interface is up, so a play request sent next finds its receiver.
        ok = ok && player->Start() && player->WaitForLine("IPC Player Interface - create ok", 5000);
    }
    bool Play()
    {
        KDREPLAY_INFO r;
        // Zeroing leaves the other file slots empty, and the player skips empty slots.
        memset(&r, 0, sizeof(r));
        snprintf(r.filePath[0], sizeof(r.filePath[0]), "%s", kRecording);
        r.playSpeed = 1;
        r.pipPos = 1;
        r.pipType = 0;
        r.zoom = KDREPLAY_ZOOM{0, 2, 0, 0, 800, 480, 800, 480, 800, 480};
        // Old replies are dropped before sending, so a later WaitFor cannot be satisfied by an
        // earlier play.
        screen.Clear();
        return screen.Send(IPC_MSG_TYPE_KDREPLAY, IPC_MSG_ID_KDREPLAY_PLAY, &r, sizeof(r));
    }
    bool Stop()
    {
        screen.Clear();
        return screen.Send(IPC_MSG_TYPE_KDREPLAY, IPC_MSG_ID_KDREPLAY_STOP) &&
               screen.WaitFor(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP, 5000);
    }
    // User and system seconds of the player process.
    double CpuSeconds()
    {
        std::ifstream in("/proc/" + std::to_string(player->Pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The process name in field 2 may itself hold spaces or brackets, so parsing starts after
        // the last ')'. Skipping two characters lands on field 3, where the loop begins counting.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; i++) {
            if (i == 14) utime = std::stol(f);
            if (i == 15) stime = std::stol(f);
        }
        // Fields 14 and 15 count clock ticks: 250 + 50 ticks at 100 a second make 3 s.
        return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
    }

    // Declared first so that it is destroyed last, after the programs that were built on it.
    kdtest::BoardFolder board;
    kdtest::FakePeer screen{IPC_MSG_TYPE_KDSCREEN, "fake-kdscreen"};
    BoardVideoPlane plane;
    std::unique_ptr<kdtest::Program> screenProcess;
    std::unique_ptr<kdtest::Program> player;
    bool ok = false;
};

void BM_RealTimePlaybackCpu(benchmark::State& state)
{
    if (!PrivateIpc()) return state.SkipWithError("no private IPC namespace");
    std::string file = Recording(state);
    if (file.empty()) return;
    double cores = 0, wall = 0, pictures = 0;
    for (auto _ : state) {
        PlayerOnBoard p(file);
        if (!p.ok || !p.Play() || !p.screen.WaitFor(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 5000))
            return state.SkipWithError("kdreplay did not play");
        // Two seconds of play pass before the first reading, which keeps the start-up cost out of
        // the figures.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double cpu0 = p.CpuSeconds();
        uint32_t frames0 = p.plane.Frames();
        Clock::time_point t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(20));
        wall = Since(t0);
        // Dividing by the measured time rather than the nominal 20 s allows for a late wake-up. 5
        // CPU seconds over 20 s are 0.25 cores.
        cores = (p.CpuSeconds() - cpu0) / wall;
        pictures = (p.plane.Frames() - frames0) / wall;
        p.Stop();
    }
    state.counters["cpu_cores"] = cores;
    state.counters["plane_pictures_per_s"] = pictures;
    state.counters["measured_s"] = wall;
}

void BM_PlayRequestToFirstPicture(benchmark::State& state)
{
    if (!PrivateIpc()) return state.SkipWithError("no private IPC namespace");
    std::string file = Recording(state);
    if (file.empty()) return;
    std::vector<double> ms;
    for (auto _ : state) {
        PlayerOnBoard p(file);
        if (!p.ok) return state.SkipWithError("kdreplay did not start");
        // One player process serves all twenty runs, so its own start is not in the times.
        for (int run = 0; run < 20; run++) {
            uint32_t before = p.plane.Frames();
            Clock::time_point t0 = Clock::now();
            p.Play();
            while (!(p.plane.Frames() != before && p.plane.Shown()) && Since(t0) < 5) std::this_thread::yield();
            // The wait ends once the frame count has changed and the plane is shown, or after 5 s,
            // so a play without a picture enters the list as about 5000 ms.
            ms.push_back(Since(t0) * 1000);
            p.screen.WaitFor(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 5000);
            p.Stop();
            // Gives the stop time to settle: a late picture of the old play would change the frame
            // count and end the next wait too early.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    // front() and back() below need the sorted order; Median sorts only its own copy.
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = Median(ms);
    state.counters["min_ms"] = ms.front();
    state.counters["max_ms"] = ms.back();
    state.counters["runs"] = static_cast<double>(ms.size());
}

}  // namespace

// One iteration each, as the functions repeat their measurements themselves and report them
// through counters.
BENCHMARK(BM_DecodeAndComposeAgainstFfmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RealTimePlaybackCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlayRequestToFirstPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
