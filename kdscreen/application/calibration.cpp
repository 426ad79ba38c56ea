/*
 * Stands in for the calibration window: it logs and stores the return screen, and draws the
 * calibration background and crosses onto a given surface. CPlaceholderApp supplies the rest of
 * the window, while the panel and screen sizes are accepted and ignored. The background and cross
 * functions load their image, draw it, free it and update the area, so they keep nothing between
 * calls.
 */
#include "calibration.h"

#include "gui_resource.h"
#include "guiapi.h"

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

void GuiComCalibrationWnd(void* surface, void**, int x, int y, int w, int h)
{
    SDL_Surface* s = static_cast<SDL_Surface*>(surface);
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(0));
    GuiDrawImage(s, UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 0}, image);
    if (image != nullptr) GuiFreeSurface(image);
    GuiUpdateRect(s, UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                             static_cast<uint16_t>(h)});
}

void GuiComCalibrationCross(void* surface, void**, int x, int y, int state)
{
    // States 0 to 2 pick images 1 to 3; any other state draws nothing. A cross at (50, 50) covers
    // 34 to 66 both ways.
    if (state < 0 || state > 2) return;
    SDL_Surface* s = static_cast<SDL_Surface*>(surface);
    UI_RECT at = {static_cast<int16_t>(x - 16), static_cast<int16_t>(y - 16), 33, 33};
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(1 + state));
    GuiDrawImage(s, at, image);
    if (image != nullptr) GuiFreeSurface(image);
    GuiUpdateRect(s, at);
}

void GuiComCalibrationSuccessWnd(void*, void**, int, int, int, int) {}

void GuiComCalibrationFailWnd(void*, void**, int, int, int, int) {}
