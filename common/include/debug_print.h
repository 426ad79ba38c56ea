// Module debug printers: a prefix and a level read once from BB_DEBUG_<MODULE>.
#pragma once

#include <cstdarg>

// The level an environment variable names; unset or not a number means 0.
int DebugLevelFromEnv(const char* variable);

// Prints prefix and text as one write, so lines of different threads never mix.
void DebugVPrint(const char* prefix, const char* format, va_list args);
void DebugPrint(const char* prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Defines `void name(int level, const char* format, ...)` for one module.
// Level -1 always prints; otherwise when level <= the module's level.
#define KD_DEFINE_DEBUG(name, prefix, variable)                              \
    void name(int level, const char* format, ...)                            \
    {                                                                        \
        static const int moduleLevel = DebugLevelFromEnv(variable);          \
        if (level > moduleLevel && level != -1) return;                      \
        va_list args;                                                        \
        va_start(args, format);                                              \
        DebugVPrint(prefix, format, args);                                   \
        va_end(args);                                                        \
    }

#define KD_DECLARE_DEBUG(name) \
    void name(int level, const char* format, ...) __attribute__((format(printf, 2, 3)))

// ANSI colours used by error and event lines.
#define KD_COLOR_RED "\033[1;31m"
#define KD_COLOR_GREEN "\033[1;32m"
#define KD_COLOR_YELLOW "\033[1;33m"
#define KD_COLOR_END "\033[0m"
