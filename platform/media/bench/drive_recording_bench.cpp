// CPU time of the media framework for a two-camera drive recording
// (1920x1080 and 1280x720 at 30 fps, 7 and 5 Mbit/s), one minute by default
// (KD_MEDIA_BENCH_SECONDS). The figure that matters is "cores": CPU seconds
// per second of recording, to stay under one.
#include "harness.h"
#include "media_sim.h"
#include "recorder_client.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

double CpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_TwoCameraDriveRecording(benchmark::State& state)
{
    const char* env = getenv("KD_MEDIA_BENCH_SECONDS");
    int seconds = env && atoi(env) > 0 ? atoi(env) : 60;
    kdtest::BoardFolder board;
    if (!board.Ok()) {
        state.SkipWithError(("no board folder: " + board.Error()).c_str());
        return;
    }
    SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(32ull << 30));
    mediasim::Poll();
    for (auto _ : state) {
        mediatest::RecorderClient client;
        mediatest::ClientOptions options;
        options.cameras = {{1920, 1080, 30, 7000000}, {1280, 720, 30, 5000000}};
        options.infdur = 60;
        options.fixedDrv = 98795520;
        options.cardSize = 32ull << 30;
        std::string why = client.Init(options);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        double cpu = CpuSeconds();
        auto wall = std::chrono::steady_clock::now();
        client.Start();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        client.Stop();
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        double used = CpuSeconds() - cpu;
        state.SetIterationTime(elapsed);
        state.counters["cpu_seconds"] = used;
        state.counters["cores"] = used / elapsed;
        state.counters["files"] = static_cast<double>(client.Reports().size());
    }
}

BENCHMARK(BM_TwoCameraDriveRecording)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
