// Stand-in for the screen CDebugSetting: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CDebugSetting : public CPlaceholderApp {
public:
    CDebugSetting(int id, const char* name, void* surface, void** fonts);
};
