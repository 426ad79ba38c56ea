/*
 * Draws the live screen's overlay onto a surface the caller passes in: the live-menu buttons, the
 * blinking record-state icon, the status area, the clock view of the saver, and notices. Small
 * pictures drawn repeatedly come from two caches filled on first use, while larger ones are loaded
 * and freed around a single draw. Values arrive in structs or are read from settings at draw time,
 * are turned into picture indexes by adding an offset to a base, and are drawn at fixed
 * coordinates. Drawing and pushing are separate steps, so a changed area also needs an update
 * call. The title bar repaints the status background, so the date and clock have to be drawn after
 * it.
 */
#include "live_overlay.h"

#include <cstdio>
#include <cstring>

#include "clock_service.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "popup.h"
#include "settings_getters.h"
#include "settings_store.h"

namespace {

// Images the status area and the title bar draw twice a second, and the
// buttons of the live-menu bar: loaded once and kept for the process.
const int kIconFirst = 4, kIconLast = 59;
const int kMenuFirst = 60, kMenuLast = 81;
// Slot 0 holds picture 4, so a table index has to go through Icon(), which subtracts kIconFirst.
SDL_Surface* s_icon[kIconLast - kIconFirst + 1] = {nullptr};
bool s_iconLoaded = false;
SDL_Surface* s_menu[kMenuLast - kMenuFirst + 1] = {nullptr};
bool s_menuLoaded = false;

// The record-state icon's blink phase last drawn (-1 none yet).
int s_blinkPhase = -1;

// Frame of the no-input parking animation (0 to 9), restarted by its builder.
int s_noinputParkFrame = 0;

// Two number spaces share this enum: IMG_ values index the picture table, COLOUR_ values index the
// colour table. Digit pictures are consecutive, so a digit is added to its base: clock digits take
// 19 to 28, right before the dot at 29, and date digits take 31 to 40.
enum {
    IMG_STATE_ICON = 4,
    IMG_SAVER_STATE_ICON = 10,
    IMG_GPS_OFF = 16,
    IMG_GPS_ON = 17,
    IMG_ADAS = 18,
    IMG_CLOCK_0 = 19,
    IMG_CLOCK_DOT = 29,
    IMG_DASH = 30,
    IMG_DATE_0 = 31,
    IMG_KM = 43,
    IMG_MPH = 44,
    IMG_V = 45,
    IMG_VOLT = 46,
    IMG_STATUS_BG = 59,
    COLOUR_BLACK = 1,
    COLOUR_LIVE = 13,
    COLOUR_STATUS = 15,
    COLOUR_SAVER = 17,
};

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}


void Update(void* surface, int x, int y, int w, int h)
{
    GuiUpdateRect(S(surface), GuiComRect(x, y, w, h));
}

void Fill(void* surface, int colour, int x, int y, int w, int h)
{
    GuiDrawFillRect(S(surface), GuiComRect(x, y, w, h), GetGuiColorByIndex(surface, colour));
}

void Clear(void* surface, int x, int y, int w, int h)
{
    GuiDirectDrawClear(S(surface), GuiComRect(x, y, w, h), 1);
}

// One pass per process: the flag is set after the loop whatever each load gave, so a slot left
// null stays null and RawIcon then draws nothing for it.
void LoadIconCache()
{
    if (s_iconLoaded) return;
    for (int i = kIconFirst; i <= kIconLast; i++) GuiLoadImage(&s_icon[i - kIconFirst], GetGuiImgPathByIndex(i));
    s_iconLoaded = true;
}

// An index outside 4 to 59 gives null, which RawIcon treats like a missing picture. The surface
// still belongs to the cache and must not be freed by the user.
SDL_Surface* Icon(int index)
{
    return index >= kIconFirst && index <= kIconLast ? s_icon[index - kIconFirst] : nullptr;
}

// A cached image drawn raw; the width drawn (0 when it is missing).
int RawIcon(void* surface, int index, int x, int y)
{
    SDL_Surface* image = Icon(index);
    if (image == nullptr) return 0;
    return GuiDirectRotateDrawImage(S(surface), GuiComRect(x, y), image, 1);
}

