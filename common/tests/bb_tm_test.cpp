// Date-time records against the host's struct tm.
#include "bb_tm.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes calendar values, with a full year and January as 1, and stores them in struct tm's bases:
// 2024 and 2 become 124 and 1.
struct tm MakeTm(int year, int mon, int mday, int hour, int min, int sec, int isdst, long gmtoff)
{
    struct tm t;
    memset(&t, 0, sizeof(t));
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_isdst = isdst;
    t.tm_gmtoff = gmtoff;
    t.tm_zone = "XST";
    // Let the C library fill the weekday and day of year.
    struct tm copy = t;
    // timegm works on a copy because it normalises its argument as UTC and may reset the offset
    // and daylight-saving flag, which the tests need as given.
    time_t seconds = timegm(&copy);
    t.tm_wday = copy.tm_wday;
    t.tm_yday = copy.tm_yday;
    (void)seconds;
    return t;
}

// Copying avoids an unaligned or wrongly typed read through a cast pointer.
int32_t WordAt(const unsigned char* bytes, size_t offset)
{
    int32_t word;
    memcpy(&word, bytes + offset, sizeof(word));
    return word;
}

// The samples cover a year's first second, a leap day with daylight saving and a negative offset,
// and a year's last second with a positive offset.
const struct tm kTimes[] = {
    MakeTm(2022, 1, 1, 0, 0, 0, 0, 0),
    MakeTm(2024, 2, 29, 12, 34, 56, 1, -18000),
    MakeTm(2037, 12, 31, 23, 59, 59, 0, 32400),
};

TEST(BbStructTm, RoundTripKeepsEveryFieldButTheZone)
{
    for (const struct tm& in : kTimes) {
        BB_STRUCT_TM record;
        // The record and the result start with different non-zero patterns, so a field that a
        // conversion forgets to write shows up instead of passing as 0.
        memset(&record, 0xAA, sizeof(record));
        BbTmFromTm(&record, in);
        struct tm out;
        memset(&out, 0x55, sizeof(out));
        BbTmToTm(record, &out);
        EXPECT_EQ(out.tm_sec, in.tm_sec);
        EXPECT_EQ(out.tm_min, in.tm_min);
        EXPECT_EQ(out.tm_hour, in.tm_hour);
        EXPECT_EQ(out.tm_mday, in.tm_mday);
        EXPECT_EQ(out.tm_mon, in.tm_mon);
        EXPECT_EQ(out.tm_year, in.tm_year);
        EXPECT_EQ(out.tm_wday, in.tm_wday);
        EXPECT_EQ(out.tm_yday, in.tm_yday);
        EXPECT_EQ(out.tm_isdst, in.tm_isdst);
        EXPECT_EQ(out.tm_gmtoff, in.tm_gmtoff);
        EXPECT_EQ(out.tm_zone, nullptr) << "a peer's zone pointer must never be used here";
    }
}

TEST(BbStructTm, WireLayoutIsTheBoardsStructTm)
{
    // 2024-02-29 12:34:56, day 59 of the year, a Thursday, 5 h west of UTC.
    BB_STRUCT_TM record;
    BbTmFromTm(&record, kTimes[1]);
    unsigned char bytes[44];
    static_assert(sizeof(bytes) == sizeof(record), "44 bytes on the wire");
    memcpy(bytes, &record, sizeof(bytes));
    // Month 1 is February, 124 is 2024 - 1900, day 59 is 31 + 28 counted from 0, and -18000 is -5
    // * 3600. The last word has no source in the conversion and must hold the 0 from its clearing.
    const int32_t expected[11] = {56, 34, 12, 29, 1, 124, 4, 59, 1, -18000, 0};
    for (int i = 0; i < 11; i++) EXPECT_EQ(WordAt(bytes, i * 4), expected[i]) << "word " << i;
}

TEST(BbTm, CarriesFourDigitYearAndMonthFromOne)
{
    BB_TM record;
    memset(&record, 0xAA, sizeof(record));
    BbTmFromTm(&record, kTimes[1]);
    EXPECT_EQ(record.year, 2024);
    EXPECT_EQ(record.month, 2);
    EXPECT_EQ(record.day, 29);
    EXPECT_EQ(record.hour, 12);
    EXPECT_EQ(record.minute, 34);
    EXPECT_EQ(record.second, 56);
    // The record was filled with 0xAA, so zeros here prove that the conversion cleared it.
    const uint8_t zero[3] = {0, 0, 0};
    EXPECT_EQ(memcmp(record.reserved, zero, sizeof(zero)), 0) << "padding travels as 0";

    // Back to struct tm: the same calendar second.
    struct tm out;
    memset(&out, 0x55, sizeof(out));
    BbTmToTm(record, &out);
    // timegm reads the fields as UTC, so the sample's offset of -18000 plays no part: midnight is
    // 1709164800, and 12:34:56 adds 45296.
    EXPECT_EQ(timegm(&out), static_cast<time_t>(1709210096));
}

TEST(BbTm, RoundTripThroughStructTmIsExact)
{
    for (const struct tm& in : kTimes) {
        BB_TM record;
        BbTmFromTm(&record, in);
        struct tm middle;
        BbTmToTm(record, &middle);
        EXPECT_EQ(middle.tm_year, in.tm_year);
        EXPECT_EQ(middle.tm_mon, in.tm_mon);
        EXPECT_EQ(middle.tm_mday, in.tm_mday);
        EXPECT_EQ(middle.tm_hour, in.tm_hour);
        EXPECT_EQ(middle.tm_min, in.tm_min);
        EXPECT_EQ(middle.tm_sec, in.tm_sec);
        BB_TM again;
        memset(&again, 0xAA, sizeof(again));
        BbTmFromTm(&again, middle);
        // A comparison of whole records also covers the reserved bytes, which is why the second
        // one starts as 0xAA.
        EXPECT_EQ(memcmp(&again, &record, sizeof(record)), 0);
    }
}

}  // namespace
