// Stand-in for the screen CPlayList: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CPlayList : public CPlaceholderApp {
public:
    CPlayList(int id, const char* name, void* surface, void** fonts);
    // Rescans the recordings into the catalogue.
    int FileScan();
};
