// The round trip of one record between two processes, through this service
// (IPCMessageSend and IPCMessageReceiveBlocked on both sides) and through a
// plain msgsnd/msgrcv pair on a queue of its own, measured in the same run.
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "ipc_service.h"

namespace {

// Requests and replies share one queue; the differing types keep each process from taking back the
// message it has just sent.
constexpr int kEchoType = 4000;
constexpr int kCallerType = 1000;
constexpr int kStopId = -1;
constexpr key_t kPlainKey = 12341299;

// Set once in main before the benchmarks run.
bool privateIpc = false;

// msgsnd and msgrcv want a leading long for the type, and the length passed to them counts the
// body alone.
struct Frame {
    long type;
    char body[IPC_MESSAGE_QUEUE_BODY];
};

// Runs `echo` in a child that dies with this process.
template <typename Echo>
pid_t StartEcho(Echo echo)
{
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        echo();
        // Leaves without exit handlers or stdio flushing, since the child holds a copy of the
        // parent's unflushed output that would appear twice.
        _exit(0);
    }
    return pid;
}

// The queue is opened before the fork. One record is under way at a time, so an iteration is one
// full trip there and back.
void BM_ServiceRoundTrip(benchmark::State& state)
{
    if (!privateIpc) {
        state.SkipWithError("no private IPC namespace: the system's queue key is not for benchmarks");
        return;
    }
    if (!IPCMessageInit(1, "bench")) {
        state.SkipWithError("cannot open the queue");
        return;
    }
    pid_t echo = StartEcho([] {
        IPC_MESSAGE message;
        for (;;) {
            // A result below 1 also comes from the 100 ms timeout, so the child simply waits
            // again.
            if (IPCMessageReceiveBlocked(&message, kEchoType) < 1) continue;
            if (message.id == kStopId) return;
            message.type = kCallerType;
            IPCMessageSend(&message);
        }
    });
    IPC_MESSAGE request;
    memset(&request, 0, sizeof request);
    request.type = kEchoType;
    request.id = 4043;
    request.size = static_cast<int32_t>(state.range(0));
    memset(request.data, 0x5A, request.size);
    for (auto _ : state) {
        IPCMessageSend(&request);
        IPC_MESSAGE reply;
        while (IPCMessageReceiveBlocked(&reply, kCallerType) < 1) {
        }
        benchmark::DoNotOptimize(reply);
    }
    request.id = kStopId;
    IPCMessageSend(&request);
    waitpid(echo, nullptr, 0);
    IPCMessageRemove();
}

void BM_PlainRoundTrip(benchmark::State& state)
{
    int queue = msgget(kPlainKey, IPC_CREAT | 0600);
    if (queue < 0) {
        state.SkipWithError("cannot open the plain queue");
        return;
    }
    // The child speaks the same protocol as in the service benchmark, with the id in the first
    // four bytes of the body.
    pid_t echo = StartEcho([queue] {
        Frame frame;
        for (;;) {
            if (msgrcv(queue, &frame, sizeof frame.body, kEchoType, 0) < 0) continue;
            int32_t id;
            memcpy(&id, frame.body, sizeof id);
            if (id == kStopId) return;
            frame.type = kCallerType;
            msgsnd(queue, &frame, sizeof frame.body, IPC_NOWAIT);
        }
    });
    Frame request;
    memset(&request, 0, sizeof request);
    request.type = kEchoType;
    // Id and size come first, then the filling: with the argument 772 that makes 8 + 772 = 780
    // bytes set. The whole body is sent whatever the argument.
    int32_t header[2] = {4043, static_cast<int32_t>(state.range(0))};
    memcpy(request.body, header, sizeof header);
    memset(request.body + sizeof header, 0x5A, state.range(0));
    for (auto _ : state) {
        msgsnd(queue, &request, sizeof request.body, IPC_NOWAIT);
        Frame reply;
        while (msgrcv(queue, &reply, sizeof reply.body, kCallerType, 0) < 0) {
        }
        benchmark::DoNotOptimize(reply);
    }
    // The child must have read the stop record before the queue goes: on a removed queue msgrcv
    // keeps failing, the child would loop for ever and waitpid would not return.
    header[0] = kStopId;
    memcpy(request.body, header, sizeof header);
    msgsnd(queue, &request, sizeof request.body, 0);
    waitpid(echo, nullptr, 0);
    msgctl(queue, IPC_RMID, nullptr);
}

// Real time is what counts, as part of each trip is spent in the other process, outside the
// caller's CPU time.
BENCHMARK(BM_PlainRoundTrip)->Arg(772)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ServiceRoundTrip)->Arg(772)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

// The console report, then the two medians side by side.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Results may arrive over several calls, so the two times stay in fields until Finalize. A run
    // without repetitions has no median, and its single time is taken instead.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            if (run.run_name.function_name == "BM_ServiceRoundTrip") serviceNs_ = run.GetAdjustedRealTime();
            if (run.run_name.function_name == "BM_PlainRoundTrip") plainNs_ = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A time of 0 means that benchmark gave no result, for example because it was skipped, and
        // no ratio is printed. Times of 6000 and 5000 ns give 1.20.
        if (serviceNs_ > 0 && plainNs_ > 0)
            printf("round trip (median): service %.0f ns, plain %.0f ns, ratio %.2f (target at most 1.20)\n",
                   serviceNs_, plainNs_, serviceNs_ / plainNs_);
    }

private:
    double serviceNs_ = 0;
    double plainNs_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // The first call needs privilege; the second gains it inside a new user namespace. This must
    // come before a queue is opened, since queues belong to the namespace.
    privateIpc = unshare(CLONE_NEWIPC) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0;
    if (!privateIpc) fprintf(stderr, "warning: no private IPC namespace; the service round trip is skipped\n");
    // Repetitions of the two alternate, so a change of machine load falls on both.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed ahead of the caller's arguments, so the same flag given on the command line is read
    // later and wins.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    // Takes the flags it knows out of the list and lowers the count, so what remains is
    // unrecognized.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
