// kdmain's speed: start-up to the first status record at a fake kdscreen,
// and the path of an IPC record through the receive thread to the loop.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "app.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_thread.h"
#include "board.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "system_message_service.h"
#include "timer_service.h"

using Clock = std::chrono::steady_clock;

// From the program's start to the first IPC_MSG_ID_KDSCREEN_APPUPDATE at a
// fake kdscreen; the device stand-ins are ready at once.
static void BM_StartToFirstStatusRecord(benchmark::State& state)
{
    if (unshare(CLONE_NEWIPC) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWIPC) != 0) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    for (auto _ : state) {
        kdtest::BoardFolder board;
        if (!board.Ok() || !board.HasProgram("kdmain")) {
            state.SkipWithError("kdmain is not on the board");
            return;
        }
        kdtest::FakePeer screen(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
        kdtest::Program kdmain(board, "kdmain");
        auto start = Clock::now();
        kdmain.Start();
        if (!screen.WaitFor(IPC_MSG_ID_KDSCREEN_APPUPDATE, 20000)) {
            state.SkipWithError("no status record");
            return;
        }
        auto first = screen.Messages();
        for (const auto& received : first) {
            if (received.message.id != IPC_MSG_ID_KDSCREEN_APPUPDATE) continue;
            state.SetIterationTime(std::chrono::duration<double>(received.when - start).count());
            break;
        }
        kdmain.Stop(10000);
    }
}
BENCHMARK(BM_StartToFirstStatusRecord)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The loop's receive-and-dispatch, as AppThread runs it, noting when each
// kdscreen heartbeat has been handled.
static std::atomic<int> handled{0};
static std::atomic<bool> loopRun{false};

static void* LoopThread(void*)
{
    SYSTEM_MESSAGE message;
    POWER_OFF result;
    while (loopRun) {
        if (SystemMessageReceiveBlocked(&message, APP_MSG_TYPE_UI) <= 0) continue;
        int id = message.id;
        AppThreadDispatch(&message, &result);
        if (id == APP_MSG_ID_UI_GUI_ALIVE) handled++;
    }
    return nullptr;
}

// From an IPC record arriving on the queue to its internal message handled
// by the loop: 10,000 kdscreen heartbeats, one at a time.
static void BM_IpcRecordToLoopHandled(benchmark::State& state)
{
    if (unshare(CLONE_NEWIPC) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWIPC) != 0) {
        state.SkipWithError("no private IPC namespace");
        return;
    }
    kdtest::BoardFolder board;
    BoardInit("kdmain_bench");
    AppDebugInit();
    IPCMessageInit(1, APP_QUEUE_NAME);
    SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, APP_QUEUE_NAME);
    TimerInit(APP_TIMER_NAME, APP_TIMER_COUNT, AppTimerCallback);

    appContext.ipcThreadRun = 1;
    pthread_t ipc;
    pthread_create(&ipc, nullptr, IPCAppInterfaceThread, nullptr);
    loopRun = true;
    pthread_t loop;
    pthread_create(&loop, nullptr, LoopThread, nullptr);

    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < 10000; i++) {
            int before = handled;
            IPC_MESSAGE record;
            memset(&record, 0, sizeof(record));
            record.type = IPC_MSG_TYPE_KDMAIN;
            record.id = IPC_MSG_ID_KDMAIN_GUI_ALIVE;
            auto sent = Clock::now();
            IPCMessageSend(&record);
            while (handled == before) sched_yield();
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];

    loopRun = false;
    appContext.ipcThreadRun = 0;
    AppUiCommand(APP_MSG_ID_UI_GUI_ALIVE);
    pthread_join(loop, nullptr);
    pthread_join(ipc, nullptr);
    TimerDestroy();
    SystemMessageRemove();
    IPCMessageRemove();
}
BENCHMARK(BM_IpcRecordToLoopHandled)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
