// The board's wall clock. On a PC setting the time moves an offset kept in the
// board folder ("clock.offset", seconds), never the host's clock.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long ClockOffset()
{
#ifdef KD_TARGET_BOARD
    return 0;
#else
    std::string root = BoardRoot();
    std::string text;
    if (root.empty() || !board::ReadFile(root + "/clock.offset", &text)) return 0;
    return strtoll(text.c_str(), nullptr, 10);
#endif
}

}  // namespace

time_t BoardWallTime()
{
    return time(nullptr) + static_cast<time_t>(ClockOffset());
}

int BoardWallTimeOfDay(struct timeval* now)
{
    if (!now || gettimeofday(now, nullptr) != 0) return -1;
    now->tv_sec += static_cast<time_t>(ClockOffset());
    return 0;
}

int BoardSetWallTime(time_t seconds)
{
#ifdef KD_TARGET_BOARD
    struct timeval value = {seconds, 0};
    return settimeofday(&value, nullptr) == 0 ? 1 : 0;
#else
    std::string root = BoardRoot();
    if (root.empty()) return 0;
    long long offset = static_cast<long long>(seconds) - static_cast<long long>(time(nullptr));
    // Written aside and renamed, so a reader in another process never sees half a number.
    std::string file = root + "/clock.offset";
    std::string aside = file + "." + std::to_string(getpid());
    if (!board::WriteFile(aside, std::to_string(offset) + "\n", false) || rename(aside.c_str(), file.c_str()) != 0) {
        unlink(aside.c_str());
        return 0;
    }
    struct tm parts;
    char text[32] = "?";
    if (localtime_r(&seconds, &parts)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    BoardJournal("clock: wall time set to %s (offset %lld s)", text, offset);
    return 1;
#endif
}

namespace board {

std::string JournalTime()
{
    struct timeval now;
    if (BoardWallTimeOfDay(&now) != 0) return "?";
    struct tm parts;
    time_t seconds = now.tv_sec;
    if (!localtime_r(&seconds, &parts)) return "?";
    char text[40];
    size_t n = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    snprintf(text + n, sizeof text - n, ".%03ld", static_cast<long>(now.tv_usec / 1000));
    return text;
}

}  // namespace board