// The saver's pictures lie outside both caches, so each draw through this alias loads and frees
// its picture.
constexpr auto RawFile = GuiComRawDrawIndex;

// Loads the picture for this one draw and frees it afterwards; blended selects the indirect draw,
// used for layers placed over a picture already drawn.
void Draw(void* surface, int index, int x, int y, bool blended)
{
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    if (blended)
        GuiIndirectDrawImage(S(surface), GuiComRect(x, y), image);
    else
        GuiDrawImage(S(surface), GuiComRect(x, y), image);
    if (image != nullptr) GuiFreeSurface(image);
}

// GuiComCreateLiveWnd runs this before it adds the buttons. MenuButton does not load anything
// itself and would leave its picture out if the cache were empty.
void LoadMenuCache()
{
    if (s_menuLoaded) return;
    for (int i = kMenuFirst; i <= kMenuLast; i++) GuiLoadImage(&s_menu[i - kMenuFirst], GetGuiImgPathByIndex(i));
    s_menuLoaded = true;
}

// The live-menu buttons: raw from the menu cache, then the component pushed.
int MenuButton(void* surface, void* record, int normal, int pressed, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    // States from 10 up select the pressed picture.
    int index = state < 10 ? normal : pressed;
    // With no cached picture the draw is skipped, but the push and the return value stay the same.
    if (index >= kMenuFirst && index <= kMenuLast && s_menu[index - kMenuFirst] != nullptr)
        GuiDirectRotateDrawImage(S(surface), GuiComRect(r->x, r->y), s_menu[index - kMenuFirst], 1);
    if (flush) Update(surface, r->x, r->y, r->w, r->h);
    return 1;
}

// Draws a run of cached digit pictures from x; each advances by `step`, or
// by the width drawn when step is 0. Returns the x after the run.
int Digits(void* surface, const char* text, int firstDigit, int x, int y, int step)
{
    for (const char* c = text; *c != '\0'; c++) {
        // Other characters are skipped without moving x.
        if (*c < '0' || *c > '9') continue;
        int w = RawIcon(surface, firstDigit + (*c - '0'), x, y);
        // With step 20, "12" from x 286 lands at 286 and 306 and the run returns 326. With step 0
        // the spacing follows the pictures' own widths.
        x += step > 0 ? step : w;
    }
    return x;
}

// Day, month and year are three separate runs at fixed x positions; what lies between them is not
// painted here. When testDisplay is 1 or more, four numbers take the place of the date.
void DrawStatusDate(void* surface, const DATETIME_INFO& info, const struct tm& now)
{
    if (info.testDisplay < 1) {
        char text[16];
        snprintf(text, sizeof(text), "%02d", now.tm_mday);
        Digits(surface, text, IMG_DATE_0, 327, 397, 0);
        snprintf(text, sizeof(text), "%02d", now.tm_mon + 1);
        Digits(surface, text, IMG_DATE_0, 370, 397, 0);
        snprintf(text, sizeof(text), "%04d", now.tm_year + 1900);
        Digits(surface, text, IMG_DATE_0, 413, 397, 0);
        return;
    }
    char text[32];
    // The remainder by 1000 drops higher digits, so 1234 shows as 234 and the row keeps its width.
    snprintf(text, sizeof(text), "%03d %03d %03d %03d", info.testNumber1 % 1000, info.testNumber2 % 1000,
             info.testNumber3 % 1000, info.temperature % 1000);
    int x = 319;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c >= '0' && *c <= '9') {
            x += RawIcon(surface, IMG_DATE_0 + (*c - '0'), x, 396);
        } else {
            // A space has no picture, so a block 11 wide is filled and x moves past it.
            Fill(surface, COLOUR_STATUS, x, 396, 11, 20);
            x += 11;
        }
    }
}

