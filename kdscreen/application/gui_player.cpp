/*
 * Keeps one static play state, so callers of GetGuiPlayer change the same record.
 */
#include "gui_player.h"

#include <cstring>

static GUI_PLAYER s_guiPlayer;

GUI_PLAYER* GetGuiPlayer()
{
    return &s_guiPlayer;
}

void GuiPlayerInit()
{
    memset(&s_guiPlayer, 0, sizeof(s_guiPlayer));
}
