// Elapsed time on the monotonic clock, calendar time on the board's clock.
#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "board.h"
#include "clock_service.h"

namespace {

TEST(ClockServiceTest, ElapsedTimeIsMonotonicAndAgreesInBothUnits)
{
    int64_t previous = Clock_GetSystemElapseMSEC();
    for (int i = 0; i < 1000; ++i) {
        int64_t ms = Clock_GetSystemElapseMSEC();
        int64_t sec = Clock_GetSystemElapseSEC();
        EXPECT_GE(ms, previous);
        // The seconds are read after the milliseconds, so a boundary between the two calls can put
        // sec one ahead but not behind: 4999 ms gives 4, and sec may already be 5.
        EXPECT_LE(sec - ms / 1000, 1);
        EXPECT_GE(sec - ms / 1000, 0);
        previous = ms;
    }
    struct timespec monotonic;
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    EXPECT_NEAR(static_cast<double>(Clock_GetSystemElapseSEC()), static_cast<double>(monotonic.tv_sec), 1.0);
}

TEST(ClockServiceTest, ElapseTimeValSubtractsWithCarry)
{
    struct Case {
        struct timeval start;
        struct timeval now;
        struct timeval expected;
    };
    // The third case borrows across the second: 1000000 + (1 - 999999) = 2 microseconds. In the
    // fourth, -2500000 divides into -2 rest -500000, which the floor step turns into -3 and
    // 500000.
    const Case cases[] = {
        {{10, 0}, {10, 0}, {0, 0}},
        {{10, 250000}, {12, 750000}, {2, 500000}},
        {{1, 999999}, {2, 1}, {0, 2}},
        {{5, 500000}, {3, 0}, {-3, 500000}},   // earlier: tv_usec stays in 0..999999
        {{0, 0}, {86400 * 365, 999999}, {86400 * 365, 999999}},
    };
    for (const Case& c : cases) {
        // Starts from values that no case expects, so a field left unwritten fails the comparison.
        struct timeval out = {-7, -7};
        ASSERT_EQ(Clock_GetElapseTimeVal(&c.start, &c.now, &out), 1);
        EXPECT_EQ(out.tv_sec, c.expected.tv_sec) << c.start.tv_sec << "." << c.start.tv_usec;
        EXPECT_EQ(out.tv_usec, c.expected.tv_usec) << c.start.tv_sec << "." << c.start.tv_usec;
    }
    struct timeval any = {0, 0};
    EXPECT_EQ(Clock_GetElapseTimeVal(nullptr, &any, &any), 0);
    EXPECT_EQ(Clock_GetElapseTimeVal(&any, &any, nullptr), 0);
}

// A board folder whose clock runs far from the host's.
class BoardClockTest : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/clock_board_XXXXXX";
        // mkdtemp fills in the X's in place, so the name has to be a writable array. root_ is set
        // only after it succeeds and stays empty otherwise.
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        setenv("KD_BOARD_ROOT", root_.c_str(), 1);
        // 400 days and 3 hours ahead, far outside the 5 second tolerance of the checks, so a value
        // read from the host's clock cannot pass.
        target_ = time(nullptr) + 400L * 86400 + 3 * 3600;
        ASSERT_EQ(BoardSetWallTime(target_), 1);
    }
    void TearDown() override
    {
        unsetenv("KD_BOARD_ROOT");
        std::error_code ignored;
        // TearDown also runs after a failed SetUp, when there is no folder to remove. The
        // error_code overload keeps a failed removal from throwing.
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    std::string root_;
    time_t target_ = 0;
};

TEST_F(BoardClockTest, CalendarTimeFollowsTheBoardClockNotTheHost)
{
    EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(target_), 5.0);

    // tv_usec starts outside the range checked below, so the call has to write it to pass.
    struct timeval now = {0, -1};
    ASSERT_EQ(Clock_GetTimeVal(&now), 1);
    EXPECT_NEAR(static_cast<double>(now.tv_sec), static_cast<double>(target_), 5.0);
    EXPECT_GE(now.tv_usec, 0);
    EXPECT_LT(now.tv_usec, 1000000);

    // Read between two readings of the board clock, so a second boundary
    // between them cannot make the comparison flaky.
    time_t before = Clock_GetSystemTime();
    struct tm parts {};
    ASSERT_EQ(Clock_GetSystemTimeTM(&parts), 1);
    time_t after = Clock_GetSystemTime();
    // mktime may rewrite the fields it is given, hence the copy. It reverses localtime_r, and the
    // tm_isdst that localtime_r filled in settles which hour is meant when one repeats at the end
    // of summer time.
    struct tm copy = parts;
    time_t shown = mktime(&copy);
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);

    EXPECT_EQ(Clock_GetTimeVal(nullptr), 0);
    EXPECT_EQ(Clock_GetSystemTimeTM(nullptr), 0);
}

// Setting the calendar time moves the board's clock; the host's stays.
TEST_F(BoardClockTest, SettingTheTimeMovesOnlyTheBoardClock)
{
    time_t host = time(nullptr);
    time_t wanted = 1893456000;   // 2030-01-01 00:00:00 UTC
    ASSERT_EQ(Clock_SetSystemTime(wanted), 1);
    EXPECT_NEAR(static_cast<double>(Clock_GetSystemTime()), static_cast<double>(wanted), 2.0);
    EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(host), 5.0);
}

}  // namespace
