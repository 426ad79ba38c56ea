// One speed-camera check against 100,000 cameras: each of 10,000 checks is
// timed alone and the median is reported ("median_us"), for cameras spread
// over a country and for the same number packed into one city.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "pelora.h"
#include "camera_db.h"

namespace {

void Check(benchmark::State& state, double spanDegrees)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> lat(36.0, 36.0 + spanDegrees), lon(127.0, 127.0 + spanDegrees);
    std::uniform_int_distribution<int> type(0, 6), direction(-1, 359);
    std::vector<pelora::Camera> cameras;
    for (int i = 0; i < 100000; i++) cameras.push_back({lat(random), lon(random), type(random), 60, direction(random)});
    pelora::CameraDb db;
    db.Build(cameras);
    std::uniform_real_distribution<double> course(0, 360);
    std::vector<double> micros;
    micros.reserve(10000);
    unsigned found = 0;
    for (auto _ : state) {
        double a = lat(random), b = lon(random), c = course(random);
        auto start = std::chrono::steady_clock::now();
        pelora::Match m = db.Nearest(a, b, c);
        auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(m);
        found += m.count > 0;
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["with_camera"] = static_cast<double>(found) / static_cast<double>(micros.size());
}

void BM_CheckCountry(benchmark::State& state) { Check(state, 5.0); }
void BM_CheckCity(benchmark::State& state) { Check(state, 0.25); }

}  // namespace

BENCHMARK(BM_CheckCountry)->Iterations(10000);
BENCHMARK(BM_CheckCity)->Iterations(10000);
BENCHMARK_MAIN();
