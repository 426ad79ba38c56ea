/*
 * Runs a four-digit code entry: a window with ten digit keys, a display of dots, and an OK key
 * that changes its look once the code is complete. GuiComSecretModeKey stores each digit through
 * SetSecretMode and redraws the components, whose callbacks read the count back from the same
 * state. That state outlives the window, so the typed code and count must be set to 0 before a new
 * entry. Comparing the typed code with the reference is left to the caller.
 */
#include "secret_wnd.h"

#include "gui_resource.h"
#include "guiapi.h"
#include "live_overlay.h"
#include "popup.h"

namespace {

// The entry state: reference code, typed code, digit count.
int s_secret[3] = {0, 0, 0};

enum {
    IMG_SECRET_BG = 504,
    IMG_SECRET_DISPLAY = 505,
    IMG_SECRET_DOT = 532,
    COLOUR_BLACK = 1,
    COLOUR_SAVER = 17,
};

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

constexpr auto RawDraw = GuiComRawDrawIndex;

void FlushComponent(void* surface, const QW_IMAGE* r, int flush)
{
    if (flush) GuiUpdateRect(S(surface), GuiComRect(r->x, r->y, r->w, r->h));
}

// The ground of a full-screen page: cleared over the live view, the
// saver's colour over the saver.
void AddGround(CWindowBase* window, int mode, int colour)
{
    // The colour stands in both outer slots, so the ground looks the same in either state.
    // Callback -1 is kept except in mode 1, where the area is cleared instead of filled.
    QW_RECT r = {0, 0, 0, 800, 480, 0, {colour, 0, colour}, -1, 0};
    if (mode == 1) r.callback = reinterpret_cast<intptr_t>(GuiComLiveMenuEmpty);
    window->AddComponent(QW_KIND_RECT, &r);
}

void AddKey(CWindowBase* window, int id, int x, int y, int w, int h, int normal,
            GuiComDrawCallback callback = GuiComDirectRotateDraw)
{
    // The second picture of a key is the one right after its normal picture, and the event id is
    // the component id.
    GuiComAddImage(window, id, x, y, w, h, -1, normal, normal + 1, id, callback);
}

}  // namespace

void SetSecretMode(int id, int value)
{
    // The three ids are consecutive, so the offset from the first is the array index. Ids outside
    // the range are ignored here and read as 0 in GetSecretMode.
    if (id >= SECRET_MODE_REFERENCE && id <= SECRET_MODE_COUNT) s_secret[id - SECRET_MODE_REFERENCE] = value;
}

int GetSecretMode(int id)
{
    if (id >= SECRET_MODE_REFERENCE && id <= SECRET_MODE_COUNT) return s_secret[id - SECRET_MODE_REFERENCE];
    return 0;
}

void GuiComSecretModeKey(CWindowBase* window, int id)
{
    if (id >= SETTING_SECRET_NUM_0 && id <= SETTING_SECRET_NUM_9) {
        int count = GetSecretMode(SECRET_MODE_COUNT);
        // A fifth digit changes nothing; the display is merely drawn again.
        if (count < 4) {
            SetSecretMode(SECRET_MODE_COUNT, count + 1);
            // Digits are appended in decimal: 123 followed by 4 gives 1234. Leading zeros vanish
            // from the number (0012 is stored as 12), so only the count tells whether the entry is
            // complete.
            SetSecretMode(SECRET_MODE_TYPED, GetSecretMode(SECRET_MODE_TYPED) * 10 + (id - SETTING_SECRET_NUM_0));
        }
        window->Update(QW_KIND_IMAGE, SECRET_MODE_REFERENCE, 1);
    } else if (id == SECRET_MODE_REFERENCE) {
        window->Update(QW_KIND_IMAGE, SECRET_MODE_REFERENCE, 1);
    } else if (id == SECRET_MODE_REFERENCE - 1) {
        window->DrawAll(1);
    } else {
        return;
    }
    // The look of the OK key depends on the digit count, so it is refreshed after every id handled
    // above.
    window->Update(QW_KIND_IMAGE, SETTING_SECRET_OK, 1);
}