// Walks the formatted text with a different advance for digits and dot: "12.5V" puts 1 at 442, 2
// at 462, the dot at 482 and 5 at 491. The trailing V matches neither branch and is drawn below as
// its own picture.
void DrawStatusVoltage(void* surface, float volts)
{
    char text[16];
    GuiComLiveVoltageText(volts, text, sizeof(text));
    int x = 442;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c >= '0' && *c <= '9') {
            RawIcon(surface, IMG_CLOCK_0 + (*c - '0'), x, 428);
            x += 20;
        } else if (*c == '.') {
            RawIcon(surface, IMG_CLOCK_DOT, x, 428);
            x += 9;
        }
    }
    RawIcon(surface, IMG_VOLT, 413, 428);
    RawIcon(surface, IMG_V, 448, 459);
}

void DrawStatusSpeed(void* surface, const DATETIME_INFO& info, int speedUnit)
{
    // Wipes the value field first, because a status other than 1 or 2 draws no digits or dashes
    // over the old ones.
    Fill(surface, COLOUR_STATUS, 442, 428, 70, 28);
    int icon = IMG_GPS_OFF;
    if (info.gpsStatus == 1) {
        for (int i = 0; i < 3; i++) RawIcon(surface, IMG_DASH, 448 + 20 * i, 428);
    } else if (info.gpsStatus == 2) {
        // The speed comes in km/h; the cast cuts the fraction, so 100 km/h shows as 062 mph.
        int speed = speedUnit > 0 ? static_cast<int>(info.speed * 0.621371) : info.speed;
        char text[16];
        snprintf(text, sizeof(text), "%03d", speed % 1000);
        Digits(surface, text, IMG_CLOCK_0, 448, 428, 20);
        icon = IMG_GPS_ON;
    }
    RawIcon(surface, icon, 413, 428);
    RawIcon(surface, speedUnit > 0 ? IMG_MPH : IMG_KM, 448, 459);
}

// Seconds of the UTC day between sunrise and sunset, by month and half month.
const int kDaylight[12][4] = {
    {28020, 62640, 27960, 63480}, {27360, 64500, 26460, 65460}, {25380, 66360, 24120, 67200},
    {22680, 68100, 21360, 68880}, {20220, 69720, 19320, 70500}, {18720, 71280, 18600, 71700},
    {18840, 71820, 19380, 71520}, {20160, 70800, 20940, 69780}, {21720, 68460, 22500, 67080},
    {23220, 65700, 24060, 64440}, {25020, 63240, 25980, 62400}, {26880, 62040, 27600, 62100},
};

}  // namespace

void GuiComRawDrawIndex(void* surface, int index, int x, int y)
{
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    if (image == nullptr) return;
    GuiDirectRotateDrawImage(S(surface), GuiComRect(x, y), image, 1);
    GuiFreeSurface(image);
}

// ---- live-menu bar ------------------------------------------------------------

CWindowBase* GuiComCreateLiveWnd(void* surface, void** fonts)
{
    // Has to come before the window is drawn, since the button callbacks read this cache.
    LoadMenuCache();
    CWindowBase* window = new CWindowBase(0, "Live Main", 0, 364, 800, 116, surface, fonts);
    // Read once for the middle component's pictures; GuiComLiveMenuBtn reads the same setting
    // again at each draw, so its button follows later changes.
    bool locked = GetSettingValue(120) != 0;
    // The bar is split into 241, 318 and 241 pixels, together the full 800. The two side panels
    // are added before the buttons that lie on them.
    GuiComAddImage(window, 100, 0, 364, 241, 116, -1, -1, -1, -1, GuiComLiveMenuEmpty);
    GuiComAddImage(window, 100, 559, 364, 241, 116, -1, -1, -1, -1, GuiComLiveMenuEmpty);
    // This component covers the same rectangle as the status area. Its callback draws nothing, so
    // redrawing the bar does not paint over the date and clock.
    GuiComAddImage(window, 117, 241, 364, 318, 116, -1, locked ? 66 : -1, locked ? 67 : -1, 117, GuiComLiveMenuNone);
    // The picture indexes given for the four buttons are starting values; their callbacks pick the
    // actual pair from the current state.
    GuiComAddImage(window, 110, 8, 366, 114, 114, -1, 64, 65, 110, GuiComLiveMenuBtn);
    GuiComAddImage(window, 101, 124, 366, 114, 114, -1, 60, 62, 101, GuiComLiveMenuManual);
    GuiComAddImage(window, 114, 562, 366, 114, 114, -1, 72, 77, 114, GuiComLiveMenuSpeaker);
    GuiComAddImage(window, 106, 678, 366, 114, 114, -1, 69, 71, 106, GuiComLiveMenuVoiceRec);
    return window;
}

