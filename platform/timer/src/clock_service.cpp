// Elapsed time from the monotonic clock; calendar time from the board's wall
// clock, which on a PC runs at an offset from the host's.
#include "clock_service.h"

#include "board.h"

namespace {

struct timespec Monotonic()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

}  // namespace

int64_t Clock_GetSystemElapseMSEC()
{
    struct timespec now = Monotonic();
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t Clock_GetSystemElapseSEC()
{
    return static_cast<int64_t>(Monotonic().tv_sec);
}

time_t Clock_GetSystemTime()
{
    return BoardWallTime();
}

int Clock_GetTimeVal(struct timeval* now)
{
    if (now == nullptr) return 0;
    return BoardWallTimeOfDay(now) == 0 ? 1 : 0;
}

int Clock_GetElapseTimeVal(const struct timeval* start, const struct timeval* now, struct timeval* out)
{
    if (start == nullptr || now == nullptr || out == nullptr) return 0;
    long long usec = (static_cast<long long>(now->tv_sec) - start->tv_sec) * 1000000LL +
                     (static_cast<long long>(now->tv_usec) - start->tv_usec);
    // Floor division keeps tv_usec in 0..999999 for a negative difference too.
    long long sec = usec / 1000000LL;
    long long rest = usec % 1000000LL;
    if (rest < 0) {
        rest += 1000000LL;
        sec -= 1;
    }
    out->tv_sec = static_cast<time_t>(sec);
    out->tv_usec = static_cast<suseconds_t>(rest);
    return 1;
}

int Clock_GetSystemTimeTM(struct tm* out)
{
    if (out == nullptr) return 0;
    time_t now = BoardWallTime();
    return localtime_r(&now, out) != nullptr ? 1 : 0;
}

int Clock_SetSystemTime(time_t seconds)
{
    return BoardSetWallTime(seconds);
}
