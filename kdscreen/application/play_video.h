// Stand-in for the screen CPlayVideo: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CPlayVideo : public CPlaceholderApp {
public:
    CPlayVideo(int id, const char* name, void* surface, void** fonts);
};