int GuiComLiveMenuNone(void*, void**, void*, int, int)
{
    return 1;
}

int GuiComLiveMenuBtn(void* surface, void**, void* record, int state, int flush)
{
    bool locked = GetSettingValue(120) != 0;
    return MenuButton(surface, record, locked ? 66 : 64, locked ? 67 : 65, state, flush);
}

int GuiComLiveMenuManual(void* surface, void**, void* record, int state, int flush)
{
    // Event states 3 and 6 switch to the recording pair 61 and 63; other states use 60 and 62.
    int event = GetBlackBoxAppInfo()->eventStatus;
    bool recording = event == 3 || event == 6;
    return MenuButton(surface, record, recording ? 61 : 60, recording ? 63 : 62, state, flush);
}

int GuiComLiveMenuSpeaker(void* surface, void**, void* record, int state, int flush)
{
    int v = GetSettingValue(137);
    // The level is an offset into two runs of five pictures, 72 to 76 normal and 77 to 81 pressed,
    // so level 3 gives 75 and 80. A value outside 0 to 4 falls back to 0, which keeps the index
    // inside the menu cache.
    if (v < 0 || v > 4) v = 0;
    return MenuButton(surface, record, 72 + v, 77 + v, state, flush);
}

int GuiComLiveMenuVoiceRec(void* surface, void**, void* record, int state, int flush)
{
    // The button answers with the id of what it shows.
    bool on = GetSettingValue(135) != 0;
    // Writes into the component's own record, so the event matches the setting as of the last
    // draw. After setting 135 changes, the button needs a redraw before its event is right again.
    static_cast<QW_IMAGE*>(record)->event = on ? 106 : 107;
    return MenuButton(surface, record, on ? 69 : 68, on ? 71 : 70, state, flush);
}

// ---- status area and title bar ----------------------------------------------------

void GuiComLiveOnOff(void* surface, int on, int bpp, int x, int y, int w, int h, int update)
{
    // With bpp 3 the area is filled with a colour instead of cleared, and it is pushed even when
    // update is 0.
    if (on < 1) {
        Fill(surface, COLOUR_BLACK, x, y, w, h);
    } else if (bpp == 3) {
        Fill(surface, COLOUR_LIVE, x, y, w, h);
        Update(surface, x, y, w, h);
    } else {
        Clear(surface, x, y, w, h);
    }
    if (update > 0) Update(surface, x, y, w, h);
}

// A null pointer skips that value. The rectangle must stay equal to the one used for the middle
// component of the live menu and for the full push in GuiComLiveDateTime.
void GuiComGetLiveStatusArea(int* x, int* y, int* w, int* h)
{
    if (x) *x = 241;
    if (y) *y = 364;
    if (w) *w = 318;
    if (h) *h = 116;
}

void GuiComLiveTitleBarAllIcon(void* surface, int bpp, LIVE_ICON_INFO info)
{
    LoadIconCache();
    // The strip from x 16 to 136 holds both the record-state icon and the ADAS icon, so both are
    // wiped here; GuiComLiveDateTime brings the first one back.
    Clear(surface, 16, 25, 120, 28);
    // Covers the status area including its text, and the push below does not include it.
    // GuiComLiveDateTime has to follow to redraw and push that area.
    RawIcon(surface, IMG_STATUS_BG, 241, 364);
    // The icon needs all three: ADAS on, a GPS status other than 0, and GPS activated. The update
    // argument is 0 in the next call because the whole strip is pushed once at the end.
    int show = info.adasOn != 0 && info.gpsStatus != 0 ? (info.gpsActivated > 0) : 0;
    GuiComLiveWarningIcon(surface, bpp, show, 0);
    if (info.update) Update(surface, 16, 25, 120, 28);
}

