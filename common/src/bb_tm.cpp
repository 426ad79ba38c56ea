/*
 * Converts date-times between the host's struct tm and two record types, BB_STRUCT_TM and BB_TM.
 * The first keeps struct tm's own bases, while the second holds calendar numbers with a full year
 * and months from 1. Each conversion clears its output first, so padding and fields without a
 * source are 0.
 */
#include "bb_tm.h"

#include <cstring>

void BbTmFromTm(BB_STRUCT_TM* out, const struct tm& in)
{
    memset(out, 0, sizeof(*out));
    out->tm_sec = in.tm_sec;
    out->tm_min = in.tm_min;
    out->tm_hour = in.tm_hour;
    out->tm_mday = in.tm_mday;
    out->tm_mon = in.tm_mon;
    out->tm_year = in.tm_year;
    out->tm_wday = in.tm_wday;
    out->tm_yday = in.tm_yday;
    out->tm_isdst = in.tm_isdst;
    out->tm_gmtoff = static_cast<int32_t>(in.tm_gmtoff);
}

void BbTmFromTm(BB_TM* out, const struct tm& in)
{
    memset(out, 0, sizeof(*out));
    // A tm_year of 124 and a tm_mon of 1 become year 2024 and month 2.
    out->year = in.tm_year + 1900;
    out->month = static_cast<uint8_t>(in.tm_mon + 1);
    out->day = static_cast<uint8_t>(in.tm_mday);
    out->hour = static_cast<uint8_t>(in.tm_hour);
    out->minute = static_cast<uint8_t>(in.tm_min);
    out->second = static_cast<uint8_t>(in.tm_sec);
}

void BbTmToTm(const BB_STRUCT_TM& in, struct tm* out)
{
    memset(out, 0, sizeof(*out));
    out->tm_sec = in.tm_sec;
    out->tm_min = in.tm_min;
    out->tm_hour = in.tm_hour;
    out->tm_mday = in.tm_mday;
    out->tm_mon = in.tm_mon;
    out->tm_year = in.tm_year;
    out->tm_wday = in.tm_wday;
    out->tm_yday = in.tm_yday;
    out->tm_isdst = in.tm_isdst;
    out->tm_gmtoff = in.tm_gmtoff;
    out->tm_zone = nullptr;
}

void BbTmToTm(const BB_TM& in, struct tm* out)
{
    // Weekday, day of year and the daylight-saving flag are not filled from this record and stay
    // 0.
    memset(out, 0, sizeof(*out));
    out->tm_year = in.year - 1900;
    out->tm_mon = in.month - 1;
    out->tm_mday = in.day;
    out->tm_hour = in.hour;
    out->tm_min = in.minute;
    out->tm_sec = in.second;
}
