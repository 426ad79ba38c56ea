/*
 * Draws numbered pictures of the live screen onto an SDL surface and builds its notice windows.
 * The warning picture and the update notice are painted and flushed at once, leaving no window
 * behind. The parking notice is a window whose single image component is drawn by
 * GuiComNoinputParkUpdate; the builder and that callback share a frame counter, and the
 * component's id tells the callback whether to animate.
 */
#include "live_overlay.h"

#include <cstdio>
#include <cstring>

#include "gui.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "popup.h"
#include "settings_getters.h"

namespace {

// Frame of the no-input parking animation (0 to 9), restarted by its builder.
int s_noinputParkFrame = 0;

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

// Narrows the coordinates to the field types of UI_RECT; width and height default to 0 for calls
// that give only a position.
UI_RECT At(int x, int y, int w = 0, int h = 0)
{
    return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                   static_cast<uint16_t>(h)};
}

// Loads the picture, draws it and frees it again on every call, so nothing is kept between draws.
void Draw(void* surface, int index, int x, int y, bool blended)
{
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    if (blended)
        GuiIndirectDrawImage(S(surface), At(x, y), image);
    else
        GuiDrawImage(S(surface), At(x, y), image);
    if (image != nullptr) GuiFreeSurface(image);
}

}  // namespace

void GuiComLiveWarningInfo(void* surface, void**, int warning)
{
    SDL_Surface* image = nullptr;
    if (warning == 271 || warning == 272) {
        GuiLoadImage(&image, GetGuiImgPathByIndex(warning == 271 ? 914 : 915));
        // Takes the region at (80, 155) of the picture and places it at (80, 140), 15 pixels
        // higher than in the picture itself.
        GuiDirectRotateDrawRegionImage(S(surface), At(80, 140, 640, 220), image, At(80, 155, 640, 220));
        GuiUpdateRect(S(surface), At(80, 140, 640, 220));
    } else {
        GuiLoadImage(&image, GetGuiImgPathByIndex(916));
        GuiDrawImage(S(surface), At(140, 150, 510, 210), image);
        GuiUpdateRect(S(surface), At(140, 150, 510, 210));
    }
    if (image != nullptr) GuiFreeSurface(image);
}

CWindowBase* GuiComLiveNoinputParkInfo(void* surface, void** fonts, int kind)
{
    CWindowBase* window = new CWindowBase(0, "NoinputPark", 0, 0, 800, 480, surface, fonts);
    QW_IMAGE r;
    memset(&r, 0, sizeof(r));
    r.x = 0;
    r.y = 0;
    r.w = 800;
    r.h = 480;
    r.bgColor[0] = r.bgColor[2] = -1;
    r.event = -1;
    r.callback = reinterpret_cast<intptr_t>(GuiComNoinputParkUpdate);
    // With a sleep mode set, a still picture is used under id -1. Otherwise id 461 selects the
    // animation, and image[2] holds not a pressed picture but the first frame, 1032.
    if (GetSleepMode() != 0) {
        r.id = -1;
        r.image[0] = r.image[2] = kind < 1 ? 827 : 825;
    } else {
        s_noinputParkFrame = 0;
        r.id = 461;
        r.image[0] = kind < 1 ? 1043 : 1042;
        r.image[2] = 1032;
    }
    window->AddComponent(QW_KIND_IMAGE, &r);
    return window;
}

int GuiComNoinputParkUpdate(void* surface, void**, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    if (r->id == 461) {
        // The frame goes first because it lies under the two pictures drawn next. Frames run from
        // 1032 to 1041; after 9 the counter wraps to 0, and it advances once per draw.
        Draw(surface, r->image[2] + s_noinputParkFrame, r->x, r->y, false);
        s_noinputParkFrame = (s_noinputParkFrame + 1) % 10;
        Draw(surface, 1044, 60, 40, true);
        Draw(surface, r->image[0], 0, 356, true);
    } else {
        Draw(surface, state < 10 ? r->image[0] : r->image[2], r->x, r->y, false);
    }
    if (flush) GuiUpdateRect(S(surface), At(r->x, r->y, r->w, r->h));
    return 1;
}

// Only logs its arguments and returns null, so the caller gets no window to delete.
CWindowBase* GuiComCreateSpeedCamWnd(void*, void**, int mode, int kind, int limit, int speed, int, int distance, int,
                                     int warning, int)
{
    // The box itself belongs to the live screen's overlay.
    GuiDebug(1, "GuiComCreateSpeedCamWnd mode:%d, kind:%d, limit:%d, speed:%d, distance:%d, warning:%d\n", mode, kind,
             limit, speed, distance, warning);
    return nullptr;
}

CWindowBase* GuiComCreateSpeedCamUpdatePopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    // The area is cleared, drawn and flushed before the temporary window is deleted, so the notice
    // stays on the surface without an owner.
    GuiDirectDrawClear(S(surface), At(x, y, w, h), 1);
    CWindowBase* window = GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 0, 909, 0, 0, 0, 0, 0, 0);
    window->DrawAll(0);
    GuiUpdateRect(S(surface), At(x, y, w, h));
    delete window;
    return nullptr;
}

CWindowBase* GuiComCreateSpeedCamUpdateCompletePopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 1, 926, 0, 0, 0, 0, 0, 0);
}