CWindowBase* GuiComCreateSecretModeWnd(void* surface, void** fonts, int mode)
{
    // Mode 0 covers just the panel, the others the full screen. The component coordinates are
    // screen positions in both cases, so the keys do not move.
    CWindowBase* window = mode == 0 ? new CWindowBase(0, "Secret", 115, 27, 570, 426, surface, fonts)
                                    : new CWindowBase(0, "Secret", 0, 0, 800, 480, surface, fonts);
    if (mode == 1 || mode == 2) AddGround(window, mode, COLOUR_SAVER);
    GuiComAddImage(window, -1, 115, 27, 570, 426, -1, IMG_SECRET_BG, IMG_SECRET_BG, -1, GuiComDirectRotateDraw);
    GuiComAddImage(window, SECRET_MODE_REFERENCE, 115, 27, 451, 100, -1, IMG_SECRET_DISPLAY, IMG_SECRET_DISPLAY, -1,
                   GuiComSecretModeUpdate);
    AddKey(window, SETTING_SECRET_CLEAR, 571, 35, 106, 86, 506);
    // Keys stand 112 pixels apart, from 123 to 571, and pictures advance by 2 because each key has
    // a pair.
    for (int k = 0; k < 5; k++) AddKey(window, 1504 + k, 123 + 112 * k, 135, 106, 106, 514 + 2 * k);
    for (int k = 0; k < 4; k++) AddKey(window, 1509 + k, 123 + 112 * k, 247, 106, 106, 524 + 2 * k);
    AddKey(window, SETTING_SECRET_NUM_0, 571, 247, 106, 106, 512);
    AddKey(window, SETTING_SECRET_CANCEL, 123, 359, 274, 86, 510);
    AddKey(window, SETTING_SECRET_OK, 403, 359, 274, 86, 508, GuiComSecretModeOKBtnDirectRotateDraw);
    return window;
}

CWindowBase* GuiComCreateSecretModePopupWnd(void* surface, void** fonts, int mode, int message)
{
    static const int kMessage[8] = {540, 533, 534, 535, 536, 537, 538, 539};
    // A message number outside 0 to 7 falls back to the first picture.
    int image = message >= 0 && message < 8 ? kMessage[message] : kMessage[0];
    CWindowBase* window = mode == 0 ? new CWindowBase(0, "Secret Popup", 123, 135, 554, 218, surface, fonts)
                                    : new CWindowBase(0, "Secret Popup", 0, 0, 800, 480, surface, fonts);
    if (mode == 1) AddGround(window, mode, COLOUR_BLACK);
    if (mode == 2) AddGround(window, mode, COLOUR_SAVER);
    GuiComAddImage(window, 0, 123, 135, 554, 218, -1, image, image, -1, GuiComDirectRotateDraw);
    // The popup is drawn, shown and deleted at once; its picture stays on the surface. The null
    // result means the caller has no window to draw or delete.
    window->DrawAll(0);
    window->Update();
    delete window;
    return nullptr;
}

int GuiComDirectRotateDraw(void* surface, void**, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    RawDraw(surface, state < 10 ? r->image[0] : r->image[2], r->x, r->y);
    FlushComponent(surface, r, flush);
    return 1;
}

int GuiComSecretModeOKBtnDirectRotateDraw(void* surface, void**, void* record, int state, int flush)
{
    // The key shows its second picture until four digits are in.
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    // With four digits in, the key still shows its second picture while its state is 10 or more.
    bool ready = GetSecretMode(SECRET_MODE_COUNT) == 4 && state < 10;
    RawDraw(surface, ready ? r->image[0] : r->image[2], r->x, r->y);
    FlushComponent(surface, r, flush);
    return 1;
}

int GuiComSecretModeUpdate(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    RawDraw(surface, r->image[0], r->x, r->y);
    static const int kDotX[4] = {153, 265, 377, 489};
    int count = GetSecretMode(SECRET_MODE_COUNT);
    // One dot per typed digit, never the digit itself; the loop stops at four, the size of the
    // position table.
    for (int i = 0; i < 4 && i < count; i++) RawDraw(surface, IMG_SECRET_DOT, kDotX[i], 55);
    FlushComponent(surface, r, flush);
    return 1;
}
