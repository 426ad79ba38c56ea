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

// The calibration screen's own drawing: the background over (x, y, w, h),
// a cross centred on (x, y) in state 0 waiting, 1 touched or 2 taken; the
// result views draw nothing.
void GuiComCalibrationWnd(void* surface, void** fonts, int x, int y, int w, int h);
void GuiComCalibrationCross(void* surface, void** fonts, int x, int y, int state);
void GuiComCalibrationSuccessWnd(void* surface, void** fonts, int x, int y, int w, int h);
void GuiComCalibrationFailWnd(void* surface, void** fonts, int x, int y, int w, int h);
