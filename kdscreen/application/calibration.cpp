#include "calibration.h"

CCalibration::CCalibration(int id, const char* name, void* surface, void** fonts, int panelWidth, int panelHeight, int screenWidth, int screenHeight)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_CALIBRATION"), m_startApp(-1)
{
    (void)panelWidth;
    (void)panelHeight;
    (void)screenWidth;
    (void)screenHeight;
}

void CCalibration::SetStartApp(int screen)
{
    m_startApp = screen;
    AppDebug(0, "SetStartApp(%d)\n", screen);
}
