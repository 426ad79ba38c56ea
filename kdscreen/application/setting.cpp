/*
 * A minimal settings screen that leaves its window to CPlaceholderApp and logs SetupHelperOnOff
 * calls.
 */
#include "setting.h"

CSetting::CSetting(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_SETTING")
{
}

void CSetting::SetupHelperOnOff(int on, int step)
{
    AppDebug(0, "SetupHelperOnOff(%d, %d)\n", on, step);
}
