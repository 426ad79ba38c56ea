// kdcapture's latencies on a simulated board with a fake controller: from a
// drive start command to the first video chunk on the card (the first start
// of a fresh recorder, and later starts of a running one), and from an
// impact command to the event-started report. 20 runs each; the counters
// give the median, the fastest and the slowest run in milliseconds.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "media_sim.h"
#include "record_builder.h"

namespace {

using Clock = std::chrono::steady_clock;
// Report averages the two middle samples, so the count has to stay even for an exact median; with
// 20 runs these are the sorted samples 9 and 10.
const int kRuns = 20;

bool PrivateIpc()
{
    // The static initializer runs once, so the second benchmark gets the stored answer and stays
    // in the same namespace. A new IPC namespace alone needs privilege; joined with a new user
    // namespace it also works for an ordinary user, but Linux refuses that to a process that
    // already has threads. So this has to come before anything that starts one.
    static int done = unshare(CLONE_NEWIPC) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0 ? 1 : -1;
    return done > 0;
}

void Report(benchmark::State& state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    // The vector must hold at least two samples, or the first index lies outside it.
    state.counters["median_ms"] = (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    state.counters["min_ms"] = ms.front();
    state.counters["max_ms"] = ms.back();
    state.counters["runs"] = static_cast<double>(ms.size());
}

// A recording being written in the drive folder holds a video chunk.
bool VideoChunkOnCard(const kdtest::BoardFolder& board)
{
    std::string dir = board.Path("/mnt/mmc/Normal");
    // Only the first 256 KiB of each file are searched, which keeps one poll short however far the
    // recording has grown.
    std::vector<char> head(256 * 1024);
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return false;
    bool found = false;
    while (struct dirent* entry = readdir(folder)) {
        std::string file = entry->d_name;
        // Files without the .tmp ending are passed over, so finished recordings of earlier runs do
        // not count as the new one.
        if (file.size() < 4 || file.compare(file.size() - 4, 4, ".tmp") != 0) continue;
        std::ifstream in(dir + "/" + file, std::ios::binary);
        // A file shorter than the buffer makes read set the fail bit, which is expected here;
        // gcount still tells how many bytes are valid, and the search is limited to them.
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::string bytes(head.data(), static_cast<size_t>(in.gcount()));
        size_t movi = bytes.find("movi");
        // In an AVI file the movi list holds the stream data and 00dc marks a compressed video
        // chunk of the first stream. Searching from movi onwards keeps a match in the headers from
        // counting.
        if (movi != std::string::npos && bytes.find("00dc", movi) != std::string::npos) found = true;
    }
    closedir(folder);
    return found;
}

// Board and controller belong to the benchmark and must outlive this object. Both benchmarks
// declare them first, so the recorder is destroyed before them.
struct Recorder {
    kdtest::BoardFolder& board;
    kdtest::FakePeer& controller;
    std::unique_ptr<kdtest::Program> program;

    bool Start()
    {
        // Each recorder process takes the card's size from the control folder.
        SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(16ULL << 30));
        program = std::make_unique<kdtest::Program>(board, "kdcapture");
        return program->Start() && program->WaitForLine("run IPC Record Thread", 10000);
    }
    // Milliseconds from the start command to the first video chunk; < 0 on failure.
    double DriveStart()
    {
        KDCAPTURE_INFO record = recordtest::Record();
        controller.Clear();
        // Taken before the send, so the cost of sending the command is part of the latency.
        auto sent = Clock::now();
        if (!controller.Send(4000, 4004, &record, sizeof(record))) return -1;
        while (!VideoChunkOnCard(board)) {
            if (Clock::now() - sent > std::chrono::seconds(20)) return -1;
            // The pause and the time of one folder scan set the resolution: a chunk is seen up to
            // that much late.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }
    // The impact benchmark ignores this result, while the drive benchmark fails when 1091 does not
    // come back.
    bool DriveStop() { return controller.Send(4000, 4002) && controller.WaitFor(1091, 10000); }
};

void BM_DriveStartToFirstVideoChunk(benchmark::State& state)
{
    // With 1 each of the 20 runs gets a new process, with 0 one process serves them all. The board
    // folder is shared by the runs in both cases, so only the process is fresh, not the card.
    bool fresh = state.range(0) != 0;
    if (!PrivateIpc()) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    for (auto _ : state) {
        kdtest::BoardFolder board;
        if (!board.Ok() || !board.HasProgram("kdcapture")) {
            state.SkipWithError("kdcapture is not on the board");
            return;
        }
        kdtest::FakePeer controller(1000, "fake-kdmain");
        Recorder recorder{board, controller, nullptr};
        std::vector<double> ms;
        if (!fresh && !recorder.Start()) {
            state.SkipWithError("kdcapture did not start");
            return;
        }
        for (int run = 0; run < kRuns; run++) {
            if (fresh && !recorder.Start()) {
                state.SkipWithError("kdcapture did not start");
                return;
            }
            double took = recorder.DriveStart();
            // The time is already fixed when the stop is sent, so closing the recording is not
            // measured.
            if (took < 0 || !recorder.DriveStop()) {
                state.SkipWithError("no recording");
                return;
            }
            ms.push_back(took);
            if (fresh) recorder.program->Stop(10000);
        }
        if (!fresh) recorder.program->Stop(10000);
        Report(state, ms);
    }
}
// One iteration is enough because the runs are looped inside it. The time the library prints
// covers the whole session with its starts and stops; the latencies are in the counters.
BENCHMARK(BM_DriveStartToFirstVideoChunk)->ArgName("fresh")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ImpactToEventStarted(benchmark::State& state)
{
    if (!PrivateIpc()) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    for (auto _ : state) {
        kdtest::BoardFolder board;
        if (!board.Ok() || !board.HasProgram("kdcapture")) {
            state.SkipWithError("kdcapture is not on the board");
            return;
        }
        kdtest::FakePeer controller(1000, "fake-kdmain");
        Recorder recorder{board, controller, nullptr};
        if (!recorder.Start() || recorder.DriveStart() < 0) {
            state.SkipWithError("no recording");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::vector<double> ms;
        for (int run = 0; run < kRuns; run++) {
            // Done before every impact, so that the wait and the search below do not take the 1101
            // of an earlier run.
            controller.Clear();
            auto sent = Clock::now();
            controller.Send(4000, 4026);
            if (!controller.WaitFor(1101, 5000)) {
                state.SkipWithError("no event started");
                return;
            }
            for (const auto& r : controller.Messages())
                if (r.message.id == 1101) {
                    // Uses the arrival time stored with the message, not the moment WaitFor
                    // returned, so the waiter's own delay is left out. The break keeps it to one
                    // sample a run.
                    ms.push_back(std::chrono::duration<double, std::milli>(r.when - sent).count());
                    break;
                }
            // The event is ended, so that the next impact is taken.
            controller.Send(4000, 4032);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        recorder.DriveStop();
        recorder.program->Stop(10000);
        Report(state, ms);
    }
}
BENCHMARK(BM_ImpactToEventStarted)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
