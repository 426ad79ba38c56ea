// Stand-in for the screen CRecording: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CRecording : public CPlaceholderApp {
public:
    CRecording(int id, const char* name, void* surface, void** fonts);
    using CPlaceholderApp::Reload;
    virtual int Reload(int loadType);
    void SetSleepMode(int on);
    void SleepInit();
    void SetSpeedcamUpdateNoti(int on);
};