void GuiComLiveWarningIcon(void* surface, int, int show, int update)
{
    // Loaded here too, as this function can be called without the title bar.
    LoadIconCache();
    if (show == 1)
        RawIcon(surface, IMG_ADAS, 77, 27);
    else if (show == 0)
        Clear(surface, 77, 27, 59, 24);
    if (update) Update(surface, 77, 27, 59, 24);
}

void GuiComLiveVoltageText(float volts, char* out, int size)
{
    // Works in hundredths of a volt: 12.47 becomes about 1247, the last digit is above 4 so 10 is
    // added, and dropping that digit leaves 125, printed as 12.5V. Below 10 volts the leading zero
    // stays, so 5.0 gives 05.0V.
    int v = static_cast<int>(volts * 100);
    if (v % 10 > 4) v += 10;
    // Keeps the units and tenths as one number, 25 for 12.5 volts; the tens digit is taken from v
    // separately.
    int t = (v / 10) % 100;
    snprintf(out, size, "%01d%01d.%01dV", (v / 1000) % 10, t / 10, t % 10);
}

void GuiComLiveDateTime(void* surface, void**, DATETIME_INFO info, int speedUnit)
{
    LoadIconCache();
    time_t seconds = Clock_GetSystemTime();
    struct tm now;
    // The time is split as UTC, with no zone offset added here.
    gmtime_r(&seconds, &now);
    bool saver = info.mode == 4 || info.mode == 25;
    // Each base is followed by offsets: 3 for an event, 1 for a rear camera. An event with a rear
    // camera gives 4 + 3 + 1 = 8, or 14 in the saver modes.
    int icon = (saver ? IMG_SAVER_STATE_ICON : IMG_STATE_ICON) + (info.eventType > 0 ? 3 : 0) + (info.rearNum > 0);
    int phase = now.tm_sec % 2;
    // The icon is drawn on each call but pushed when the second's parity flips. The initial -1
    // matches neither phase, so the first call counts as a change.
    bool changed = phase != s_blinkPhase;
    s_blinkPhase = phase;
    if (phase == 0)
        RawIcon(surface, icon, 16, 25);
    else if (saver)
        Fill(surface, COLOUR_SAVER, 16, 25, 51, 28);
    else
        Clear(surface, 16, 25, 51, 28);
    if (info.update && changed) Update(surface, 16, 25, 51, 28);
    // These modes get the record-state icon alone; the status area is left untouched.
    if (info.mode == 4 || info.mode == 20 || info.mode == 25) return;

    DrawStatusDate(surface, info, now);
    char text[16];
    snprintf(text, sizeof(text), "%02d", now.tm_hour);
    Digits(surface, text, IMG_CLOCK_0, 286, 428, 20);
    snprintf(text, sizeof(text), "%02d", now.tm_min);
    Digits(surface, text, IMG_CLOCK_0, 339, 428, 20);
    // Voltage takes the field when there is no GPS or when it is asked for; otherwise speed uses
    // the same place.
    if (info.gpsStatus == 0 || info.voltageDisplay)
        DrawStatusVoltage(surface, info.voltage);
    else
        DrawStatusSpeed(surface, info, speedUnit);

    if (!info.update) return;
    // These modes push just the lower strip, y 428 to 480, with the clock and the value; the date
    // row above it is drawn but not pushed.
    if (info.mode == 28 || info.mode == 29 || info.mode == 31)
        Update(surface, 241, 428, 318, 52);
    else
        Update(surface, 241, 364, 318, 116);
}

// ---- screen saver ------------------------------------------------------------------

