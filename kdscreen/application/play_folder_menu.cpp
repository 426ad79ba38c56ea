/*
 * Passes BB_DEBUG_PLAYFOLDERMENU to the base, which supplies all behaviour.
 */
#include "play_folder_menu.h"

CPlayFolderMenu::CPlayFolderMenu(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_PLAYFOLDERMENU")
{
}
