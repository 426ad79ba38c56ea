/*
 * Hands the placeholder base the debug name BB_DEBUG_FACTORY; all behaviour is inherited.
 */
#include "factory.h"

CFactory::CFactory(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_FACTORY")
{
}
