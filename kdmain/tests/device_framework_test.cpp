// The device-object pattern: worker loop and cycle, 1 ms sleep steps, the
// stop sequence, enable/disable, debug level; and a stand-in device's cycle
// stepped through its clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "driver_base.h"
#include "harness.h"
#include "watchdog.h"

namespace {

// A threaded device whose cycle records the clock it was given.
class CProbe : public CDriverBase {
public:
    // periodMs has to be set before Init, which hands it to WorkerStart. Init is named with its
    // class because a constructor does not dispatch to a further derived override.
    CProbe(int period, const char* variable = "BB_DEBUG_PROBE")
    {
        DriverSetup(42, "Probe Driver", variable);
        DriverCreated();
        periodMs = period;
        CProbe::Init();
    }
    // Stops the worker here and not only in the base, since seen and cycles are destroyed before
    // the base destructor runs and the thread uses both.
    ~CProbe() override { WorkerStop(); }
    void Init() override { WorkerStart(periodMs, ThreadMain); }

    // cycles counts each pass while seen grows only when the device is enabled, so a test can tell
    // a skipped cycle from one that never ran.
    void Cycle(int64_t nowMs)
    {
        if (enabled) seen.push_back(nowMs);
        cycles++;
    }

    // Has no lock: the tests read it only after Exit has joined the worker. cycles is atomic
    // because it is polled while the worker runs.
    std::vector<int64_t> seen;
    std::atomic<int> cycles{0};

private:
    static void* ThreadMain(void* arg)
    {
        static_cast<CProbe*>(arg)->Thread();
        return nullptr;
    }
    void Thread()
    {
        // Sleeps before it works, so a probe with a period of 100000 ms stays idle for a whole
        // test. A sleep cut short by the stop returns 0 and leaves without another cycle.
        while (running) {
            if (Sleep(period) == 0) break;
            Cycle(ClockMSec());
        }
    }
    int periodMs;
};

std::atomic<int64_t> probeNow{0};
int64_t ProbeClock() { return probeNow.load(); }

using Clock = std::chrono::steady_clock;

}  // namespace

TEST(KdmainDeviceObject, SleepOfZeroReturnsAtOnceAndALongSleepEndsWithTheStop)
{
    CProbe probe(100000);
    EXPECT_EQ(probe.Sleep(0), 1);
    EXPECT_EQ(probe.Sleep(-5), 1);
    EXPECT_EQ(probe.Sleep(2), 1);

    // The period is 100 s and the limit 500 ms, so the test passes only if the stop breaks into
    // the sleep.
    auto start = Clock::now();
    probe.Exit();   // the worker sits in a 100 s sleep; the join must not wait it out
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(took, 500);
    EXPECT_EQ(probe.IsRunning(), 0);
    EXPECT_EQ(probe.Sleep(1000), 0) << "a stopped device's sleep ends at once";
}

TEST(KdmainDeviceObject, EnableAfterExitIsRefusedAndLogged)
{
    CProbe probe(5);
    probe.Enable();
    EXPECT_EQ(probe.IsEnable(), 1);
    probe.Exit();
    EXPECT_EQ(probe.IsEnable(), 0) << "the stop clears the enabled flag";
    testing::internal::CaptureStdout();
    probe.Enable();
    probe.Disable();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe.IsEnable(), 0);
    EXPECT_NE(out.find("thread enable error - already destroy"), std::string::npos) << out;
    EXPECT_NE(out.find("thread disable error - already destroy"), std::string::npos) << out;
}

TEST(KdmainDeviceObject, WorkerRunsOneCycleAPeriodWithTheInjectedClock)
{
    probeNow = 5000;
    CProbe probe(2);
    // The clock is replaced before Enable, because a cycle recorded with the real clock would put
    // something other than 5000 into seen.
    probe.SetClock(ProbeClock);
    probe.Enable();
    bool cycled = kdtest::WaitUntil([&] { return probe.cycles >= 5; });
    // Exit comes before the assertion and the loop, so the worker no longer writes to seen while
    // it is read.
    probe.Exit();
    ASSERT_TRUE(cycled) << probe.cycles.load() << " cycles";
    for (int64_t now : probe.seen) {
        EXPECT_EQ(now, 5000);
    }
}

