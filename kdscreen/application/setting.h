// Stand-in for the screen CSetting: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CSetting : public CPlaceholderApp {
public:
    CSetting(int id, const char* name, void* surface, void** fonts);
    void SetupHelperOnOff(int on, int step);
};
