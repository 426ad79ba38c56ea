/*
 * Hands the placeholder base the debug name BB_DEBUG_GPSSENSE; all behaviour is inherited.
 */
#include "gps_sense.h"

CGPSSense::CGPSSense(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_GPSSENSE")
{
}
