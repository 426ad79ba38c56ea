// The play state the playback screens share. Only the fields the framework
// sets stand here; the rest comes with the playback screens.
#pragma once

typedef struct {
    int fileListType;   // the catalogue list being played
    int totalNum;
    int currNum;
} GUI_PLAYER;

GUI_PLAYER* GetGuiPlayer();
// Zeroes the play state; the UI request thread calls it when it starts.
void GuiPlayerInit();
