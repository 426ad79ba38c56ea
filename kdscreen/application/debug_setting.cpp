/*
 * Hands the placeholder base the debug name BB_DEBUG_DEBUGSETTING; all behaviour is inherited.
 */
#include "debug_setting.h"

CDebugSetting::CDebugSetting(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_DEBUGSETTING")
{
}
