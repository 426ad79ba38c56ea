// Drawing functions of the GUI API. Pixels are 32-bit with the colour
// channels in bytes 0..2 and alpha in byte 3, the frame buffer's layout.
// Every writer clips to its target surface, so nothing lands outside it.
#include "guiapi.h"

#include <SDL_image.h>

#include <string>

#include <cstdio>
#include <cstring>

#include "board.h"

namespace {

// Pixels the blitters never copy; set by GuiSetColorKey (the last call wins).
uint32_t s_colorKey = 0xff000000u | GUI_COLOR_KEY_RGB;
// Clears copy their rows from here: 800 transparent black pixels.
const uint8_t s_zeroRow[3200] = {0};

// The part of a w x h rectangle at (x, y) that lies inside a W x H area,
// with the offsets it was shifted by; false when nothing is left.
struct ClipBox {
    int x, y, w, h;   // inside the area
    int dx, dy;       // how far the top-left corner moved right and down
};

// Clips by comparing both edges with the area. For x = -10, w = 50 in an area 320 wide, x0 is 0
// and x1 is 40, so w becomes 40 and dx 10. A zero-sized or fully outside rectangle returns false
// and leaves `out` unwritten, so callers must test the result first.
bool ClipToArea(int x, int y, int w, int h, int areaW, int areaH, ClipBox* out)
{
    int x0 = x < 0 ? 0 : x;
    int y0 = y < 0 ? 0 : y;
    int x1 = x + w > areaW ? areaW : x + w;
    int y1 = y + h > areaH ? areaH : y + h;
    if (x1 <= x0 || y1 <= y0) return false;
    out->x = x0;
    out->y = y0;
    out->w = x1 - x0;
    out->h = y1 - y0;
    out->dx = x0 - x;
    out->dy = y0 - y;
    return true;
}

// Steps by pitch, not width, because SDL may pad rows. It does no bounds check: coordinates must
// already be clipped or tested.
inline uint8_t* PixelAt(SDL_Surface* surface, int x, int y)
{
    return static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
}

// d + floor((alpha * (p - d) + 255) / 256), kept in 0..255. An opaque
// source replaces the destination exactly (the formula alone would leave
// d - 1 where p < d).
inline uint8_t BlendByte(int d, int p, int alpha)
{
    // With d = 255 and p = 0 the formula would give 1, so full opacity takes this shortcut.
    if (alpha == 255) return static_cast<uint8_t>(p);
    int v = alpha * (p - d) + 255;
    // C++ division truncates toward zero, so negative values are rounded down by hand. For d =
    // 200, p = 100, alpha = 128, v is -12545 and q is -50, giving 150; plain division would give
    // -49 and 151.
    int q = v >= 0 ? v / 256 : -((-v + 255) / 256);
    int r = d + q;
    if (r < 0) r = 0;
    if (r > 255) r = 255;
    return static_cast<uint8_t>(r);
}

// Tests the right and bottom edges only. On a surface 320 wide, x = 300 with w = 20 passes and w =
// 21 fails, while a negative x passes and is left to the later clipping.
bool RectFits(SDL_Surface* surface, int x, int y, int w, int h)
{
    return x + w <= surface->w && y + h <= surface->h;
}

// A `lock` of 0 or less leaves locking to the caller, who can then hold one lock around several
// draws. Pass the same value to UnlockIf, or the lock count goes out of balance.
void LockIf(SDL_Surface* surface, int lock)
{
    if (lock > 0) SDL_LockSurface(surface);
}

void UnlockIf(SDL_Surface* surface, int lock)
{
    if (lock > 0) SDL_UnlockSurface(surface);
}

// Copies rows of raw pixels (no alpha, no key) of a w x h block into the
// surface at (x, y), clipped; `rowBytes` is the source pitch.
void RawCopy(SDL_Surface* surface, int x, int y, const uint8_t* src, int w, int h, int rowBytes)
{
    ClipBox c;
    if (!ClipToArea(x, y, w, h, surface->w, surface->h, &c)) return;
    // The target's pixel size also serves for the source, as bytes are copied unconverted. The
    // block must therefore already have the surface's pixel format.
    int bpp = surface->format->BytesPerPixel;
    // Skips the source rows and pixels that were clipped off. A 4-byte block with 400-byte rows
    // placed at (-10, -5) starts at 5 * 400 + 10 * 4 = 2040 bytes.
    const uint8_t* from = src + c.dy * rowBytes + c.dx * bpp;
    // One memcpy is possible only when the rows follow each other without gaps on both sides: full
    // surface width, equal pitches and no padding. Otherwise it would overwrite neighbouring
    // pixels or shift the rows.
    if (c.x == 0 && c.w == surface->w && rowBytes == surface->pitch && c.w * bpp == surface->pitch) {
        memcpy(PixelAt(surface, 0, c.y), from, static_cast<size_t>(c.h) * surface->pitch);
        return;
    }
    for (int row = 0; row < c.h; row++)
        memcpy(PixelAt(surface, c.x, c.y + row), from + row * rowBytes, static_cast<size_t>(c.w) * bpp);
}

}  // namespace

