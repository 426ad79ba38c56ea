// Speed of the parking impact analysis, CPU use of the accelerometer worker,
// and the stop latency of a device sleep:
//   one AI_Processing step and one classification of a 400-sample window,
//   each the median over 10,000 runs; the worker's CPU share at 100 Hz in park
//   mode with the analysis on, on a simulated board; from clearing the
//   running flag to the return of a worker's Sleep(10000), median of 200.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <atomic>
#include <thread>

#include "driver_base.h"
#include "gsensor.h"
#include "harness.h"
#include "hw_sim.h"
#include "park_analysis.h"

namespace {

void FillBatch(float batch[AI_BATCH_SIZE][3], int step)
{
    for (int i = 0; i < AI_BATCH_SIZE; i++) {
        batch[i][0] = static_cast<float>(std::sin((step * 10 + i) * 0.05));   // a little road noise, in counts
        batch[i][1] = 0;
        batch[i][2] = 256;
    }
}

// A step of the detecting phase (the common one): ten samples in, activity, first-detection test.
void BM_AI_ProcessingStep(benchmark::State& state)
{
    static bool ready = false;
    static int step = 0;
    float batch[AI_BATCH_SIZE][3];
    if (!ready) {
        AI_Reset();
        for (; step < 60; step++) {
            FillBatch(batch, step);
            AI_Processing(batch, 2);
        }
        ready = true;
    }
    for (auto _ : state) {
        FillBatch(batch, step++);
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(AI_Processing(batch, 2));
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_AI_ProcessingStep)->UseManualTime()->Iterations(1)->Repetitions(10000)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The deciding work on one window: features and trees, then the direction analysis.
void BM_ClassifyWindow(benchmark::State& state)
{
    static double golden[AI_WINDOW_SIZE][3];
    for (int i = 0; i < AI_WINDOW_SIZE; i++) {
        double t = i - 90;
        golden[i][0] = i >= 90 ? 0.5 * std::exp(-t / 8.0) * std::cos(t / 3.0) : 0.0;
        golden[i][1] = i >= 90 ? 0.1 * std::exp(-t / 12.0) : 0.0;
        golden[i][2] = 0.002 * std::sin(i * 0.3);
    }
    static double window[AI_WINDOW_SIZE][3];
    for (auto _ : state) {
        memcpy(window, golden, sizeof(window));
        auto start = std::chrono::steady_clock::now();
        int accident = process_eventdetect(window, 2);
        DIR_DECISION record;
        dir_decision(&record, window, AI_WINDOW_SIZE, static_cast<char>(accident < 2 ? 4 : accident), 2, 100.0);
        benchmark::DoNotOptimize(record.confidence);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ClassifyWindow)->UseManualTime()->Iterations(1)->Repetitions(10000)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

double CpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The worker on the simulated board's DA280, parked with the analysis on, for 10 s.
void BM_GsensorWorkerCpu(benchmark::State& state)
{
    for (auto _ : state) {
        kdtest::BoardFolder board;
        if (!board.Ok()) {
            state.SkipWithError("no board folder");
            return;
        }
        hw::SetAccelChip("DA280");
        CGsensor device(2, "Gsensor Driver");
        device.SetAIV2Enable(1);
        device.SetRecordMode(1);
        device.Enable();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double cpu = CpuSeconds();
        auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = (CpuSeconds() - cpu) / wall * 100.0;
        device.Exit();
    }
}
BENCHMARK(BM_GsensorWorkerCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A device whose worker sits in one long sleep and notes when it returned.
class CSleeper : public CDriverBase {
public:
    CSleeper()
    {
        DriverSetup(90, "Sleeper", "BB_DEBUG_SLEEPER");
        WorkerStart(10000, ThreadMain);
    }
    ~CSleeper() override { WorkerStop(); }
    void Stop() { WorkerStop(); }
    std::atomic<bool> asleep{false};
    std::chrono::steady_clock::time_point woke;

private:
    static void* ThreadMain(void* arg)
    {
        auto* self = static_cast<CSleeper*>(arg);
        self->asleep = true;
        self->Sleep(self->period);
        self->woke = std::chrono::steady_clock::now();
        return nullptr;
    }
};

}  // namespace

void BM_SleepStopLatency(benchmark::State& state)
{
    for (auto _ : state) {
        CSleeper sleeper;
        while (!sleeper.asleep) std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));   // well inside the wait
        auto stop = std::chrono::steady_clock::now();
        sleeper.Stop();
        state.SetIterationTime(std::chrono::duration<double>(sleeper.woke - stop).count());
    }
}
BENCHMARK(BM_SleepStopLatency)->UseManualTime()->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
