// The speed-camera box of the live screen: the camera kind, the limit, the
// current speed (in warning pictures above the limit) and the distance,
// drawn straight onto the surface over the live view.
#include <cstdio>

#include "gui.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "live_overlay.h"

namespace {

// Image indexes, apart from COLOUR_BOX, which indexes the colour table. The names ending in _0
// start a run of ten digit pictures, so a digit is drawn by adding it to the base: limit digit 7
// is 1074 + 7 = 1081. Inserting a picture into a run would shift the digits after it.
enum {
    IMG_BOX_BG = 1045,
    IMG_CAM_LABEL = 1047,
    IMG_METRES = 1049,
    IMG_KMH = 1050,
    IMG_MPH = 1052,
    IMG_SIGNAL = 1058,
    IMG_SIGNAL_BOX = 1059,
    IMG_FRONT_GO = 1061,
    IMG_LDWS_LEFT = 1062,
    IMG_LDWS_RIGHT = 1063,
    IMG_DISTANCE_0 = 1064,
    IMG_LIMIT_0 = 1074,
    IMG_SPEED_0 = 1084,
    IMG_SPEED_WARNING_0 = 1094,
    IMG_AVERAGE = 1104,
    IMG_RED_LIGHT = 1105,
    IMG_SPEED_LIMIT = 1106,
    IMG_FEET = 1107,
    IMG_YARDS = 1108,
    COLOUR_BOX = 42,
};

// The box background, loaded on the first draw and kept.
SDL_Surface* s_boxBackground = nullptr;

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

constexpr auto Raw = GuiComRawDrawIndex;

// Paints over digit cells that a shorter value leaves empty, because a refresh in mode 2 draws
// over the previous picture.
void Fill(void* surface, int x, int y, int w, int h)
{
    GuiDrawFillRect(S(surface), GuiComRect(x, y, w, h), GetGuiColorByIndex(surface, COLOUR_BOX));
}

// Kinds whose limit is drawn in digits.
bool LimitDigits(int kind)
{
    return kind != 1 && kind != 2 && kind != 4 && kind != 5;
}

// Kind 4 gets signal pictures and the other kinds without digits get one fixed picture; only the
// rest reach the digit code.
void DrawLimit(void* surface, int kind, int limit)
{
    if (kind == 4) {
        Raw(surface, IMG_SIGNAL_BOX, 94, 66);
        Raw(surface, IMG_RED_LIGHT, 335, 85);
        return;
    }
    if (!LimitDigits(kind)) {
        Raw(surface, IMG_SPEED_LIMIT, 94, 66);
        return;
    }
    // The signal picture goes in first and the digits then sit 7 pixels lower, at 169 instead of
    // 162.
    if (kind == 6) Raw(surface, IMG_SIGNAL, 174, 125);
    int y = kind == 6 ? 169 : 162;
    // Keeps the leading digit within 0 to 9, so that base plus digit stays inside the ten
    // pictures.
    int v = limit < 0 ? 0 : limit % 1000;
    if (v > 99) {
        Raw(surface, IMG_LIMIT_0 + v / 100, 150, y);
        Raw(surface, IMG_LIMIT_0 + v / 10 % 10, 197, y);
        Raw(surface, IMG_LIMIT_0 + v % 10, 245, y);
    } else {
        // Two cells are used even below 10, so 5 appears as 05. A limit of 120 takes the branch
        // above: pictures 1075, 1076 and 1074.
        Raw(surface, IMG_LIMIT_0 + v / 10, 175, y);
        Raw(surface, IMG_LIMIT_0 + v % 10, 222, y);
    }
}

// A value of up to three digits right-aligned in three cells of width w
// from x: the unused cells on the left are filled with the box's grey.
void DrawDigits(void* surface, int firstDigit, int value, int digits, int x, int y, int w, int h)
{
    if (digits < 3) Fill(surface, x, y, w * (3 - digits), h);
    // Starts at the highest digit to be shown. Value 87 with two digits and w 61 from x 382 fills
    // the first cell, then draws 8 at 443 and 7 at 504.
    int divisor = digits == 3 ? 100 : digits == 2 ? 10 : 1;
    for (int i = 3 - digits; i < 3; i++, divisor /= 10) Raw(surface, firstDigit + value / divisor % 10, x + w * i, y);
}

void DrawSpeed(void* surface, int kind, int limit, int speed, int speedUnit)
{
    // Compared before the value is clamped and wrapped, so the warning depends on the real speed.
    bool over = speed > limit;
    int v = speed < 0 ? 0 : speed % 1000;
    // A drawn limit of three digits forces three speed digits too: 87 under a limit of 110 appears
    // as 087.
    int digits = v > 99 || (LimitDigits(kind) && limit > 99) ? 3 : v > 9 ? 2 : 1;
    DrawDigits(surface, over ? IMG_SPEED_WARNING_0 : IMG_SPEED_0, v, digits, 382, 101, 61, 88);
    Raw(surface, (speedUnit > 0 ? IMG_MPH : IMG_KMH) + (over ? 1 : 0), 569, 157);
}

void DrawDistance(void* surface, int kind, int distance, int distanceUnit)
{
    if (kind == 3) {
        Raw(surface, IMG_AVERAGE, 335, 213);
        return;
    }
    Raw(surface, IMG_CAM_LABEL, 344, 238);
    Raw(surface, distanceUnit == 1 ? IMG_FEET : distanceUnit == 2 ? IMG_YARDS : IMG_METRES, 569, 265);
    // The label and unit are already drawn by now; a distance outside three digits just adds no
    // number.
    if (distance < 0 || distance > 999) return;
    DrawDigits(surface, IMG_DISTANCE_0, distance, distance > 99 ? 3 : distance > 9 ? 2 : 1, 431, 227, 43, 60);
}

}  // namespace