uint32_t GuiGetColorKey()
{
    return s_colorKey;
}

void GuiSetAlpha(SDL_Surface* surface, int alpha)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiSetAlpha - Null surface");
        return;
    }
    SDL_SetAlpha(surface, SDL_SRCALPHA | SDL_RLEACCEL, static_cast<Uint8>(alpha));
}

// The key is kept for all blits, not per surface, so a call for one image changes what
// GuiDirectBlitSurface skips in every other. With a null surface only this shared key changes. The
// SDL key set on the surface serves SDL's own blitter.
void GuiSetColorKey(SDL_Surface* surface, uint32_t key)
{
    s_colorKey = key;
    if (surface == nullptr) return;
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY, key);
}

// Any flag below 1 unlocks, negative values included. Each locking call needs one matching
// unlocking call.
void GuiSurfaceLock(SDL_Surface* surface, int flag)
{
    if (surface == nullptr) return;
    if (flag >= 1)
        SDL_LockSurface(surface);
    else
        SDL_UnlockSurface(surface);
}

void GuiDrawRotateFillRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel, int rotation)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDrawRotateFillRect - Null surface");
        return;
    }
    // A rectangle that overshoots on the right or bottom is refused whole, not trimmed. One that
    // starts left of or above the surface goes on, and SDL_FillRect clips it.
    if (!RectFits(surface, rect.x, rect.y, rect.w, rect.h)) {
        printf("[GuiApi] GuiDrawRotateFillRect - Rect error. x:%d,y:%d,w:%d,h:%d\n", rect.x, rect.y, rect.w, rect.h);
        return;
    }
    SDL_Rect r = {rect.x, rect.y, rect.w, rect.h};
    SDL_FillRect(surface, &r, pixel);
}

void GuiDrawFillRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel)
{
    GuiDrawRotateFillRect(surface, rect, pixel, 0);
}

// Writes the pixel value straight into memory without blending. It stores 32-bit values, so the
// surface must have 4-byte pixels.
void GuiDirectDrawFillRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel, int lock)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDirectDrawFillRect - Null surface");
        return;
    }
    if (!RectFits(surface, rect.x, rect.y, rect.w, rect.h)) {
        printf("[GuiApi] GuiDirectDrawFillRect - Rect error. x:%d,y:%d,w:%d,h:%d\n", rect.x, rect.y, rect.w, rect.h);
        return;
    }
    ClipBox c;
    // Empty rectangles leave here, before the lock is taken, so no unlock is owed.
    if (!ClipToArea(rect.x, rect.y, rect.w, rect.h, surface->w, surface->h, &c)) return;
    // Lock before taking any pixel address, since SDL guarantees `pixels` for some surfaces only
    // while they are locked.
    LockIf(surface, lock);
    // One row written pixel by pixel, then copied into the others.
    uint32_t* first = reinterpret_cast<uint32_t*>(PixelAt(surface, c.x, c.y));
    for (int i = 0; i < c.w; i++) first[i] = pixel;
    // Starts at row 1 because row 0 is the source of the copies. Only c.w * 4 bytes are copied,
    // which leaves pixels to the right untouched.
    for (int row = 1; row < c.h; row++) memcpy(PixelAt(surface, c.x, c.y + row), first, c.w * 4u);
    UnlockIf(surface, lock);
}

