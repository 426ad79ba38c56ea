// Stand-in for the screen CPlayFolderMenu: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CPlayFolderMenu : public CPlaceholderApp {
public:
    CPlayFolderMenu(int id, const char* name, void* surface, void** fonts);
};
