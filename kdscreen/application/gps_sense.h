// Stand-in for the screen CGPSSense: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CGPSSense : public CPlaceholderApp {
public:
    CGPSSense(int id, const char* name, void* surface, void** fonts);
};