// Zeroes all bytes of a pixel, alpha included, so the area becomes transparent and not opaque
// black.
void GuiDirectDrawClear(SDL_Surface* surface, UI_RECT rect, int lock)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDirectDrawClear - Null surface");
        return;
    }
    if (!RectFits(surface, rect.x, rect.y, rect.w, rect.h)) {
        printf("[GuiApi] GuiDirectDrawClear - Rect error. x:%d,y:%d,w:%d,h:%d\n", rect.x, rect.y, rect.w, rect.h);
        return;
    }
    ClipBox c;
    if (!ClipToArea(rect.x, rect.y, rect.w, rect.h, surface->w, surface->h, &c)) return;
    size_t bytes = static_cast<size_t>(c.w) * surface->format->BytesPerPixel;
    // Keeps the memcpy from reading past s_zeroRow: 320 pixels of 4 bytes need 1280 bytes, and 800
    // pixels use all 3200.
    if (bytes > sizeof(s_zeroRow)) bytes = sizeof(s_zeroRow);
    LockIf(surface, lock);
    for (int row = 0; row < c.h; row++) memcpy(PixelAt(surface, c.x, c.y + row), s_zeroRow, bytes);
    UnlockIf(surface, lock);
}

// On success the caller owns the new surface and releases it with GuiFreeSurface. On every failure
// after the first check `*image` is null, so the caller can test it instead of a return value.
void GuiLoadImage(SDL_Surface** image, const char* path)
{
    if (image == nullptr) return;
    *image = nullptr;
    if (path == nullptr) {
        puts("IMG_Load path NULL");
        return;
    }
    std::string host = BoardPath(path);
    SDL_Surface* loaded = IMG_Load(host.c_str());
    if (loaded == nullptr) {
        printf("IMG_Load: %s(%s)\n", IMG_GetError(), path);
        return;
    }
    // Converts to 32-bit pixels with alpha, which GuiDirectBlitSurface requires. SDL needs a video
    // mode to be set before this call. The result is a separate surface, so the loaded one is
    // freed at once, before the check, and does not leak if conversion fails.
    SDL_Surface* converted = SDL_DisplayFormatAlpha(loaded);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) {
        printf("IMG_Load: %s(%s)\n", SDL_GetError(), path);
        return;
    }
    *image = converted;
}

void GuiLoadImageSize(SDL_Surface** image, const char* path, UI_RECT* size)
{
    GuiLoadImage(image, path);
    if (size == nullptr) return;
    // A failed load gives an empty rectangle, so the size never holds stale values.
    if (*image == nullptr) {
        *size = UI_RECT{0, 0, 0, 0};
        return;
    }
    *size = UI_RECT{0, 0, static_cast<uint16_t>((*image)->w), static_cast<uint16_t>((*image)->h)};
}

// The pointer comes by value, so the caller's own copy still holds the old address afterwards and
// must not be used again.
void GuiFreeSurface(SDL_Surface* image)
{
    if (image == nullptr) {
        puts("[GuiApi] GuiFreeSurface - Null surface");
        return;
    }
    SDL_FreeSurface(image);
}

// The buffer still belongs to the image and is valid only as long as the image is. Its rows are
// `pitch` bytes apart.
void* GuiImageBuffer(SDL_Surface* image)
{
    return image == nullptr ? nullptr : image->pixels;
}

// The result is in bytes per pixel, not bits; a null surface reports 3.
int GuiGetBpp(SDL_Surface* surface)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiGetBpp - Null surface");
        return 3;
    }
    return surface->format->BytesPerPixel;
}

uint32_t GuiGetColor(SDL_Surface* surface, QW_RGB rgb)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiGetColor - Null surface");
        return 0;
    }
    uint32_t pixel = SDL_MapRGB(surface->format, rgb.r, rgb.g, rgb.b);
    // SDL_MapRGB leaves the top byte 0 when the format has no alpha mask, and the blitters skip
    // pixels with alpha 0. With red in bits 16 to 23, pure red changes from 0x00ff0000 to
    // 0xffff0000.
    if (surface->format->BytesPerPixel == 4) pixel |= 0xff000000u;
    return pixel;
}

