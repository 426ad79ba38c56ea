// The order and periods of expiries, on a clock the test moves.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "timer_schedule.h"

namespace {

using namespace std::chrono_literals;
using kdtimer::Clock;
using kdtimer::TimerSchedule;

// An hour past the clock's epoch, so t0 differs from the default time point that a slot holds
// before its first start.
const Clock::time_point t0 = Clock::time_point() + 1h;

Clock::time_point At(int ms)
{
    return t0 + std::chrono::milliseconds(ms);
}

std::vector<int> Ids(const std::vector<TimerSchedule::Expiry>& expiries)
{
    std::vector<int> ids;
    for (const auto& expiry : expiries) ids.push_back(expiry.id);
    return ids;
}

// Moves the clock 1 ms at a time and lists {ms, id} for every expiry.
std::vector<std::pair<int, int>> RunUntil(TimerSchedule& schedule, int untilMs)
{
    std::vector<std::pair<int, int>> fired;
    // Steps of 1 ms land on every whole-millisecond deadline, so the listed ms is the deadline
    // itself and no period is skipped. Both ends of the range are looked at.
    for (int ms = 0; ms <= untilMs; ++ms)
        for (const auto& expiry : schedule.TakeDue(At(ms))) fired.push_back({ms, expiry.id});
    return fired;
}

TEST(TimerScheduleTest, ExpiriesComeInDeadlineOrderAtTheirPeriods)
{
    TimerSchedule schedule(3);
    ASSERT_TRUE(schedule.Start(0, 7ms, t0));
    ASSERT_TRUE(schedule.Start(1, 11ms, t0));
    ASSERT_TRUE(schedule.Start(2, 13ms, t0));
    // The multiples of 7, 11 and 13 up to 30; the next ones, 33, 35 and 39, lie beyond the run. No
    // two coincide, so the tie rule plays no part here.
    const std::vector<std::pair<int, int>> expected = {{7, 0},  {11, 1}, {13, 2}, {14, 0},
                                                       {21, 0}, {22, 1}, {26, 2}, {28, 0}};
    EXPECT_EQ(RunUntil(schedule, 30), expected);
}

TEST(TimerScheduleTest, EqualDeadlinesComeInStartOrder)
{
    TimerSchedule schedule(3);
    // The start order differs from the id order, so a tie settled by slot number would give 0, 1,
    // 2 and fail.
    for (int id : {2, 0, 1}) schedule.Start(id, 10ms, t0);
    EXPECT_EQ(Ids(schedule.TakeDue(At(10))), (std::vector<int>{2, 0, 1}));
}

TEST(TimerScheduleTest, ALateLookSkipsMissedPeriodsAndKeepsThePhase)
{
    TimerSchedule schedule(1);
    schedule.Start(0, 10ms, t0);
    // Deadlines 10, 20 and 30 have all passed, yet one expiry comes back. (35 - 10) / 10 + 1 = 3
    // periods take the deadline from 10 to 40; counting from the late look would give 45.
    EXPECT_EQ(Ids(schedule.TakeDue(At(35))), std::vector<int>{0});
    Clock::time_point next;
    ASSERT_TRUE(schedule.NextDeadline(&next));
    EXPECT_EQ(next, At(40));
}

TEST(TimerScheduleTest, StartingARunningSlotRestartsItsPeriod)
{
    TimerSchedule schedule(1);
    schedule.Start(0, 100ms, t0);
    EXPECT_TRUE(schedule.TakeDue(At(80)).empty());
    schedule.Start(0, 100ms, At(80));
    // The first start was due at 100. Had its entry stayed queued, this look at 179 would return
    // the slot; the restart at 80 moved it to 180.
    EXPECT_TRUE(schedule.TakeDue(At(179)).empty());
    EXPECT_EQ(Ids(schedule.TakeDue(At(180))), std::vector<int>{0});
}

TEST(TimerScheduleTest, KilledSlotsNeverExpire)
{
    TimerSchedule schedule(3);
    for (int id = 0; id < 3; ++id) schedule.Start(id, 10ms, t0);
    EXPECT_TRUE(schedule.Kill(1));
    EXPECT_FALSE(schedule.IsRunning(1));
    EXPECT_TRUE(schedule.IsRunning(0));
    EXPECT_EQ(Ids(schedule.TakeDue(At(10))), (std::vector<int>{0, 2}));

    schedule.KillAll();
    for (int id = 0; id < 3; ++id) EXPECT_FALSE(schedule.IsRunning(id));
    Clock::time_point next;
    EXPECT_FALSE(schedule.NextDeadline(&next));
    EXPECT_TRUE(schedule.TakeDue(At(1000)).empty());
}

TEST(TimerScheduleTest, AnExpiryTakenBeforeAKillOrRestartIsNoLongerCurrent)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this pointer, so each case carries its own step to
        // run between taking the expiry and checking it.
        void (*after)(TimerSchedule&);
        bool current;
    };
    const Case cases[] = {
        {"untouched", [](TimerSchedule&) {}, true},
        {"killed", [](TimerSchedule& s) { s.Kill(0); }, false},
        {"restarted", [](TimerSchedule& s) { s.Start(0, 10ms, At(10)); }, false},
        {"killed and started again", [](TimerSchedule& s) {
             s.Kill(0);
             s.Start(0, 10ms, At(10));
         }, false},
    };
    for (const Case& c : cases) {
        TimerSchedule schedule(1);
        schedule.Start(0, 10ms, t0);
        // TakeDue queues the slot again without touching its generation, so the untouched expiry
        // stays current. After a restart the slot is running as well, and only the generation
        // tells the two apart: 1 in the expiry, 2 in the slot.
        auto due = schedule.TakeDue(At(10));
        ASSERT_EQ(due.size(), 1u) << c.name;
        c.after(schedule);
        EXPECT_EQ(schedule.Current(due[0]), c.current) << c.name;
    }
}

TEST(TimerScheduleTest, RefusesUnknownSlotsAndEmptyPeriods)
{
    struct Case {
        int id;
        std::chrono::milliseconds period;
        bool started;
    };
    // With three slots the valid ids are 0 to 2, so -1 and 3 lie just outside and the last case
    // uses the highest one.
    const Case cases[] = {{-1, 10ms, false}, {3, 10ms, false}, {0, 0ms, false}, {0, -5ms, false}, {2, 1ms, true}};
    for (const Case& c : cases) {
        TimerSchedule schedule(3);
        EXPECT_EQ(schedule.Start(c.id, c.period, t0), c.started) << c.id << " " << c.period.count();
        EXPECT_EQ(schedule.IsRunning(c.id), c.started);
    }
    TimerSchedule schedule(3);
    EXPECT_FALSE(schedule.Kill(3));
    EXPECT_FALSE(schedule.IsRunning(-1));
}

}  // namespace