// Draws at once and returns null, so there is no window to keep or delete. Mode 2 is the cheap
// refresh: it skips the clearing and the background and relies on an earlier draw in another mode.
CWindowBase* GuiComCreateSpeedCamWnd(void* surface, void**, int mode, int kind, int limit, int speed, int,
                                     int distance, int distanceUnit, int warning, int speedUnit)
{
    GuiDebug(3, "GuiComCreateSpeedCamWnd mode:%d, kind:%d, limit:%d, speed:%d, distance:%d, warning:%d\n", mode, kind,
             limit, speed, distance, warning);
    // Only the speed is converted, with the fraction cut off: 100 becomes 62. The limit is
    // compared as passed in, in the unit shown.
    int shown = speedUnit > 0 ? static_cast<int>(speed * 0.621371) : speed;
    UI_RECT update = GuiComRect(93, 66, 611, 252);
    if (mode != 2) {
        update = GuiComRect(44, 66, mode == 1 || mode == 3 ? 676 : 660, 297);
        GuiDirectDrawClear(S(surface), update, 1);
        if (s_boxBackground == nullptr) GuiLoadImage(&s_boxBackground, GetGuiImgPathByIndex(IMG_BOX_BG));
        if (s_boxBackground != nullptr) GuiDirectRotateDrawImage(S(surface), GuiComRect(93, 66), s_boxBackground, 1);
    }
    DrawLimit(surface, kind, limit);
    if (kind != 4) DrawSpeed(surface, kind, limit, shown, speedUnit);
    DrawDistance(surface, kind, distance, distanceUnit);
    int picture = warning == 271 ? IMG_LDWS_LEFT : warning == 272 ? IMG_LDWS_RIGHT : warning == 276 ? IMG_FRONT_GO : -1;
    if (picture >= 0) {
        Raw(surface, picture, 44, 245);
        // The mode 2 rectangle starts at x 93, so without this the picture at x 44 would lie
        // outside the updated area.
        if (mode != 1) update = GuiComRect(44, 66, 660, 297);
    }
    GuiUpdateRect(S(surface), update);
    return nullptr;
}
