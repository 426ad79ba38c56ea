// Suspend to RAM. On the board "mem" written to "/sys/power/state" suspends
// the system; on a PC the write blocks until a wake source shows in the board
// folder or the wake-up timer passes on the board's clock:
//   - the ignition node reads on ("0"): an "acc" interrupt,
//   - a knock waits for the accelerometer ("sim/accel.knock"): a "gsensor" interrupt,
//   - "sim/wake" names a cause (acc, impact, dc, timer), as `kdhw wake` writes it,
//   - the supply ADC reads "0" (DC lost),
//   - the board's wall clock passes the time in "time_to_wakeup_ms".
// A timer wake-up given at once moves the board's clock on past the timer,
// and the clock chip's with it: both kept time while the unit slept.
// The interrupt counts are the lines of "proc/interrupts". The rear-camera
// receiver's state node holds what was written to it, but "wakeup" brings
// the receiver up: the node then reads "ready".
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kState = "/sys/power/state";
const char* const kWakeTimer = "/sys/power/sunxi_debug/time_to_wakeup_ms";
const char* const kIgnition = "/sys/devices/platform/soc/gpiokey/acc_raw";
const char* const kSupply = "/sys/devices/platform/gpadc_iio/gp1data";
const char* const kInterrupts = "/proc/interrupts";
const char* const kRearReceiver = "/sys/devices/platform/nvp6158c/state";

std::string Trimmed(const std::string& boardPath)
{
    std::string text;
    if (!board::ReadFile(BoardPath(boardPath), &text)) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    size_t start = text.find_first_not_of(" \t\r\n");
    return end == std::string::npos ? "" : text.substr(start, end - start + 1);
}

bool Exists(const std::string& boardPath)
{
    return access(BoardPath(boardPath).c_str(), F_OK) == 0;
}

long long WallMs()
{
    struct timeval now;
    BoardWallTimeOfDay(&now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

// One more interrupt on the line that names `name` (a new line when none does).
void CountInterrupt(const std::string& name)
{
    std::string text;
    board::ReadFile(BoardPath(kInterrupts), &text);
    std::istringstream lines(text);
    std::string out;
    bool counted = false;
    int lastIrq = 40;
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon != std::string::npos) lastIrq = std::max(lastIrq, atoi(line.c_str()));
        std::istringstream words(line);
        std::string word, last;
        while (words >> word) last = word;
        if (!counted && colon != std::string::npos && last == name) {
            size_t digits = line.find_first_of("0123456789", colon);
            size_t end = line.find_first_not_of("0123456789", digits);
            if (digits != std::string::npos) {
                long long count = atoll(line.substr(digits, end - digits).c_str()) + 1;
                std::string number = std::to_string(count);
                std::string width = line.substr(digits, end - digits);
                if (number.size() < width.size()) number.insert(0, width.size() - number.size(), ' ');
                line = line.substr(0, digits) + number + (end == std::string::npos ? "" : line.substr(end));
                counted = true;
            }
        }
        out += line + "\n";
    }
    if (!counted) {
        char line[128];
        snprintf(line, sizeof line, "%3d:          1  sunxi-gpio  %s\n", lastIrq + 1, name.c_str());
        out += line;
    }
    board::WriteFile(BoardPath(kInterrupts), out, false);
}

// The clock chip ("sim/rtc.conf", an offset from the host's clock) moves on
// by `seconds` as the board's clock does.
void PassChipTime(long long seconds)
{
    std::string text;
    if (!board::ReadFile(BoardPath("/sim/rtc.conf"), &text)) return;
    std::istringstream lines(text);
    std::string out;
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 7, "offset=") == 0) {
            line = "offset=" + std::to_string(atoll(line.c_str() + 7) + seconds);
            found = true;
        }
        out += line + "\n";
    }
    if (!found) out += "offset=" + std::to_string(seconds) + "\n";
    board::WriteFile(BoardPath("/sim/rtc.conf"), out, false);
}

// The wake source now present, "" when none.
std::string WakeSource(long long wakeAt)
{
    if (Exists("/sim/wake")) {
        std::string cause = Trimmed("/sim/wake");
        unlink(BoardPath("/sim/wake").c_str());
        if (cause == "acc" || cause == "impact" || cause == "dc" || cause == "timer") return cause;
        BoardJournal("suspend: unknown wake source \"%s\" ignored", cause.c_str());
    }
    if (Trimmed(kIgnition) == "0") return "acc";
    if (Exists("/sim/accel.knock")) return "impact";
    if (Trimmed(kSupply) == "0") return "dc";
    if (wakeAt > 0 && WallMs() >= wakeAt) return "timer";
    return "";
}

}  // namespace

namespace board {

// Acts out the suspend: returns on wake-up, the cause journaled.
void ActOutSuspend()
{
    long long timerMs = atoll(Trimmed(kWakeTimer).c_str());
    long long start = WallMs();
    long long wakeAt = timerMs > 0 ? start + timerMs : 0;
    BoardJournal("suspend: to RAM, wake-up timer %lld ms", timerMs);
    std::string cause;
    while ((cause = WakeSource(wakeAt)).empty()) usleep(20000);
    if (cause == "acc") {
        board::WriteFile(BoardPath(kIgnition), "0\n", false);
        CountInterrupt("acc");
    } else if (cause == "impact") {
        if (!Exists("/sim/accel.knock")) board::WriteFile(BoardPath("/sim/accel.knock"), "2 0 0\n", false);
        CountInterrupt("gsensor");
    } else if (cause == "dc") {
        board::WriteFile(BoardPath(kSupply), "0\n", false);
    } else if (cause == "timer") {
        long long late = wakeAt - WallMs();
        if (late > 0) {
            long long seconds = (late + 999) / 1000;
            BoardSetWallTime(BoardWallTime() + static_cast<time_t>(seconds));
            PassChipTime(seconds);
        }
    }
    BoardJournal("suspend: woken by %s after %lld ms of the board's clock", cause.c_str(), WallMs() - start);
}

void NodeWritten(const std::string& boardPath, const std::string& text)
{
    if (boardPath == kState && text.compare(0, 3, "mem") == 0) ActOutSuspend();
    if (boardPath == kRearReceiver && text.compare(0, 6, "wakeup") == 0) {
        board::WriteFile(BoardPath(kRearReceiver), "ready\n", false);
        BoardJournal("rear receiver: awake, ready");
    }
}

}  // namespace board

int BoardSuspend()
{
#ifdef KD_TARGET_BOARD
    return board::WriteFile(kState, "mem\n", false);
#else
    board::ActOutSuspend();
    return 1;
#endif
}
