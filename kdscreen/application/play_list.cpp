/*
 * Adds to the placeholder a FileScan that logs and returns 0.
 */
#include "play_list.h"

CPlayList::CPlayList(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_PLAYLIST")
{
}

int CPlayList::FileScan()
{
    AppDebug(0, "FileScan\n");
    return 0;
}
