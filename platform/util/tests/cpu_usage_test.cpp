// CPU usage between two readings of the processor's tick counts.
#include "cpu_usage.h"

#include <gtest/gtest.h>

// Checks the CPU percentages in three layers: the arithmetic on two tick readings, the parsing of
// such a reading from text, and the handle interface that samples the running machine. The first
// two use fixed numbers and expect exact results. The last can only check bounds, because the real
// load is unknown.
TEST(CpuUsage, SharesOfTheTicksBetweenTwoReadings)
{
    const struct {
        CpuTicks before, after;
        // Second row: the ticks add up to 100, user is 20 + 5 nice = 25, system is 10 + 3 irq + 2
        // softirq = 15, and total is 40. Idle and iowait count only in the divisor.
        int user, system, total;
    } cases[] = {
        // user nice system idle iowait irq softirq steal
        {{100, 0, 50, 850, 0, 0, 0, 0}, {200, 0, 100, 1700, 0, 0, 0, 0}, 10, 5, 15},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {20, 5, 10, 50, 10, 3, 2, 0}, 25, 15, 40},
        {{10, 0, 10, 10, 0, 0, 0, 0}, {10, 0, 10, 110, 0, 0, 0, 0}, 0, 0, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0, 0, 0}, 100, 0, 100},
        {{5, 5, 5, 5, 0, 0, 0, 0}, {5, 5, 5, 5, 0, 0, 0, 0}, 0, 0, 0},   // no time passed
        {{50, 0, 0, 50, 0, 0, 0, 0}, {40, 0, 0, 60, 0, 0, 0, 0}, 0, 0, 0},  // counters went back
    };
    for (const auto& c : cases) {
        KLVUTIL_CPU_USAGE sample;
        // In the last two rows the tick sum does not change (20 to 20, 100 to 100), so there is
        // nothing to divide by and the shares must be 0.
        CpuUsageBetween(c.before, c.after, &sample);
        EXPECT_STREQ(sample.name, "CPU");
        EXPECT_EQ(sample.user, c.user);
        EXPECT_EQ(sample.system, c.system);
        EXPECT_EQ(sample.total, c.total);
    }
}

TEST(CpuUsage, ParsesTheSummaryLineOfProcStat)
{
    CpuTicks ticks;
    ASSERT_EQ(CpuTicksParse("cpu  10 2 30 400 5 6 7 8 0 0\ncpu0 1 1 1 1 1 1 1 1\n", &ticks), 1);
    EXPECT_EQ(ticks.user, 10u);
    EXPECT_EQ(ticks.nice, 2u);
    EXPECT_EQ(ticks.system, 30u);
    EXPECT_EQ(ticks.idle, 400u);
    EXPECT_EQ(ticks.steal, 8u);
    // A per-core line is not taken for the summary, and two counts after "cpu" are too few.
    EXPECT_EQ(CpuTicksParse("cpu0 1 1 1 1\n", &ticks), 0);
    EXPECT_EQ(CpuTicksParse("cpu  1 2\n", &ticks), 0);
}

TEST(CpuUsage, HandlesSampleUntilClosed)
{
    int handle = KLVUTIL_UsageCpuOpen();
    ASSERT_GT(handle, 0);
    // The volatile counter keeps the loop from being optimised away, so ticks pass between opening
    // the handle and reading it.
    volatile unsigned long spin = 0;
    for (unsigned long i = 0; i < 20000000UL; ++i) spin = spin + i;
    KLVUTIL_CPU_USAGE sample;
    ASSERT_NE(KLVUTIL_UsageCpuGet(handle, &sample), 0);
    EXPECT_GE(sample.user, 0);
    EXPECT_LE(sample.user + sample.system, 100);
    EXPECT_LE(sample.total, 100);
    EXPECT_EQ(KLVUTIL_UsageCpuGet(handle + 1000, &sample), 0) << "an unknown handle";
    EXPECT_EQ(KLVUTIL_UsageCpuGet(handle, nullptr), 0);
    EXPECT_EQ(KLVUTIL_UsageCpuClose(handle), 1);
    EXPECT_EQ(KLVUTIL_UsageCpuGet(handle, &sample), 0) << "closed";
    EXPECT_EQ(KLVUTIL_UsageCpuClose(handle), 0);
}