// `a` and `b` choose how pixels are written: a >= 1 or b == 0 copies them, b > 0 blends the
// colours and keeps the target's alpha, b < 0 blends and takes over the source's alpha. Only the
// position of `dstRect` is used; nothing is scaled. The result is 0 for null or non-4-byte
// surfaces, and 1 otherwise, even if nothing was visible.
int GuiDirectBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect, int a, int b,
                         int rotation)
{
    (void)rotation;   // every caller draws unrotated
    if (src == nullptr || dst == nullptr) return 0;
    if (src->format->BytesPerPixel != 4 || dst->format->BytesPerPixel != 4) return 0;
    SDL_Rect s = srcRect ? *srcRect : SDL_Rect{0, 0, static_cast<Uint16>(src->w), static_cast<Uint16>(src->h)};
    // Keep the source rectangle inside the image, then the target inside the surface.
    ClipBox sc;
    if (!ClipToArea(s.x, s.y, s.w, s.h, src->w, src->h, &sc)) return 1;
    // What was cut from the source moves the target by the same amount, so the remaining pixels
    // stay in place. Source x = -10, w = 50 drawn at -20 gives sc.x = 0, sc.w = 40 and a target of
    // -10. The second clip then leaves 30 pixels at 0, read from sx = 10.
    int dx = (dstRect ? dstRect->x : 0) + sc.dx;
    int dy = (dstRect ? dstRect->y : 0) + sc.dy;
    ClipBox dc;
    if (!ClipToArea(dx, dy, sc.w, sc.h, dst->w, dst->h, &dc)) return 1;
    int sx = sc.x + dc.dx;
    int sy = sc.y + dc.dy;

    SDL_LockSurface(dst);
    for (int row = 0; row < dc.h; row++) {
        const uint8_t* p = PixelAt(src, sx, sy + row);
        uint8_t* d = PixelAt(dst, dc.x, dc.y + row);
        for (int col = 0; col < dc.w; col++, p += 4, d += 4) {
            uint32_t value;
            memcpy(&value, p, 4);
            // The key is compared as a whole 32-bit value, alpha included. A pixel with the key's
            // colour but a different alpha is still drawn.
            if (p[3] == 0 || value == s_colorKey) continue;
            if (a >= 1 || b == 0) {
                memcpy(d, p, 4);
                continue;
            }
            // The source alpha replaces the target's and is not mixed: 128 over 255 leaves 128.
            // Skipped pixels keep their old alpha.
            if (b < 0) d[3] = p[3];
            int alpha = p[3];
            d[0] = BlendByte(d[0], p[0], alpha);
            d[1] = BlendByte(d[1], p[1], alpha);
            d[2] = BlendByte(d[2], p[2], alpha);
        }
    }
    SDL_UnlockSurface(dst);
    return 1;
}

int GuiDirectTextBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect, int mode,
                             int rotation)
{
    // Blends and keeps the target's alpha. A positive mode goes on to a raw copy below, where
    // transparent and key-coloured pixels overwrite the target too.
    if (mode <= 0) return GuiDirectBlitSurface(src, srcRect, dst, dstRect, 0, 1, rotation);
    if (src == nullptr || dst == nullptr) return 0;
    SDL_Rect s = srcRect ? *srcRect : SDL_Rect{0, 0, static_cast<Uint16>(src->w), static_cast<Uint16>(src->h)};
    ClipBox sc;
    if (!ClipToArea(s.x, s.y, s.w, s.h, src->w, src->h, &sc)) return 1;
    SDL_LockSurface(dst);
    // RawCopy clips against the target itself, so only the source is clipped here. It gets the
    // image's full pitch, because the rows of a part are still that far apart.
    RawCopy(dst, (dstRect ? dstRect->x : 0) + sc.dx, (dstRect ? dstRect->y : 0) + sc.dy, PixelAt(src, sc.x, sc.y),
            sc.w, sc.h, src->pitch);
    SDL_UnlockSurface(dst);
    return 1;
}

// With both mode values 0 this copies pixels, skipping transparent and key-coloured ones, and does
// not blend.
int GuiBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect)
{
    return GuiDirectBlitSurface(src, srcRect, dst, dstRect, 0, 0, 0);
}

int GuiTextBlitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect)
{
    return GuiDirectTextBlitSurface(src, srcRect, dst, dstRect, 0, 0);
}

// The three blits of a whole image at a position share their checks.
static int DrawImageMode(const char* name, SDL_Surface* surface, UI_RECT position, SDL_Surface* image, int a, int b)
{
    if (surface == nullptr) {
        printf("[GuiApi] %s - Null surface\n", name);
        return 0;
    }
    if (image == nullptr) {
        printf("[GuiApi] %s - Null image surfae\n", name);
        return 0;
    }
    SDL_Rect dst = {position.x, position.y, static_cast<Uint16>(image->w), static_cast<Uint16>(image->h)};
    GuiDirectBlitSurface(image, nullptr, surface, &dst, a, b, 0);
    // Returns the image's full width, even when part or all of it was clipped away.
    return image->w;
}

int GuiDirectDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image)
{
    return DrawImageMode("GuiDirectDrawImage", surface, position, image, 1, 0);
}

int GuiDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image)
{
    return GuiDirectDrawImage(surface, position, image);
}

int GuiIndirectDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image)
{
    return DrawImageMode("GuiIndirectDrawImage", surface, position, image, 0, 1);
}

// The -1 makes the target take over the image's alpha as well, unlike GuiIndirectDrawImage, which
// leaves it alone.
int GuiIndirectOverrapDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image)
{
    return DrawImageMode("GuiIndirectOverrapDrawImage", surface, position, image, 0, -1);
}

int GuiDirectRotateDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image, int lock)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDirectRotateDrawImage - Null surface");
        return 0;
    }
    if (image == nullptr) {
        puts("[GuiApi] GuiDirectRotateDrawImage - Null image surfae");
        return 0;
    }
    // An image reaching past the right or bottom edge is not drawn at all and gives 0, whereas
    // GuiDirectDrawImage draws the visible part.
    if (!RectFits(surface, position.x, position.y, image->w, image->h)) {
        printf("[GuiApi] GuiDirectRotateDrawImage - Rect error. x:%d,y:%d,w:%d,h:%d\n", position.x, position.y,
               image->w, image->h);
        return 0;
    }
    LockIf(surface, lock);
    // A raw copy: transparent and key-coloured pixels replace the target as well.
    RawCopy(surface, position.x, position.y, static_cast<const uint8_t*>(image->pixels), image->w, image->h,
            image->pitch);
    UnlockIf(surface, lock);
    return image->w;
}

int GuiIndirectRotateDrawImage(SDL_Surface* surface, UI_RECT position, SDL_Surface* image)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiIndirectRotateDrawImage - Null surface");
        return 0;
    }
    if (image == nullptr) {
        puts("[GuiApi] GuiIndirectRotateDrawImage - Null image surfae");
        return 0;
    }
    if (!RectFits(surface, position.x, position.y, image->w, image->h)) {
        printf("[GuiApi] GuiIndirectRotateDrawImage - Rect error. x:%d,y:%d,w:%d,h:%d\n", position.x, position.y,
               image->w, image->h);
        return 0;
    }
    // SDL ignores the width and height here and writes the clipped rectangle back into `dst`, so a
    // local one is passed. This path follows the image's own SDL settings, such as those made by
    // GuiSetAlpha and GuiSetColorKey, and not s_colorKey.
    SDL_Rect dst = {position.x, position.y, 0, 0};
    SDL_BlitSurface(image, nullptr, surface, &dst);   // SDL clips to the surface
    return image->w;
}

// `pixels` must hold rect.h rows packed without padding, in the surface's format. A 100 x 50 block
// of 4-byte pixels takes 20000 bytes with rows of 400.
int GuiDirectRotateDrawDump(SDL_Surface* surface, UI_RECT rect, const void* pixels, int lock)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDirectRotateDrawDump - Null surface");
        return 0;
    }
    if (pixels == nullptr) return 0;
    if (!RectFits(surface, rect.x, rect.y, rect.w, rect.h)) {
        printf("[GuiApi] GuiDirectRotateDrawDump - Rect error. x:%d,y:%d,w:%d,h:%d\n", rect.x, rect.y, rect.w, rect.h);
        return 0;
    }
    LockIf(surface, lock);
    RawCopy(surface, rect.x, rect.y, static_cast<const uint8_t*>(pixels), rect.w, rect.h,
            rect.w * surface->format->BytesPerPixel);
    UnlockIf(surface, lock);
    return rect.w;
}

