#include "gui_debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "debug_print.h"

namespace {

int s_debugLevel = 0;
int s_debugReady = 0;

}  // namespace

void GuiDebugInit()
{
    const char* text = getenv("BB_DEBUG_GUI");
    s_debugLevel = text ? atoi(text) : 0;
    s_debugReady = 1;
}

void GuiDebug(int level, const char* format, ...)
{
    if (!s_debugReady || level > s_debugLevel) return;
    // Each call composes its line in its own 1024 bytes, so threads never
    // write over each other's text; one write puts it out.
    char line[1024];
    va_list args;
    va_start(args, format);
    int used = snprintf(line, sizeof(line), "[GUI] ");
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    DebugPrint("", "%s", line);
}