TEST(KdmainDeviceObject, DisabledDeviceSkipsTheWorkOfItsCycle)
{
    CProbe probe(100000);
    // Exit clears the enabled flag and ends the worker, so the direct call to Cycle below is the
    // only one.
    probe.Exit();
    probe.Cycle(10);
    EXPECT_TRUE(probe.seen.empty());
}

TEST(KdmainDeviceObject, DebugLevelComesFromTheClassVariable)
{
    struct {
        const char* value;
        int level;
        bool levelTwoPrints;
    } cases[] = {{nullptr, 0, false}, {"3", 3, true}, {"x", 0, false}, {"2", 2, true}};
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("BB_DEBUG_PROBE");
        } else {
            setenv("BB_DEBUG_PROBE", c.value, 1);
        }
        // Built anew for each case, after the variable is set, so that each probe picks up that
        // case's level.
        CProbe probe(100000);
        EXPECT_EQ(probe.GetDebugLevel(), c.level);
        testing::internal::CaptureStdout();
        probe.DrvDebug(-1, "always\n");
        probe.DrvDebug(0, "information\n");
        probe.DrvDebug(2, "teardown\n");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[Probe Driver] always"), std::string::npos);
        EXPECT_NE(out.find("[Probe Driver] information"), std::string::npos);
        EXPECT_EQ(out.find("teardown") != std::string::npos, c.levelTwoPrints) << (c.value ? c.value : "unset");
    }
    unsetenv("BB_DEBUG_PROBE");
}

TEST(KdmainDeviceObject, NameIsCopiedIntoItsOwnBlock)
{
    CProbe probe(100000);
    EXPECT_STREQ(probe.GetName(), "Probe Driver");
    // Compares addresses, not text: the device must hold its own copy and not point at the
    // literal.
    EXPECT_NE(probe.GetName(), static_cast<const char*>("Probe Driver"));
    EXPECT_EQ(probe.GetId(), 42);
}

// The watchdog's cycle, stepped by hand on a board folder.
TEST(KdmainWatchdogDevice, CycleFeedsUntilStoppedAndRefreshTimeWritesTheInterval)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string refresh = "/sys/devices/platform/pmic-watchdog/refresh";
    const std::string interval = "/sys/devices/platform/pmic-watchdog/interval";
    ASSERT_TRUE(board.WriteFile(refresh, ""));
    ASSERT_TRUE(board.WriteFile(interval, ""));

    CWatchdog watchdog(11, "Watchdog Driver");
    watchdog.Exit();   // the cycles below are stepped by hand
    // Emptied again after construction, so the "1" read below can only come from the cycle stepped
    // here.
    board.WriteFile(refresh, "");
    watchdog.Cycle(1000);
    EXPECT_EQ(board.ReadFile(refresh), "1");

    board.WriteFile(refresh, "");
    watchdog.WatchdogStop();
    testing::internal::CaptureStdout();
    watchdog.Cycle(3000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(board.ReadFile(refresh), "") << "a stopped watchdog is not fed";
    EXPECT_NE(out.find("Watchdog Stopped"), std::string::npos);

    // The watchdog is still stopped here, yet setting the interval writes refresh once. That is
    // why refresh is emptied again before the restarted cycle is checked.
    watchdog.SetWatchdogRefreshTime(5);
    EXPECT_EQ(board.ReadFile(interval), "5");
    EXPECT_EQ(board.ReadFile(refresh), "1") << "setting the interval also feeds once";

    watchdog.WatchdogStart();
    board.WriteFile(refresh, "");
    watchdog.Cycle(5000);
    EXPECT_EQ(board.ReadFile(refresh), "1");
}