int GuiDirectRotateDrawRegionImage(SDL_Surface* surface, UI_RECT dest, SDL_Surface* image, UI_RECT src)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDirectRotateDrawRegionImage - Null surface");
        return 0;
    }
    if (image == nullptr) {
        puts("[GuiApi] GuiDirectRotateDrawRegionImage - Null image surfae");
        return 0;
    }
    // RawCopy cannot scale, so both rectangles must have the same size.
    if (src.w != dest.w || src.h != dest.h) {
        printf("[GuiApi] GuiDirectRotateDrawRegionImage - Source/Dest Rect error. sw:%d,sh:%d,dw:%d,dh:%d\n", src.w,
               src.h, dest.w, dest.h);
        return 0;
    }
    // RawCopy clips against the target only, so the source must lie fully inside the image or
    // memory beyond it would be read. In an image 64 wide, x = 40 with w = 30 ends at 70 and is
    // refused.
    if (src.x < 0 || src.y < 0 || src.x + src.w > image->w || src.y + src.h > image->h) {
        printf("[GuiApi] GuiDirectRotateDrawRegionImage - Source Rect error. x:%d,y:%d,w:%d,h:%d\n", src.x, src.y,
               src.w, src.h);
        return 0;
    }
    if (!RectFits(surface, dest.x, dest.y, dest.w, dest.h)) {
        printf("[GuiApi] GuiDirectRotateDrawRegionImage - Dest Rect error. x:%d,y:%d,w:%d,h:%d\n", dest.x, dest.y,
               dest.w, dest.h);
        return 0;
    }
    SDL_LockSurface(surface);
    RawCopy(surface, dest.x, dest.y, PixelAt(image, src.x, src.y), src.w, src.h, image->pitch);
    SDL_UnlockSurface(surface);
    return dest.w;
}

// Places rendered text in its box by the alignment rules and blends it in.
static int PlaceText(const char* name, SDL_Surface* surface, UI_RECT box, SDL_Surface* text, int vertical,
                     int horizontal)
{
    // SDL_Rect holds sizes in 16 bits, so larger text would wrap. This function owns `text` and
    // frees it on both ways out; callers must not touch it afterwards.
    if (text->w > 0xffff || text->h > 0xffff) {
        printf("[GuiApi] %s - Text error. w:%d,h:%d\n", name, text->w, text->h);
        SDL_FreeSurface(text);
        return 0;
    }
    int H = box.h, h = text->h, W = box.w, w = text->w;
    // 0 aligns to the top, 2 to the bottom, anything else to the middle: text 20 high in a box 40
    // high gets 0, 20 or 10. Text higher than the box gets 0 and runs out at the bottom, as the
    // box does not clip. The horizontal rule works the same way.
    int offY = vertical == 0 ? 0 : vertical == 2 ? (H > h ? H - h : 0) : (H > h ? (H - h) / 2 : 0);
    int offX = horizontal == 0 ? 0 : horizontal == 2 ? (W > w ? W - w : 0) : (W > w ? (W - w) / 2 : 0);
    int x = box.x + offX;
    int y = box.y + offY;
    // Moves text up when it would pass the surface's bottom edge: y = 230 with h = 20 on a height
    // of 240 becomes 220. Text higher than the surface gets a negative y and loses its top rows.
    if (y + h > surface->h) y = surface->h - h;
    SDL_Rect dst = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    GuiDirectTextBlitSurface(text, nullptr, surface, &dst, 0, 0);
    SDL_FreeSurface(text);
    return w;
}

int GuiDrawStringAlign(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const char* text, UI_COLOR colour,
                       int vertical, int horizontal)
{
    // Tested before the other arguments, so empty text returns 0 without a message even if the
    // surface or font is null.
    if (text == nullptr || text[0] == '\0') return 0;
    if (surface == nullptr) {
        puts("[GuiApi] GuiDrawStringAlign - Null surface");
        return 0;
    }
    if (font == nullptr) {
        puts("[GuiApi] GuiDrawStringAlign - Null font");
        return 0;
    }
    SDL_Color c = {colour.r, colour.g, colour.b, 0};
    // The blended renderer returns 32-bit pixels with the glyph coverage as alpha, which the blend
    // in PlaceText relies on. SDL_ttf reads this text as Latin-1; other characters need
    // GuiDrawUnicodeStringAlign.
    SDL_Surface* rendered = TTF_RenderText_Blended(font, text, c);
    if (rendered == nullptr) return 0;
    return PlaceText("GuiDrawStringAlign", surface, box, rendered, vertical, horizontal);
}

