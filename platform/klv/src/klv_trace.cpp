// Trace set-up and the trace lines of the platform libraries.
#include "klv_log.h"
#include "klv_util.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Filters trace messages by level and writes them to standard error. The level and the colour
// switch are shared by the whole process and atomic, so one thread can change them while others
// trace. KlvTrace reads both for each message, so a change applies from the next one on.
std::atomic<int> traceLevel{0};
std::atomic<int> traceColor{0};

}  // namespace

int KLV_TraceInit(int mode)
{
    traceLevel = 0;
    traceColor = 0;
    return 0;
}

int KLV_TraceSet(const char* level)
{
    int value = 0;
    if (level && *level) {
        char* end = nullptr;
        long parsed = strtol(level, &end, 10);
        // Text that doesn't start with a number leaves the level at 0, while "3x" gives 3.
        if (end != level) value = static_cast<int>(parsed);
    }
    traceLevel = value;
    return 0;
}

int KLV_TraceColor(int on)
{
    traceColor = on ? 1 : 0;
    return 0;
}

int KLV_TraceDeinit()
{
    traceLevel = 0;
    return 0;
}

const char* KLV_GetEnv(const char* name)
{
    return name ? getenv(name) : nullptr;
}

int KlvTraceLevel()
{
    return traceLevel;
}

void KlvTrace(int level, const char* who, const char* format, ...)
{
    // Level -1 passes whatever the setting; a positive level needs a setting at least as high.
    if (level != -1 && level > traceLevel) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line;
    bool red = level == -1 && traceColor;
    if (red) line += "\033[1;31m";
    line += "[";
    line += who;
    line += "] ";
    line += text;
    if (red) line += "\033[0m";
    if (line.empty() || line.back() != '\n') line += "\n";
    // The whole line goes out in one write, so that the parts of lines from several threads don't
    // mix.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}
