// The recorder's card preparation (RECORD_VVR_SDInit through the card file
// manager) on a simulated 512 GB card with the recorder's own one-minute
// file sizes: the first start on an empty card, which makes every reserve
// file, and a restart on the prepared card, which lists them all again.
// Target: under 1 s each. Time is wall clock of the preparation alone; the
// counters give the files the card holds.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "harness.h"
#include "ipc_service.h"
#include "klv_fileman.h"
#include "media_sim.h"
#include "record.h"
#include "record_vvr.h"
#include "system_message_service.h"

namespace {

using Clock = std::chrono::steady_clock;
const uint64_t kCard = 512ULL * 1000 * 1000 * 1000;

bool PrivateIpc()
{
    static int done = unshare(CLONE_NEWIPC) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0 ? 1 : -1;
    return done > 0;
}

// The recorder's defaults, as kdmain's first start command carries them.
void Defaults()
{
    int rear[KDCAPTURE_REAR_MAX] = {0, 0, 0};
    RecordSetDefaultInfo(rear, 0);
    GetRecordInfo()->fixedSize.fixedParkEvt[0] = 32931840;
}

// Seconds of one preparation; < 0 when it failed.
double Prepare(int* fileCount)
{
    BB_STRUCT_TM clock;
    memset(&clock, 0, sizeof(clock));
    auto start = Clock::now();
    int result = RECORD_VVR_SDInit(1, clock, fileCount);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result == 0 ? seconds : -1;
}

void BM_CardPreparation(benchmark::State& state)
{
    const bool restart = state.range(0) != 0;
    if (!PrivateIpc()) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    for (auto _ : state) {
        kdtest::BoardFolder board;
        if (!board.Ok()) {
            state.SkipWithError("no board folder");
            return;
        }
        SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "card-bench");
        IPCMessageInit(0, "card-bench");
        RecordLogInit();
        RECORD_VVR_DebugInit();
        Defaults();
        SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(kCard));
        int files = 0;
        double seconds = Prepare(&files);
        if (restart && seconds >= 0) {
            RECORD_VVR_FileMan_DeInit();
            Defaults();
            seconds = Prepare(&files);
        }
        RECORD_VVR_FileMan_DeInit();
        SystemMessageRemove();
        IPCMessageRemove();
        if (seconds < 0) {
            state.SkipWithError("the card was not prepared");
            return;
        }
        state.SetIterationTime(seconds);
        size_t onCard = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(board.Path("/mnt/mmc"));
             it != std::filesystem::recursive_directory_iterator(); ++it)
            onCard += it->is_regular_file() ? 1 : 0;
        state.counters["file_count"] = files;
        state.counters["files_on_card"] = static_cast<double>(onCard);
    }
}
BENCHMARK(BM_CardPreparation)->ArgName("restart")->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
