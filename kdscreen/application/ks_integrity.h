// Stand-in for the screen CKSIntegrity: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CKSIntegrity : public CPlaceholderApp {
public:
    CKSIntegrity(int id, const char* name, void* surface, void** fonts);
    using CPlaceholderApp::Reload;
    virtual int Reload(int loadType);
    void SetStartApp(int screen);

private:
    int m_startApp;
};
