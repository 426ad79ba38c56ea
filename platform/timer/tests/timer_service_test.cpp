// The timer service with its own thread: callbacks on that thread, kills
// that hold once they return, and a thread that ends with TimerDestroy.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "timer_service.h"

namespace {

using namespace std::chrono_literals;

// Written on the service's thread and read on the test's, so both vectors are used under `lock`.
// Entry i of each comes from the same callback.
struct Calls {
    std::mutex lock;
    std::condition_variable more;
    std::vector<long> ids;
    std::vector<std::thread::id> threads;
};

// Global because the callback is a plain function pointer that is handed only the id.
Calls calls;

int Record(long id)
{
    std::lock_guard<std::mutex> hold(calls.lock);
    calls.ids.push_back(id);
    calls.threads.push_back(std::this_thread::get_id());
    calls.more.notify_all();
    return 1;
}

// A one-shot timer, as the screens use them: the callback ends its own timer.
int RecordOnce(long id)
{
    // On the service's thread KillTimer does not wait for the running callback, which would be
    // itself. Killing before recording means the timer is already stopped when a waiting test sees
    // the call.
    KillTimer(static_cast<int>(id));
    return Record(id);
}

size_t CallCount()
{
    std::lock_guard<std::mutex> hold(calls.lock);
    return calls.ids.size();
}

// Generous: this checks that callbacks come, not how soon.
bool WaitForCalls(size_t count)
{
    std::unique_lock<std::mutex> hold(calls.lock);
    // The condition is checked before sleeping, so calls that came earlier count too. False after
    // 10 s without enough of them.
    return calls.more.wait_for(hold, 10s, [&] { return calls.ids.size() >= count; });
}

class TimerServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        {
            // The inner block releases the lock before TimerInit, which joins a thread left from
            // an earlier start; a callback on that thread would need this lock to finish.
            std::lock_guard<std::mutex> hold(calls.lock);
            calls.ids.clear();
            calls.threads.clear();
        }
        ASSERT_EQ(TimerInit("Test", 4, Record), 1);
    }
    void TearDown() override { TimerDestroy(); }
};

TEST_F(TimerServiceTest, APeriodicTimerCallsBackWithItsIdOnTheServiceThread)
{
    ASSERT_EQ(StartTimer(2, 10), 1);
    EXPECT_NE(IsTimerStart(2), 0);
    EXPECT_EQ(IsTimerStart(1), 0);
    ASSERT_TRUE(WaitForCalls(3));
    // Must come before the lock: KillTimer waits for a running callback, and Record needs
    // calls.lock to return, so the reverse order could block both threads for good.
    KillTimer(2);
    std::lock_guard<std::mutex> hold(calls.lock);
    for (size_t i = 0; i < calls.ids.size(); ++i) {
        EXPECT_EQ(calls.ids[i], 2);
        EXPECT_NE(calls.threads[i], std::this_thread::get_id());
        EXPECT_EQ(calls.threads[i], calls.threads[0]);
    }
}

TEST_F(TimerServiceTest, NoCallbackComesAfterKillTimerReturns)
{
    ASSERT_EQ(StartTimer(1, 2), 1);
    ASSERT_EQ(StartTimer(3, 2), 1);
    ASSERT_TRUE(WaitForCalls(4));
    EXPECT_EQ(KillTimer(1), 1);
    EXPECT_EQ(IsTimerStart(1), 0);
    // A call of timer 1 that was under way has finished by now, so it is within `seen`. Timer 3
    // keeps running and may add more during the sleep, which spans 25 periods.
    size_t seen = CallCount();
    std::this_thread::sleep_for(50ms);
    std::lock_guard<std::mutex> hold(calls.lock);
    for (size_t i = seen; i < calls.ids.size(); ++i) EXPECT_EQ(calls.ids[i], 3) << "timer 1 after its kill";
}

TEST_F(TimerServiceTest, KillAllTimerStopsEveryTimer)
{
    for (int id : {0, 1, 3}) ASSERT_EQ(StartTimer(id, 2), 1);
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(KillAllTimer(), 1);
    size_t seen = CallCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CallCount(), seen);
    for (int id = 0; id < 4; ++id) EXPECT_EQ(IsTimerStart(id), 0) << id;
}

TEST_F(TimerServiceTest, ACallbackMayEndItsOwnTimer)
{
    // Initialising again without a destroy stops the thread from SetUp and replaces its slots and
    // callback.
    ASSERT_EQ(TimerInit("Test", 4, RecordOnce), 1);
    ASSERT_EQ(StartTimer(0, 5), 1);
    ASSERT_TRUE(WaitForCalls(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CallCount(), 1u);
    EXPECT_EQ(IsTimerStart(0), 0);
}

TEST_F(TimerServiceTest, TimerDestroyEndsTheServiceAndInitStartsItAgain)
{
    ASSERT_EQ(StartTimer(0, 2), 1);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(TimerDestroy(), 1);
    size_t seen = CallCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CallCount(), seen);
    // The schedule went with the thread, so even a valid id is refused. The second destroy finds
    // no thread to join and returns 0.
    EXPECT_EQ(StartTimer(0, 2), 0);
    EXPECT_EQ(IsTimerStart(0), 0);
    EXPECT_EQ(TimerDestroy(), 0);

    ASSERT_EQ(TimerInit("Test", 4, Record), 1);
    ASSERT_EQ(StartTimer(0, 2), 1);
    // calls.ids still holds the calls from before the destroy, so one more than `seen` must come
    // from the new thread.
    EXPECT_TRUE(WaitForCalls(seen + 1));
}

TEST_F(TimerServiceTest, RefusesUnknownIdsAndEmptyPeriods)
{
    struct Case {
        int id;
        int ms;
    };
    // SetUp asked for 4 slots, which makes 3 the last valid id.
    for (const Case& c : {Case{-1, 10}, Case{4, 10}, Case{0, 0}, Case{0, -1}}) {
        EXPECT_EQ(StartTimer(c.id, c.ms), 0) << c.id << " " << c.ms;
        EXPECT_EQ(IsTimerStart(c.id), 0);
    }
    EXPECT_EQ(KillTimer(4), 0);
}

TEST(TimerServiceBeforeInitTest, CallsFailUntilTheServiceIsInitialised)
{
    // The service is shared by the whole process, so this clears whatever an earlier test left;
    // the result is 0 when nothing was running.
    TimerDestroy();
    EXPECT_EQ(StartTimer(0, 10), 0);
    EXPECT_EQ(KillTimer(0), 0);
    EXPECT_EQ(IsTimerStart(0), 0);
    EXPECT_EQ(KillAllTimer(), 0);
    // Both are refused before a thread is started, so nothing has to be destroyed afterwards.
    EXPECT_EQ(TimerInit("Test", 0, Record), 0);
    EXPECT_EQ(TimerInit("Test", 4, nullptr), 0);
}

}  // namespace