int GuiComLiveIsDaylight(int month, int day, int t)
{
    if (month < 1 || month > 12) return 0;
    const int* row = kDaylight[month - 1];
    // Days 1 to 15 use the first pair of the row, later days the second. For 10 June that is 18720
    // to 71280, or 05:12 to 19:48, with both ends included. An invalid month counts as night.
    int start = day <= 15 ? row[0] : row[2];
    int stop = day <= 15 ? row[1] : row[3];
    return start <= t && t <= stop;
}

void GuiComLiveScreenSaver(void* surface, void**, SCREENSAVER_INFO info)
{
    LoadIconCache();
    const struct tm& now = info.now;
    const struct tm& prev = info.prev;
    // Without full, the digits and date are redrawn only where now differs from prev. The caller
    // must therefore pass the time of the last draw as prev, or old digits stay on screen; the
    // icon, main picture, colon and speed are repainted on each call.
    bool full = info.full > 0;
    if (full) {
        Fill(surface, COLOUR_SAVER, info.x, info.y, info.w, info.h);
        RawFile(surface, 167, 491, 256);
    }
    int icon = IMG_SAVER_STATE_ICON + (info.eventType > 0 ? 3 : 0) + (info.rearNum > 0);
    if (now.tm_sec % 2 == 0)
        RawIcon(surface, icon, 16, 25);
    else
        Fill(surface, COLOUR_SAVER, 16, 25, 51, 28);

    // Later tests override earlier ones: 152 is the default, a GPS fix turns it into day 153 or
    // night 154, and a matching warning replaces either.
    int picture = 152;
    if (info.gpsStatus == 2) {
        int t = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
        picture = GuiComLiveIsDaylight(now.tm_mon + 1, now.tm_mday, t) ? 153 : 154;
    }
    if (info.warning == 271) picture = 156;
    if (info.warning == 272) picture = 157;
    if (info.warning == 276) picture = 155;
    RawFile(surface, picture, 283, 79);

    if (full || now.tm_hour != prev.tm_hour) {
        // Digits are offsets from picture 93, so hour 17 draws 94 and 100.
        RawFile(surface, 93 + now.tm_hour / 10, 491, 156);
        RawFile(surface, 93 + now.tm_hour % 10, 547, 156);
    }
    // The colon blinks with the second; on odd seconds its 46 pixels are filled, ending at x 649
    // where the minutes start.
    if (now.tm_sec % 2 == 0)
        RawFile(surface, 123, 603, 156);
    else
        Fill(surface, COLOUR_SAVER, 603, 156, 46, 74);
    if (full || now.tm_min != prev.tm_min) {
        RawFile(surface, 93 + now.tm_min / 10, 649, 156);
        RawFile(surface, 93 + now.tm_min % 10, 705, 156);
    }
    if (full || now.tm_year != prev.tm_year || now.tm_mon != prev.tm_mon || now.tm_mday != prev.tm_mday ||
        now.tm_wday != prev.tm_wday) {
        // Weekday and month count from 0 in struct tm (Sunday, January), so they reach pictures
        // 126 to 132 and 168 to 179.
        RawFile(surface, 126 + now.tm_wday, 484, 282);
        RawFile(surface, 168 + now.tm_mon, 484, 320);
        RawFile(surface, 83 + now.tm_mday / 10, 649, 282);
        RawFile(surface, 83 + now.tm_mday % 10, 705, 282);
    }

    // The fill ends at x 283, where the main picture begins. With a fix it stops at y 310, above
    // the unit picture at 320; without one it reaches 360 and removes the unit as well.
    Fill(surface, COLOUR_SAVER, 36, 99, 247, info.gpsStatus == 2 ? 211 : 261);
    if (info.gpsStatus == 0) {
        RawFile(surface, 182, 42, 203);
    } else if (info.gpsStatus == 1) {
        RawFile(surface, 138, 42, 213);
    } else {
        int speed = info.speedUnit ? static_cast<int>(info.speed * 0.621371) : info.speed;
        // A negative speed would select a picture below 103, and the remainder keeps the value to
        // three digits.
        if (speed < 0) speed = 0;
        speed %= 1000;
        // Digits stand 70 pixels apart and the start shifts with their count to keep the number
        // centred: 85 draws picture 111 at 77 and 108 at 147.
        if (speed >= 100) {
            RawFile(surface, 103 + speed / 100, 42, 213);
            RawFile(surface, 103 + speed / 10 % 10, 112, 213);
            RawFile(surface, 103 + speed % 10, 182, 213);
        } else if (speed >= 10) {
            RawFile(surface, 103 + speed / 10, 77, 213);
            RawFile(surface, 103 + speed % 10, 147, 213);
        } else {
            RawFile(surface, 103 + speed, 112, 213);
        }
        RawFile(surface, info.speedUnit ? 135 : 133, 96, 320);
    }

    if (full) {
        Update(surface, info.x, info.y, info.w, info.h);
    } else {
        // A partial draw pushes two areas, the record-state icon and the block holding the main
        // picture, clock, date and speed.
        Update(surface, 16, 25, 51, 28);
        Update(surface, 36, 79, 725, 336);
    }
}

