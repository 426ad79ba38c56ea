// The library's search for the nearest camera ahead among 100,000 cameras,
// the median over 10,000 runs, for cameras spread over a country and for the
// same number packed into one city.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "camera_db.h"

namespace {

void Check(benchmark::State& state, double spanDegrees)
{
    // Called once per repetition: the database is built once, the positions go on.
    static std::mt19937 random(11);
    static double builtSpan = 0;
    static pelora::CameraDb db;
    std::uniform_real_distribution<double> lat(36.0, 36.0 + spanDegrees), lon(127.0, 127.0 + spanDegrees);
    if (builtSpan != spanDegrees) {
        std::uniform_int_distribution<int> type(0, 6), direction(-1, 359);
        std::vector<pelora::Camera> cameras;
        for (int i = 0; i < 100000; i++) cameras.push_back({lat(random), lon(random), type(random), 60, direction(random)});
        db.Build(cameras);
        builtSpan = spanDegrees;
    }
    std::uniform_real_distribution<double> course(0, 360);
    for (auto _ : state) {
        double a = lat(random), b = lon(random), c = course(random);
        auto start = std::chrono::steady_clock::now();
        pelora::Match m = db.Nearest(a, b, c);
        auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(m);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_CheckCountry(benchmark::State& state) { Check(state, 5.0); }
void BM_CheckCity(benchmark::State& state) { Check(state, 0.25); }

}  // namespace

BENCHMARK(BM_CheckCountry)->UseManualTime()->Iterations(1)->Repetitions(10000)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckCity)->UseManualTime()->Iterations(1)->Repetitions(10000)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
