// Stand-in for the screen CCalibration: a labelled window that logs its events.
#pragma once

#include "placeholder_app.h"

class CCalibration : public CPlaceholderApp {
public:
    CCalibration(int id, const char* name, void* surface, void** fonts, int panelWidth, int panelHeight, int screenWidth, int screenHeight);
    // The return screen after calibration: 1 live, 6 settings, 7 factory, -1 kdmain decides.
    void SetStartApp(int screen);

private:
    int m_startApp;
};
