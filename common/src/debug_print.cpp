/*
 * Formats prefixed debug lines into a fixed buffer, writes them to standard output, and reads a
 * debug level from the environment.
 */
#include "debug_print.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int DebugLevelFromEnv(const char* variable)
{
    const char* text = getenv(variable);
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    long level = strtol(text, &end, 10);
    // No digits were found: "abc" gives 0, while "2x" gives 2.
    if (end == text) return 0;
    return static_cast<int>(level);
}

void DebugVPrint(const char* prefix, const char* format, va_list args)
{
    char line[2048];
    int used = snprintf(line, sizeof(line), "%s", prefix);
    if (used < 0) return;
    if (used < static_cast<int>(sizeof(line))) {
        int more = vsnprintf(line + used, sizeof(line) - used, format, args);
        if (more > 0) used += more;
    }
    // snprintf and vsnprintf return the length wanted, not stored, so a long line is capped at
    // 2047 to keep write inside the buffer.
    if (used >= static_cast<int>(sizeof(line))) used = sizeof(line) - 1;
    // One write per line: stdout may be shared by several threads.
    fflush(stdout);
    ssize_t ignored = write(STDOUT_FILENO, line, used);
    (void)ignored;
}

void DebugPrint(const char* prefix, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DebugVPrint(prefix, format, args);
    va_end(args);
}
