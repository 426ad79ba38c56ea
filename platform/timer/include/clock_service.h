// Stand-in for the maker's clock functions. Elapsed time is the monotonic
// clock; calendar time is the board's wall clock (simulated on a PC).
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/time.h>

int64_t Clock_GetSystemElapseMSEC();
int64_t Clock_GetSystemElapseSEC();
time_t Clock_GetSystemTime();
int Clock_GetTimeVal(struct timeval* now);
int Clock_GetElapseTimeVal(const struct timeval* start, const struct timeval* now, struct timeval* out);
int Clock_GetSystemTimeTM(struct tm* out);   // local calendar time
// Sets the calendar time (seconds since the epoch, UTC): the board's real
// clock on the board, the simulated one on a PC. 1 when set.
int Clock_SetSystemTime(time_t seconds);
