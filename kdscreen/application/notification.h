// Stand-in for the screen CNotification: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CNotification : public CPlaceholderApp {
public:
    CNotification(int id, const char* name, void* surface, void** fonts);
    using CPlaceholderApp::Reload;
    // Shows notice `type` with its parameter.
    virtual int Reload(int type, int param);
};