int GuiComLiveScreenSaverCheck(int, int, int)
{
    return 0;
}

void GuiComLiveGPSIcon() {}
void GuiComLiveRecordIcon() {}
void GuiComLiveTemp() {}
void GuiComLiveScreenSaverUpdate() {}

// ---- warnings and the parking notice ---------------------------------------------------

void GuiComLiveWarningInfo(void* surface, void**, int warning)
{
    SDL_Surface* image = nullptr;
    if (warning == 271 || warning == 272) {
        GuiLoadImage(&image, GetGuiImgPathByIndex(warning == 271 ? 914 : 915));
        // Takes the 640 by 220 region at y 155 of the picture and places it 15 pixels higher, at y
        // 140.
        GuiDirectRotateDrawRegionImage(S(surface), GuiComRect(80, 140, 640, 220), image, GuiComRect(80, 155, 640, 220));
        GuiUpdateRect(S(surface), GuiComRect(80, 140, 640, 220));
    } else {
        // Any other id ends up here, 0 included, so the caller has to check that there is a
        // warning before calling.
        GuiLoadImage(&image, GetGuiImgPathByIndex(916));
        GuiDrawImage(S(surface), GuiComRect(140, 150, 510, 210), image);
        GuiUpdateRect(S(surface), GuiComRect(140, 150, 510, 210));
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
    // The id chosen here tells GuiComNoinputParkUpdate how to read the images: -1 is a still
    // picture, the same for both states; 461 is the animation, where image[0] is the caption and
    // image[2] the first frame.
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
        // Frames run from 1032 to 1041 and wrap. The frame advances once per draw, so the redraw
        // rate sets the animation speed. The opaque frame goes first because the two blended
        // pictures lie on top of it.
        Draw(surface, r->image[2] + s_noinputParkFrame, r->x, r->y, false);
        s_noinputParkFrame = (s_noinputParkFrame + 1) % 10;
        Draw(surface, 1044, 60, 40, true);
        Draw(surface, r->image[0], 0, 356, true);
    } else {
        Draw(surface, state < 10 ? r->image[0] : r->image[2], r->x, r->y, false);
    }
    if (flush) GuiUpdateRect(S(surface), GuiComRect(r->x, r->y, r->w, r->h));
    return 1;
}

// ---- speed-camera database notices -------------------------------------------------------

CWindowBase* GuiComCreateSpeedCamUpdatePopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    GuiDirectDrawClear(S(surface), GuiComRect(x, y, w, h), 1);
    CWindowBase* window = GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 0, 909, 0, 0, 0, 0, 0, 0);
    // The window serves for one draw and is deleted right after the push. The notice stays on the
    // surface until something else paints there, and the null result leaves the caller nothing to
    // close.
    window->DrawAll(0);
    GuiUpdateRect(S(surface), GuiComRect(x, y, w, h));
    delete window;
    return nullptr;
}

CWindowBase* GuiComCreateSpeedCamUpdateCompletePopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 1, 926, 0, 0, 0, 0, 0, 0);
}
