// The real-time clock: the clock chip's start-up check against the board's
// chip model on "/dev/i2c-2" (reset on power-on-detect or a year outside
// 2022..2037, a missing chip), the chip's bit-reversed BCD bytes both ways,
// and the system clock it sets on the board, with the daily one-second step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "board.h"
#include "device_test_support.h"
#include "harness.h"
#include "hw_sim_devices.h"
#include "rtc.h"

namespace {

// The weekday defaults to 0; only the byte cases below give a real one, because the chip keeps it
// in a byte of its own.
struct tm Tm(int year, int month, int day, int hour, int minute, int second, int wday = 0)
{
    return devtest::LocalTm(year, month, day, hour, minute, second, wday);
}

// Reversal is its own inverse, so each pair is checked in both directions: 0x8C is 1000 1100, read
// backwards 0011 0001, which is 0x31. 0x00, 0xFF and 0xA5 read the same both ways.
TEST(RtcBytes, BitReversalBothWays)
{
    struct {
        unsigned char in, out;
    } cases[] = {{0x8C, 0x31}, {0x01, 0x80}, {0x80, 0x01}, {0x00, 0x00}, {0xFF, 0xFF}, {0x40, 0x02}, {0xA5, 0xA5}};
    for (const auto& c : cases) {
        EXPECT_EQ(CRtc::Reverse(c.in), c.out) << int(c.in);
        EXPECT_EQ(CRtc::Reverse(c.out), c.in) << int(c.out);
    }
    // The bytes run year, month, day, weekday, hour, minute, second. The year keeps two digits,
    // and the weekday is stored one higher than tm_wday: Wednesday 3 becomes 04, reversed 0x20.
    struct {
        struct tm time;
        unsigned char bytes[7];
    } times[] = {
        // 2031-12-31 23:59:58, a Wednesday (3): BCD 31 12 31 04 23 59 58, each reversed.
        {Tm(2031, 12, 31, 23, 59, 58, 3), {0x8C, 0x48, 0x8C, 0x20, 0xC4, 0x9A, 0x1A}},
        // 2022-01-01 00:00:00, a Saturday (6): BCD 22 01 01 07 00 00 00.
        {Tm(2022, 1, 1, 0, 0, 0, 6), {0x44, 0x80, 0x80, 0xE0, 0x00, 0x00, 0x00}},
    };
    for (auto& c : times) {
        unsigned char bytes[7];
        CRtc::EncodeTime(&c.time, bytes);
        for (int i = 0; i < 7; i++) EXPECT_EQ(bytes[i], c.bytes[i]) << "byte " << i;
        struct tm back = {};
        // Decoding starts from the table's bytes and not from EncodeTime's output, so that two
        // matching mistakes cannot cancel out.
        CRtc::DecodeTime(c.bytes, &back);
        EXPECT_EQ(back.tm_year, c.time.tm_year);
        EXPECT_EQ(back.tm_mon, c.time.tm_mon);
        EXPECT_EQ(back.tm_mday, c.time.tm_mday);
        EXPECT_EQ(back.tm_wday, c.time.tm_wday);
        EXPECT_EQ(back.tm_hour, c.time.tm_hour);
        EXPECT_EQ(back.tm_min, c.time.tm_min);
        EXPECT_EQ(back.tm_sec, c.time.tm_sec);
    }
    // The chip's PM flag (in 24-hour mode too) is not part of the hour.
    unsigned char pm[7] = {0x8C, 0x48, 0x8C, 0x20, CRtc::Reverse(0x40 | 0x23), 0x00, 0x00};
    struct tm decoded = {};
    CRtc::DecodeTime(pm, &decoded);
    // The hour byte holds 0x63 before reversal; with the 0x40 bit masked off, BCD 23 remains.
    EXPECT_EQ(decoded.tm_hour, 23);
}

class RtcChip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.Ok()) << board.Error(); }
    // The board's clock is kept as an offset in a file of the board folder; atol turns an empty
    // text into 0.
    long Offset() { return atol(board.ReadFile("/clock.offset").c_str()); }
    kdtest::BoardFolder board;
};