// Same steps as GuiDrawStringAlign, but for 16-bit characters ended by a zero element.
int GuiDrawUnicodeStringAlign(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const uint16_t* text,
                              UI_COLOR colour, int vertical, int horizontal)
{
    if (text == nullptr || text[0] == 0) return 0;
    if (surface == nullptr) {
        puts("[GuiApi] GuiDrawUnicodeStringAlign - Null surface");
        return 0;
    }
    if (font == nullptr) {
        puts("[GuiApi] GuiDrawUnicodeStringAlign - Null font");
        return 0;
    }
    SDL_Color c = {colour.r, colour.g, colour.b, 0};
    SDL_Surface* rendered = TTF_RenderUNICODE_Blended(font, text, c);
    if (rendered == nullptr) return 0;
    return PlaceText("GuiDrawUnicodeStringAlign", surface, box, rendered, vertical, horizontal);
}

int GuiDrawString(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const char* text, UI_COLOR colour)
{
    return GuiDrawStringAlign(surface, box, font, text, colour, 0, 0);
}

int GuiDrawUnicodeString(SDL_Surface* surface, UI_RECT box, TTF_Font* font, const uint16_t* text, UI_COLOR colour)
{
    return GuiDrawUnicodeStringAlign(surface, box, font, text, colour, 0, 0);
}

int GuiGetStringWidth(TTF_Font* font, const char* text)
{
    int w = 0, h = 0;
    if (font == nullptr || text == nullptr) return 0;
    // Measures with the font's current style, so set bold before measuring text that will be drawn
    // bold.
    TTF_SizeText(font, text, &w, &h);
    return w;
}

int GuiGetUnicodeStringWidth(TTF_Font* font, const uint16_t* text)
{
    int w = 0, h = 0;
    if (font == nullptr || text == nullptr) return 0;
    TTF_SizeUNICODE(font, text, &w, &h);
    return w;
}

void GuiDrawSetFontBold(TTF_Font* font, int bold)
{
    if (font == nullptr) return;
    // Replaces the whole style, so italic or underline is lost too. The setting stays on the font
    // for later drawing and measuring.
    TTF_SetFontStyle(font, bold > 0 ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
}

static void PutPixel(SDL_Surface* surface, int x, int y, uint32_t pixel)
{
    // Clips pixel by pixel, which lets GuiDrawLine take end points outside the surface.
    if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) return;
    memcpy(PixelAt(surface, x, y), &pixel, 4);
}

void GuiDrawLine(SDL_Surface* surface, int x0, int y0, int x1, int y1, uint32_t pixel)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDrawLine - Null surface");
        return;
    }
    int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    // dy is kept negative, so one error value serves both axes and every direction.
    int dy = y1 > y0 ? y0 - y1 : y1 - y0;
    int sx = x0 < x1 ? 1 : -1;
    int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    SDL_LockSurface(surface);
    for (;;) {
        PutPixel(surface, x0, y0, pixel);
        // Tested after drawing, so both end points are painted and a line of zero length gives one
        // pixel.
        if (x0 == x1 && y0 == y1) break;
        // Taken once per step so that both tests see the same error; when both hold, the step is
        // diagonal. From (0, 0) to (3, 1), err starts at 2 and the pixels are (0, 0), (1, 0), (2,
        // 1) and (3, 1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    SDL_UnlockSurface(surface);
}

void GuiDrawRect(SDL_Surface* surface, UI_RECT rect, uint32_t pixel, int fill, uint32_t fillPixel)
{
    if (surface == nullptr) {
        puts("[GuiApi] GuiDrawRect - Null surface");
        return;
    }
    // An empty rectangle would put the far edge one pixel before the near one, and the lines would
    // still paint it.
    if (rect.w == 0 || rect.h == 0) return;
    // The fill covers the whole rectangle, so it must come before the border. If the rectangle
    // overshoots the right or bottom edge the fill is refused, but the visible parts of the border
    // are still drawn.
    if (fill > 0) GuiDirectDrawFillRect(surface, rect, fillPixel, 1);
    // GuiDrawLine includes its end points, hence the -1: x = 10 with w = 5 ends at 14.
    int x1 = rect.x + rect.w - 1, y1 = rect.y + rect.h - 1;
    GuiDrawLine(surface, rect.x, rect.y, x1, rect.y, pixel);
    GuiDrawLine(surface, rect.x, y1, x1, y1, pixel);
    GuiDrawLine(surface, rect.x, rect.y, rect.x, y1, pixel);
    GuiDrawLine(surface, x1, rect.y, x1, y1, pixel);
}
