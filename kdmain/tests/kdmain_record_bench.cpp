// The unit recording on a simulated board, measured: from a knock written
// into the board folder to the first video chunk of the event recording
// (median of 20 knocks), and the controller's CPU use while it records.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "hw_sim.h"
#include "ipc_catalogue.h"
#include "media_sim.h"
#include "settings_store.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The unit on a fresh board with short files, a fake kdscreen that says it
// is alive every second, and drive recording running.
class Unit {
public:
    bool Start(std::string* why)
    {
        if (!board.Ok() || !board.HasProgram("kdmain") || !board.HasProgram("kdcapture")) {
            *why = "kdmain or kdcapture is not on the board";
            return false;
        }
        SettingSetDebeg(0, "KP4410", "bench");
        SaveSettingValue(240, 10);   // drive file length
        SaveSettingValue(241, 2);    // seconds before an event
        SaveSettingValue(242, 5);    // seconds after it
        SaveSettingValue(243, 2);    // a small picture
        SettingSave(1);
        fs::copy_file(KD_CHILD_RECORDER, board.Path("/mnt/blackbox/bin/kdscreen"), fs::copy_options::overwrite_existing);
        SendMediaSimCommand("card-size /mnt/mmc 4294967296");
        screen = std::make_unique<kdtest::FakePeer>(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
        alive = true;
        beats = std::thread([this] {
            while (alive) {
                screen->Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_GUI_ALIVE);
                for (int i = 0; i < 10 && alive; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        kdmain = std::make_unique<kdtest::Program>(board, "kdmain");
        if (!kdmain->Start() || !screen->WaitFor(IPC_MSG_ID_KDSCREEN_DRIVE_START, 60000)) {
            *why = "drive recording did not start";
            return false;
        }
        return true;
    }
    ~Unit()
    {
        alive = false;
        if (beats.joinable()) beats.join();
        if (kdmain) kdmain->Stop(15000);
    }
    // The unfinished event recordings of the card.
    std::vector<std::string> OpenEvents() const
    {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(board.Path("/mnt/mmc/Event"), error)) {
            std::string name = entry.path().filename();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(entry.path());
        }
        return found;
    }
    // Whether the file holds a video chunk of the front camera yet.
    static bool HasVideoChunk(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> head(4 << 20);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::string bytes(head.data(), static_cast<size_t>(in.gcount()));
        size_t movi = bytes.find("movi");
        return movi != std::string::npos && bytes.find("00dc", movi) != std::string::npos;
    }
    // CPU seconds of a process of this board (user and system).
    double CpuSeconds(pid_t pid) const
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::vector<std::string> fields;
        std::string field;
        for (size_t i = close + 2; i <= text.size(); i++) {
            if (i == text.size() || text[i] == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += text[i];
            }
        }
        if (fields.size() < 13) return 0;
        return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::Program> kdmain;
    std::unique_ptr<kdtest::FakePeer> screen;
    std::atomic<bool> alive{false};
    std::thread beats;
};

bool PrivateIpc()
{
    return unshare(CLONE_NEWIPC) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0;
}

}  // namespace

// From the knock's sample file written into the board folder to the first
// video chunk in the new event recording, one knock after the other.
static void BM_KnockToEventVideoChunk(benchmark::State& state)
{
    if (!PrivateIpc()) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    Unit unit;
    std::string why;
    if (!unit.Start(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        for (int knock = 0; knock < 20; knock++) {
            size_t ended = unit.screen->Count(IPC_MSG_ID_KDSCREEN_GSENSOR_STOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            auto written = Clock::now();
            hw::WriteKnock(3.0, 0.0, 0.0);
            bool seen = false;
            while (!seen && Clock::now() - written < std::chrono::seconds(10)) {
                for (const std::string& file : unit.OpenEvents()) {
                    if (Unit::HasVideoChunk(file)) seen = true;
                }
                if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!seen) {
                state.SkipWithError("no event recording after a knock");
                return;
            }
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
            unit.screen->WaitForCount(IPC_MSG_ID_KDSCREEN_GSENSOR_STOP, ended + 1, 20000);
        }
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["min_ms"] = samples.front();
    state.counters["max_ms"] = samples.back();
}
BENCHMARK(BM_KnockToEventVideoChunk)->Iterations(1)->Unit(benchmark::kSecond);

// The controller's share of one CPU over a minute of drive recording, and
// the recorder's beside it.
static void BM_ControllerCpuWhileRecording(benchmark::State& state)
{
    if (!PrivateIpc()) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    Unit unit;
    std::string why;
    if (!unit.Start(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    pid_t recorder = -1;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        std::getline(comm, line);
        std::ifstream environ(entry.path() / "environ");
        std::string env((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        if (line == "kdcapture" && env.find("KD_BOARD_ROOT=" + unit.board.Root()) != std::string::npos)
            recorder = std::stoi(name);
    }
    for (auto _ : state) {
        double controllerBefore = unit.CpuSeconds(unit.kdmain->Pid());
        double recorderBefore = recorder > 0 ? unit.CpuSeconds(recorder) : 0;
        auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(60));
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["kdmain_cpu_percent"] = (unit.CpuSeconds(unit.kdmain->Pid()) - controllerBefore) / wall * 100;
        if (recorder > 0)
            state.counters["kdcapture_cpu_percent"] = (unit.CpuSeconds(recorder) - recorderBefore) / wall * 100;
    }
}
BENCHMARK(BM_ControllerCpuWhileRecording)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