// A reset shows in three places: the flag of CheckRTCReset, the chip and the system clock, which
// both go to 2022-01-01 00:00:00. Without a reset the system clock takes over the chip's time.
TEST_F(RtcChip, StartUpCheck)
{
    struct Case {
        const char* what;
        struct tm chip;
        bool powerLost;
        int reset;
    } cases[] = {
        {"a good chip", Tm(2030, 6, 15, 12, 0, 0), false, 0},
        {"the last good year", Tm(2037, 12, 31, 23, 59, 0), false, 0},
        {"a year after the range", Tm(2038, 1, 1, 0, 0, 30), false, 1},
        {"a year before the range", Tm(2021, 12, 31, 23, 0, 0), false, 1},
        {"power-on detect", Tm(2030, 6, 15, 12, 0, 0), true, 1},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(hw::SetRtcChip("S35390A"));
        ASSERT_TRUE(hw::SetRtcTime(c.chip));
        ASSERT_TRUE(hw::SetRtcPowerOnDetect(c.powerLost));
        // The check runs in the constructor, so the chip model must be fully set up before this
        // line.
        CRtc rtc(10, "RTC Driver");
        EXPECT_EQ(rtc.ExtRTCIsExist(), RTC_CHIP_S35390A) << c.what;
        EXPECT_EQ(rtc.CheckRTCReset(), c.reset) << c.what;
        struct tm chip = {};
        ASSERT_TRUE(hw::GetRtcTime(&chip));
        time_t system = BoardWallTime();
        struct tm expected = c.reset ? Tm(2022, 1, 1, 0, 0, 0) : c.chip;
        EXPECT_EQ(chip.tm_year, expected.tm_year) << c.what;
        // Both clocks keep running during the test, hence the 3 seconds of tolerance. mktime may
        // rewrite its argument, which is harmless on the copy in expected.
        EXPECT_NEAR(static_cast<double>(system), static_cast<double>(mktime(&expected)), 3) << c.what;
        struct tm read = {};
        EXPECT_EQ(rtc.GetRTCTime(&read), 1);
        EXPECT_EQ(read.tm_year, expected.tm_year) << c.what;
        rtc.ClearRTCReset();
        EXPECT_EQ(rtc.CheckRTCReset(), 0);
    }
    EXPECT_TRUE(board.WaitForJournal("rtc: chip time set to 2022/01/01 00:00:00"));
}

// Without a chip the constructor must leave the clock offset alone. GetRTCTime then fails with 0
// and does not touch the caller's struct, while GetTime still answers from the system clock.
TEST_F(RtcChip, NoChipKeepsTheSystemClock)
{
    ASSERT_TRUE(hw::SetRtcChip("none"));
    long before = Offset();
    CRtc rtc(10, "RTC Driver");
    EXPECT_EQ(rtc.ExtRTCIsExist(), RTC_CHIP_NONE);
    EXPECT_EQ(Offset(), before);
    struct tm untouched = Tm(2001, 2, 3, 4, 5, 6);
    EXPECT_EQ(rtc.GetRTCTime(&untouched), 0);
    EXPECT_EQ(untouched.tm_year, 101) << "left unchanged";
    struct tm now = {};
    EXPECT_EQ(rtc.GetTime(&now), 1);
    time_t system = BoardWallTime();
    EXPECT_NEAR(static_cast<double>(mktime(&now)), static_cast<double>(system), 2);
}

// An out-of-range date is normalized in the caller's own struct before it is used, so set, the
// board's clock and the chip all agree on 1 February (tm_mon counts from 0).
TEST_F(RtcChip, SettingTheClockMovesTheBoardsClockAndTheChip)
{
    ASSERT_TRUE(hw::SetRtcChip("S35390A"));
    ASSERT_TRUE(hw::SetRtcTime(Tm(2030, 1, 1, 0, 0, 0)));
    CRtc rtc(10, "RTC Driver");
    struct tm set = Tm(2031, 1, 32, 8, 30, 0);   // 32 January is 1 February
    EXPECT_EQ(rtc.SetSystemRtcTime(&set, 1), 1);
    EXPECT_EQ(set.tm_mon, 1);
    EXPECT_EQ(set.tm_mday, 1);
    // The last digit of the seconds is left out of both texts, so a write that lands a few seconds
    // late still matches.
    EXPECT_TRUE(board.WaitForJournal("clock: wall time set to 2031-02-01 08:30:0"));
    EXPECT_TRUE(board.WaitForJournal("rtc: chip time set to 2031/02/01 08:30:0"));
    struct tm chip = {};
    ASSERT_TRUE(hw::GetRtcTime(&chip));
    EXPECT_EQ(chip.tm_mon, 1);
    EXPECT_EQ(chip.tm_mday, 1);

    // Without writing the chip, only the board's clock moves.
    struct tm later = Tm(2032, 5, 5, 5, 5, 5);
    rtc.SetSystemRtcTime(&later, 0);
    ASSERT_TRUE(hw::GetRtcTime(&chip));
    // 131 is 2031, the year of the first call; had the chip been written, it would show 132.
    EXPECT_EQ(chip.tm_year, 131);
}

TEST_F(RtcChip, SixUpdatesAddOneSecond)
{
    ASSERT_TRUE(hw::SetRtcChip("none"));
    CRtc rtc(10, "RTC Driver");
    bool measured = false;
    // A measurement counts only if the host's second did not change around the sixth call.
    // Otherwise the next attempt starts over, up to five times.
    for (int attempt = 0; attempt < 5 && !measured; attempt++) {
        rtc.ClearRTCReset();   // restarts the count
        for (int i = 0; i < 5; i++) rtc.SystemTimeUpdate();
        // Read after five calls, so the difference belongs to the sixth call alone.
        long before = Offset();
        time_t second = time(nullptr);
        rtc.SystemTimeUpdate();
        long after = Offset();
        if (time(nullptr) != second) continue;   // the host's second turned during the call
        EXPECT_EQ(after - before, 1);
        measured = true;
        // The step also restarts the count: calls seven to eleven must leave the offset where it
        // is.
        for (int i = 0; i < 5; i++) rtc.SystemTimeUpdate();
        EXPECT_EQ(Offset(), after) << "five more calls do not step";
    }
    // Fails when no attempt stayed within one second, so the test cannot pass without having
    // measured.
    EXPECT_TRUE(measured);
}

}  // namespace
