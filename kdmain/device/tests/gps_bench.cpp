// Speed of the GPS receiver's decoding and of the speed-camera check, each the
// median over 10,000 runs: one second of receiver output (RMC, GGA, GSA and
// three GSV sentences, each its own read chunk), and one check of the second
// engine against a database of 100,000 cameras (spread over a country, and
// packed into one city), on a simulated board.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gps.h"
#include "harness.h"
#include "hw_gps.h"

namespace {

std::vector<std::string> OneSecond()
{
    return {hw::NmeaSentence("GPRMC,101500.00,A,3723.24750,N,12658.34160,E,38.877,12.40,150624,,,A"),
            hw::NmeaSentence("GPGGA,101500.00,3723.24750,N,12658.34160,E,1,08,0.92,38.5,M,18.2,M,,"),
            hw::NmeaSentence("GPGSA,A,3,02,05,07,09,13,15,20,30,,,,,1.62,0.92,1.33"),
            hw::NmeaSentence("GPGSV,3,1,12,02,10,000,18,05,23,029,25,07,36,058,32,09,49,087,39"),
            hw::NmeaSentence("GPGSV,3,2,12,13,62,116,19,15,75,145,26,18,10,174,33,20,23,203,40"),
            hw::NmeaSentence("GPGSV,3,3,12,24,36,232,20,28,49,261,27,30,62,290,34,32,75,319,41")};
}

void BM_DecodeOneSecond(benchmark::State& state)
{
    static kdtest::BoardFolder board;
    CGps::SetHandStepped(1);
    static CGps* gps = new CGps(3, "GPS Driver");
    std::vector<std::vector<char>> chunks;
    for (const std::string& s : OneSecond()) {
        chunks.emplace_back(s.begin(), s.end());
        chunks.back().push_back('\0');
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (std::vector<char>& c : chunks) gps->GpsProcess(1, c.data(), static_cast<int>(c.size() - 1));
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_DecodeOneSecond)->UseManualTime()->Iterations(1)->Repetitions(10000)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// A car somewhere in the area, driving in any direction: the engine's whole check.
void EngineCheck(benchmark::State& state, double spanDegrees)
{
    static kdtest::BoardFolder board;
    static double loadedSpan = 0;
    static CGps* gps = nullptr;
    // Google Benchmark calls this once per repetition: the positions go on.
    static std::mt19937 random(5);
    std::uniform_real_distribution<double> lat(36.0, 36.0 + spanDegrees), lon(127.0, 127.0 + spanDegrees);
    if (loadedSpan != spanDegrees) {
        delete gps;
        std::string text = "KDSPEEDCAM 1\ncode KR\nversion 1\n";
        std::uniform_int_distribution<int> type(0, 6), direction(-1, 359);
        char line[96];
        for (int i = 0; i < 100000; i++) {
            snprintf(line, sizeof line, "%.6f %.6f %d 60 %d\n", lat(random), lon(random), type(random), direction(random));
            text += line;
        }
        board.WriteFile("/mnt/userdata/speedcam_e.bin", text);
        CGps::SetHandStepped(1);
        gps = new CGps(3, "GPS Driver");
        gps->SetPeloraSetting(1, 500, 0, 0);   // volume 0: the prompts are skipped
        gps->SetPeloraMobileCamEnable(1);
        loadedSpan = spanDegrees;
    }
    std::uniform_real_distribution<float> course(0, 360);
    for (auto _ : state) {
        GPS_GPRMC fix = {};
        fix.valid = 1;
        fix.latitudeDegree = static_cast<float>(lat(random));
        fix.longitudeDegree = static_cast<float>(lon(random));
        fix.north = 1;
        fix.east = 1;
        fix.speedKmh = 72;
        fix.speedKnots = 38;
        fix.course = course(random);
        auto start = std::chrono::steady_clock::now();
        gps->PeloraReadGps(fix, 1);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_EngineCheckCountry(benchmark::State& state) { EngineCheck(state, 5.0); }
void BM_EngineCheckCity(benchmark::State& state) { EngineCheck(state, 0.25); }

}  // namespace

BENCHMARK(BM_EngineCheckCountry)->UseManualTime()->Iterations(1)->Repetitions(10000)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCheckCity)->UseManualTime()->Iterations(1)->Repetitions(10000)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
