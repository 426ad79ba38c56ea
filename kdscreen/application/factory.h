// Stand-in for the screen CFactory: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CFactory : public CPlaceholderApp {
public:
    CFactory(int id, const char* name, void* surface, void** fonts);
};
