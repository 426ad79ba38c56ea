// Stand-in for the screen CImageViewer: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CImageViewer : public CPlaceholderApp {
public:
    CImageViewer(int id, const char* name, void* surface, void** fonts);
};
