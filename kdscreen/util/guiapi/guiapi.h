// Drawing API of kdscreen: display set-up over SDL 1.2, fills, image blits
// with our own per-pixel blitter, TrueType text and the push of a rectangle
// to the display. Screens and windows draw only through these functions.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>

// A rectangle in surface pixels, laid out as SDL's rectangle.
typedef struct {
    int16_t x;
    int16_t y;
    uint16_t w;
    uint16_t h;
} UI_RECT;

// A text colour; a is 0 when filled from the colour table.
typedef struct {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
} UI_COLOR;

// An RGB triple for GuiGetColor.
typedef struct {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t unused;
} QW_RGB;

#define GUI_FONT_COUNT 6
#define GUI_SCREEN_WIDTH 800
#define GUI_SCREEN_HEIGHT 480
#define GUI_FONT_PATH "/mnt/blackbox/res/lumo_kp2210_zr_800x480/font/font.ttf"
// The colour key (#010203): pixels of this colour are never copied.
#define GUI_COLOR_KEY_RGB 0x010203u

// The six fonts the display opens, by point size.
int GetFontSize(int fontIndex);
int GetFontIndex(int points);

// Set-up and tear-down.
int SDLInit();
void SDLDestroy();
SDL_Surface* GuiGetSurface();
SDL_Surface* GuiGetOriginSurface();
void** GuiGetFont();
void GuiSetOriginSurface(SDL_Surface* surface);
void GuiSetAlpha(SDL_Surface* surface, int alpha);
void GuiSetColorKey(SDL_Surface* surface, uint32_t key);
uint32_t GuiGetColorKey();
int GuiDispLayerInit();
void GuiDispLayerDeInit();

// Fills and clears.
void GuiDrawFillRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel);
void GuiDrawRotateFillRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel, int rotation);
void GuiDirectDrawFillRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel, int lock);
void GuiDirectDrawClear(SDL_Surface* surface, UI_RECT rect, int lock);
void GuiSurfaceLock(SDL_Surface* surface, int flag);

// Images.
void GuiLoadImage(SDL_Surface** image, const char* path);
void GuiLoadImageSize(SDL_Surface** image, const char* path, UI_RECT* size);
void GuiFreeSurface(SDL_Surface* image);
void* GuiImageBuffer(SDL_Surface* image);
int GuiGetBpp(SDL_Surface* surface);
uint32_t GuiGetColor(SDL_Surface* surface, QW_RGB rgb);

int GuiDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image);
int GuiDirectDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image);
int GuiIndirectDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image);
int GuiIndirectOverrapDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image);
int GuiDirectRotateDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image, int lock);
int GuiIndirectRotateDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image);
int GuiDirectRotateDrawDump(SDL_Surface* surface, UI_RECT rect, const void* pixels, int lock);
int GuiDirectRotateDrawRegionImage(SDL_Surface* surface, UI_RECT dest, SDL_Surface* image, UI_RECT src);

// The two blitters: mode a >= 1 copies, a <= 0 with b >= 1 blends keeping the
// destination alpha, a <= 0 with b < 0 blends and copies the source alpha.
int GuiDirectBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect,
                         int a, int b, int rotation);
int GuiDirectTextBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect,
                             int mode, int rotation);
int GuiBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect);
int GuiTextBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect);

// Text. Alignment 0 top/left, 2 bottom/right, any other centred.
int GuiDrawStringAlign(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const char* text, UI_COLOR colour,
                       int vertical, int horizontal);
int GuiDrawUnicodeStringAlign(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const uint16_t* text,
                              UI_COLOR colour, int vertical, int horizontal);
int GuiDrawString(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const char* text, UI_COLOR colour);
int GuiDrawUnicodeString(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const uint16_t* text, UI_COLOR colour);
int GuiGetStringWidth(TTF_Font* font, const char* text);
int GuiGetUnicodeStringWidth(TTF_Font* font, const uint16_t* text);
void GuiDrawSetFontBold(TTF_Font* font, int bold);

// Lines and outlines.
void GuiDrawLine(SDL_Surface* surface, int x0, int y0, int x1, int y1, uint32_t pixel);
void GuiDrawRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel, int fill, uint32_t fillPixel);

// Push to the display: copy to the screen surface, then pan the frame buffer.
void GuiUpdateRect(SDL_Surface* surface, UI_RECT rect);
void GuiUpdateArea(SDL_Surface* surface, int x, int y, int w, int h);
void GuiRefreshRect(SDL_Surface* surface, UI_RECT rect);
void GuiRefreshArea(SDL_Surface* surface, int x, int y, int w, int h);
void GuiUpdateSurface(SDL_Surface* surface, int copy);
void GuiRefreshSurface(SDL_Surface* surface);
int GuiPanDisplay();
int GuiDispUpdateLayer();
// The screen surface held still while it is read (1 takes it, 0 gives it
// back): pushes and the video under the screen wait meanwhile.
void GuiScreenLock(int flag);
// The screen's pixels as last pushed, alpha included; under a video plane
// the screen surface shows them composed over the video.
SDL_Surface* GuiGetLayerSurface();
// A screen shown in a desktop window: 1 once after the window system asked
// to close the window (its close box), else 0.
int GuiTakeWindowClose();
