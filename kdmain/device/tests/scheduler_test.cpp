// The scheduler's one timed item: a repeating item keeps its cadence on the
// monotonic clock, a one-shot expires, a disabled device holds its items
// back, and every operation refuses an item id other than 0. Checks are
// stepped by hand on an injected clock.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device_test_support.h"
#include "scheduler.h"
#include "test_main.h"

namespace {

int64_t stepped = 0;

int64_t SteppedClock()
{
    return stepped;
}

constexpr int kEvent = 333;
constexpr int64_t kStart = 1000000;

class SchedulerDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(sink.Ok());
        stepped = kStart;
        CScheduler::SetHandStepped(1);
        device = new CScheduler(26, "Scheduler");
        device->SetClock(SteppedClock);
        device->Enable();
    }
    void TearDown() override
    {
        delete device;
        CScheduler::SetHandStepped(0);
    }
    static SCHEDULER_ITEM Item(uint64_t interval, int repeat, int runWhileDisabled = 0)
    {
        SCHEDULER_ITEM item = {};
        item.interval = interval;
        item.start = 1;
        item.repeat = static_cast<uint8_t>(repeat);
        item.runWhileDisabled = static_cast<uint8_t>(runWhileDisabled);
        item.eventId = kEvent;
        return item;
    }
    // One check a second for `seconds`, each `lateMs` after the whole second;
    // the seconds (since kStart) at which the item fired.
    std::vector<int> Run(int seconds, int lateMs = 0)
    {
        std::vector<int> fired;
        for (int s = 1; s <= seconds; s++) {
            stepped = kStart + 1000LL * s + lateMs;
            device->Cycle(stepped);
            for (const devtest::Post& post : sink.Drain())
                if (post.id == kEvent) fired.push_back(s);
        }
        return fired;
    }

    devtest::PostSink sink;
    CScheduler* device = nullptr;
};

TEST_F(SchedulerDevice, RepeatingItemFiresEveryFiveSecondsWithoutDrift)
{
    ASSERT_EQ(device->SetScheduler(0, Item(5000, 1)), 1);
    // Checks come 400 ms late each second: the item still fires on its 5 s grid.
    std::vector<int> fired = Run(60, 400);
    EXPECT_EQ(fired, (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}));
    SCHEDULER_ITEM item;
    ASSERT_EQ(device->GetScheduler(0, &item), 1);
    EXPECT_EQ(item.current, static_cast<uint64_t>(kStart + 65000));
    EXPECT_EQ(item.start, 1);
    EXPECT_EQ(item.expire, 0);
}

TEST_F(SchedulerDevice, OneShotFiresOnceThenExpires)
{
    ASSERT_EQ(device->SetScheduler(0, Item(3000, 0)), 1);
    EXPECT_EQ(device->GetSchedulerExpire(0), 0);
    EXPECT_EQ(Run(20), (std::vector<int>{3}));
    EXPECT_EQ(device->GetSchedulerExpire(0), 1);
    SCHEDULER_ITEM item;
    device->GetScheduler(0, &item);
    EXPECT_EQ(item.start, 0);
}

TEST_F(SchedulerDevice, DisabledDeviceHoldsItemsBackUnlessTheyRunWhileDisabled)
{
    device->Disable();
    ASSERT_EQ(device->SetScheduler(0, Item(2000, 0)), 1);
    EXPECT_TRUE(Run(5).empty());
    EXPECT_EQ(device->GetSchedulerRemainTime(0), 3000);   // due at 2 s, now 5 s
    device->Enable();
    stepped += 1000;
    device->Cycle(stepped);
    EXPECT_EQ(sink.With(kEvent).size(), 1u);   // at the first check after Enable
    sink.Drain();

    device->Disable();
    stepped = kStart;
    ASSERT_EQ(device->SetScheduler(0, Item(2000, 0, 1)), 1);
    EXPECT_EQ(Run(3), (std::vector<int>{2}));
}

TEST_F(SchedulerDevice, RemainTimeAndClear)
{
    ASSERT_EQ(device->SetScheduler(0, Item(5000, 1)), 1);
    EXPECT_EQ(device->GetSchedulerRemainTime(0), 0);   // not yet due
    stepped = kStart + 5250;
    EXPECT_EQ(device->GetSchedulerRemainTime(0), 250);
    ASSERT_EQ(device->ClearScheduler(0), 1);
    SCHEDULER_ITEM item;
    device->GetScheduler(0, &item);
    EXPECT_EQ(item.current, 0u);
    EXPECT_EQ(item.start, 0);
    EXPECT_EQ(device->GetSchedulerRemainTime(0), 0);
    EXPECT_TRUE(Run(10).empty());
}

TEST_F(SchedulerDevice, EveryOperationRefusesAnotherItemId)
{
    ASSERT_EQ(device->SetScheduler(0, Item(5000, 1)), 1);
    SCHEDULER_ITEM before;
    device->GetScheduler(0, &before);
    stepped = kStart + 9000;
    SCHEDULER_ITEM out = {};
    const std::vector<std::pair<const char*, std::function<int(int)>>> operations = {
        {"SetScheduler", [&](int id) { return device->SetScheduler(id, Item(100, 0)); }},
        {"GetScheduler", [&](int id) { return device->GetScheduler(id, &out); }},
        {"GetSchedulerExpire", [&](int id) { return device->GetSchedulerExpire(id); }},
        {"ClearScheduler", [&](int id) { return device->ClearScheduler(id); }},
        {"GetSchedulerRemainTime", [&](int id) { return device->GetSchedulerRemainTime(id); }},
        {"StopScheduler", [&](int id) { device->StopScheduler(id); return 0; }},
    };
    for (int id : {1, -1, 7}) {
        for (const auto& operation : operations) {
            EXPECT_EQ(operation.second(id), 0) << operation.first << "(" << id << ")";
            SCHEDULER_ITEM now;
            device->GetScheduler(0, &now);
            EXPECT_EQ(now.current, before.current) << operation.first << "(" << id << ")";
            EXPECT_EQ(now.interval, before.interval) << operation.first << "(" << id << ")";
            EXPECT_EQ(now.start, 1) << operation.first << "(" << id << ")";
        }
    }
    EXPECT_EQ(out.interval, 0u);   // nothing was copied out for a bad id
}

}  // namespace
