// Small drawing steps the playback and service screens share: a picture of
// the image table loaded, drawn and freed; fills by colour index; flushes;
// and image components added to a window.
#pragma once

#include <cstring>

#include "gui_resource.h"
#include "guiapi.h"
#include "popup.h"
#include "window_base.h"

namespace screen_draw {

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

inline UI_RECT At(int x, int y, int w = 0, int h = 0)
{
    return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

// A picture of the table at (x, y): plain (opaque copy) or blended.
inline void Picture(void* surface, int index, int x, int y, bool blended = false)
{
    if (index < 0) return;
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    if (blended)
        GuiIndirectDrawImage(S(surface), At(x, y), image);
    else
        GuiDrawImage(S(surface), At(x, y), image);
    if (image != nullptr) GuiFreeSurface(image);
}

inline void Fill(void* surface, int colour, int x, int y, int w, int h)
{
    GuiDrawFillRect(S(surface), At(x, y, w, h), GetGuiColorByIndex(surface, colour));
}

// Pixel value 0: transparent black, where the video plane shows through.
inline void FillClear(void* surface, int x, int y, int w, int h)
{
    GuiDrawFillRect(S(surface), At(x, y, w, h), 0);
}

inline void Flush(void* surface, int flush, int x, int y, int w, int h)
{
    if (flush) GuiUpdateRect(S(surface), At(x, y, w, h));
}

inline void FlushComponent(void* surface, const void* record, int flush)
{
    const int32_t* w = static_cast<const int32_t*>(record);
    Flush(surface, flush, w[1], w[2], w[3], w[4]);
}

// An image component: normal and pressed pictures, its event id and callback.
inline void AddImage(CWindowBase* window, int id, int x, int y, int w, int h, int normal, int pressed, int event,
                     GuiComDrawCallback callback = nullptr, int colour = -1)
{
    GuiComAddImage(window, id, x, y, w, h, colour, normal, pressed, event, callback);
}

// A key: its event id is its component id.
inline void AddKey(CWindowBase* window, int id, int x, int y, int w, int h, int normal, int pressed,
                   GuiComDrawCallback callback = nullptr)
{
    AddImage(window, id, x, y, w, h, normal, pressed, id, callback);
}

// Text in a colour of the table, aligned in a box.
inline void Text(void* surface, void** fonts, int points, int colour, const char* text, int x, int y, int w, int h,
                 int vertical, int horizontal)
{
    UI_COLOR c;
    GetGuiRGBColorByIndex(&c, colour);
    TTF_Font* font = fonts ? static_cast<TTF_Font*>(fonts[GetFontIndex(points)]) : nullptr;
    GuiDrawStringAlign(S(surface), At(x, y, w, h), font, text, c, vertical, horizontal);
}

}  // namespace screen_draw
