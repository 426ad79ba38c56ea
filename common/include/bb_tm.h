// Date-time records that cross the queue, and their conversions from and to
// the host's struct tm (which is larger on a 64-bit host, so it is never
// copied whole into a record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Calendar date and time as the status records carry it.
typedef struct {
    int32_t year;      // four digits
    uint8_t month;     // 1..12
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved[3];
} BB_TM;

static_assert(sizeof(BB_TM) == 12, "BB_TM is 12 bytes");
static_assert(offsetof(BB_TM, month) == 4, "month at 4");
static_assert(offsetof(BB_TM, day) == 5, "day at 5");
static_assert(offsetof(BB_TM, hour) == 6, "hour at 6");
static_assert(offsetof(BB_TM, minute) == 7, "minute at 7");
static_assert(offsetof(BB_TM, second) == 8, "second at 8");
static_assert(offsetof(BB_TM, reserved) == 9, "reserved at 9");

// The board's 32-bit struct tm: eleven 32-bit words. The zone pointer means
// nothing to a receiver and travels as 0.
typedef struct {
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday;
    int32_t tm_mon;      // 0..11
    int32_t tm_year;     // years since 1900
    int32_t tm_wday;
    int32_t tm_yday;
    int32_t tm_isdst;
    int32_t tm_gmtoff;   // seconds east of UTC
    uint32_t tm_zone;    // pointer slot of the sender, not usable here
} BB_STRUCT_TM;

static_assert(sizeof(BB_STRUCT_TM) == 44, "BB_STRUCT_TM is 44 bytes");
static_assert(offsetof(BB_STRUCT_TM, tm_min) == 4, "tm_min at 4");
static_assert(offsetof(BB_STRUCT_TM, tm_hour) == 8, "tm_hour at 8");
static_assert(offsetof(BB_STRUCT_TM, tm_mday) == 12, "tm_mday at 12");
static_assert(offsetof(BB_STRUCT_TM, tm_mon) == 16, "tm_mon at 16");
static_assert(offsetof(BB_STRUCT_TM, tm_year) == 20, "tm_year at 20");
static_assert(offsetof(BB_STRUCT_TM, tm_wday) == 24, "tm_wday at 24");
static_assert(offsetof(BB_STRUCT_TM, tm_yday) == 28, "tm_yday at 28");
static_assert(offsetof(BB_STRUCT_TM, tm_isdst) == 32, "tm_isdst at 32");
static_assert(offsetof(BB_STRUCT_TM, tm_gmtoff) == 36, "tm_gmtoff at 36");
static_assert(offsetof(BB_STRUCT_TM, tm_zone) == 40, "tm_zone at 40");

// struct tm -> record. BB_TM keeps year + 1900 and month + 1 and drops the
// weekday, day of year and daylight flag; fields out of the byte range are
// stored as their low byte.
void BbTmFromTm(BB_STRUCT_TM* out, const struct tm& in);
void BbTmFromTm(BB_TM* out, const struct tm& in);
// Record -> struct tm. The zone comes back null; from a BB_TM the weekday,
// day of year, daylight flag and offset come back 0.
void BbTmToTm(const BB_STRUCT_TM& in, struct tm* out);
void BbTmToTm(const BB_TM& in, struct tm* out);
