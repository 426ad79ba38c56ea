// Display set-up of the GUI API: SDL start and end, the screen surface, the
// off-screen drawing surface, the six fonts, the push of a rectangle to the
// display (copy to the screen surface, then a pan of the frame buffer), on a
// simulated board the video plane shown under the screen, and the window
// system's events of a screen shown in a desktop window.
#include "guiapi.h"

#include <SDL_image.h>
#include <SDL_syswm.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "board.h"
#include "board_display.h"
#include "board_plane.h"
#include "gui_debug.h"
#include "platform_util.h"
#include "touch_source.h"

namespace {

// The frame buffer's pixel layout: blue, green, red, alpha in memory.
const uint32_t kRmask = 0x00ff0000;
const uint32_t kGmask = 0x0000ff00;
const uint32_t kBmask = 0x000000ff;
const uint32_t kAmask = 0xff000000;

struct GUI_DISPLAY {
    TTF_Font* fonts[GUI_FONT_COUNT];
    SDL_Surface* screen;    // the video surface, also the origin that pushes copy into
    SDL_Surface* origin;
    void* drawBuffer;       // platform memory under the drawing surface
    SDL_Surface* drawing;   // every window draws here
    int dispFd;             // display node, -1 when closed
    SDL_Surface* layer;     // with a video plane: the pushed pixels, alpha included
};

GUI_DISPLAY s_display = {{nullptr}, nullptr, nullptr, nullptr, nullptr, -1, nullptr};

// The video layer under the screen. On the board the display engine shows
// it under the frame buffer by itself, whatever the screen pushes. On a
// simulated board it is the board's video plane, and the screen surface
// shows it under the pushed pixels: each push composes its rectangle, and
// a thread woken by the plane's sequence composes each new picture under
// the see-through pixels of the layer. Pushes, the thread and readers of
// the screen surface take turns under the lock, so the thread only ever
// composes what was pushed whole, never a half-drawn window.
struct GUI_VIDEO {
    BoardVideoPlane plane;
    std::mutex lock;                  // the layer, the screen surface and what follows
    int width;                        // the part of the screen the plane lies under
    int height;
    std::vector<int16_t> seeThrough;  // per layer row: first and last + 1 column not opaque
    std::vector<uint8_t> picture;     // a copy of the plane
    pthread_t thread;
    int threadCreated;
    std::atomic<int> run;
};

GUI_VIDEO s_video;

// The video thread sleeps this long at most, to see an end it was not woken for.
const int kVideoWaitMs = 500;

// A screen shown in a desktop window: a thread reads the window system's
// events under the screen lock (the pushes and the video thread use SDL's
// connection to it as well), draws the window again from the screen surface
// when it was exposed and notes a request to close it.
struct GUI_WINDOW {
    pthread_t thread;
    int threadCreated;
    std::atomic<int> run;
    std::mutex sleepLock;          // the thread's pause between reads, and its end
    std::condition_variable woken;
    std::atomic<int> closed;       // asked to close, not yet taken
};

GUI_WINDOW s_window;

// How often the window's events are read.
const int kWindowEventMs = 50;
// How long a teardown waits for a display thread to end.
const int kDisplayThreadEndMs = 2000;

const char* kDash = "----------------------------------------";

const int kFontSizes[GUI_FONT_COUNT] = {14, 16, 20, 24, 26, 30};

// The colour key as a pixel of the surface.
uint32_t KeyPixel(SDL_Surface* surface)
{
    QW_RGB key{};
    key.r = (GUI_COLOR_KEY_RGB >> 16) & 0xff;
    key.g = (GUI_COLOR_KEY_RGB >> 8) & 0xff;
    key.b = GUI_COLOR_KEY_RGB & 0xff;
    return GuiGetColor(surface, key);
}

}  // namespace

static void GuiVideoLayerInit();
static void GuiVideoLayerFree();
static void GuiWindowInit();
static int GuiDisplayThreadsEnd();

int GetFontSize(int fontIndex)
{
    if (fontIndex < 0 || fontIndex >= GUI_FONT_COUNT) {
        printf("[Resource Error] Invalid font index:%d\n", fontIndex);
        return 16;
    }
    return kFontSizes[fontIndex];
}

int GetFontIndex(int points)
{
    for (int i = GUI_FONT_COUNT - 1; i >= 0; i--)
        if (kFontSizes[i] == points) return i;
    printf("[Resource Error] Invalid font size:%d\n", points);
    return 1;
}

SDL_Surface* GuiGetSurface()
{
    return s_display.drawing;
}

SDL_Surface* GuiGetOriginSurface()
{
    return s_display.origin;
}

void** GuiGetFont()
{
    return reinterpret_cast<void**>(s_display.fonts);
}

void GuiSetOriginSurface(SDL_Surface* surface)
{
    s_display.origin = surface;
}

int GuiDispLayerInit()
{
    s_display.dispFd = BoardDisplayNodeOpen();
    if (s_display.dispFd < 0) return -1;
    return s_display.dispFd;
}

void GuiDispLayerDeInit()
{
    if (s_display.dispFd >= 0) BoardDisplayNodeClose(s_display.dispFd);
    s_display.dispFd = -1;
}

int SDLInit()
{
    if (s_video.threadCreated || s_window.threadCreated) {
        GuiDebug(-1, "SDLInit refused: a thread of the last display has not ended.\n");
        return 0;
    }
    // On the board the frame buffer is the display; a simulated board keeps the
    // video driver its environment chose (SDL's dummy driver unless told otherwise).
    if (BoardIsSimulated()) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    } else {
        setenv("SDL_VIDEODRIVER", "fbcon", 1);
        setenv("SDL_FBDEV", "/dev/fb0", 1);
    }
    setenv("SDL_NOMOUSE", "1", 1);

    SDL_version compiled;
    GuiDebug(0, "%s\n", kDash);
    GuiDebug(0, " SDL Version\n");
    SDL_VERSION(&compiled);
    const SDL_version* linked = SDL_Linked_Version();
    GuiDebug(0, "compile SDL version %d.%d.%d\n", compiled.major, compiled.minor, compiled.patch);
    GuiDebug(0, "linked\tSDL version %d.%d.%d\n", linked->major, linked->minor, linked->patch);
    SDL_IMAGE_VERSION(&compiled);
    linked = IMG_Linked_Version();
    GuiDebug(0, "compile SDL image version %d.%d.%d\n", compiled.major, compiled.minor, compiled.patch);
    GuiDebug(0, "linked\tSDL image version %d.%d.%d\n", linked->major, linked->minor, linked->patch);
    SDL_TTF_VERSION(&compiled);
    linked = TTF_Linked_Version();
    GuiDebug(0, "compile SDL ttf version %d.%d.%d\n", compiled.major, compiled.minor, compiled.patch);
    GuiDebug(0, "linked\tSDL ttf version %d.%d.%d\n", linked->major, linked->minor, linked->patch);
    GuiDebug(0, "%s\n", kDash);

    TTF_Init();
    std::string fontPath = BoardPath(GUI_FONT_PATH);
    for (int i = 0; i < GUI_FONT_COUNT; i++) {
        int size = GetFontSize(i);
        s_display.fonts[i] = TTF_OpenFont(fontPath.c_str(), size);
        if (s_display.fonts[i] != nullptr)
            GuiDebug(0, "[%d] %d size TTF_OpenFont(%s) OK\n", i, size, GUI_FONT_PATH);
        else
            GuiDebug(-1, "[%d] %d size TTF_OpenFont(%s) Error : %s\n", i, size, GUI_FONT_PATH, TTF_GetError());
    }

    // Video only: kdscreen's timers come from the timer service, and SDL's
    // timer subsystem would run a thread that wakes every millisecond.
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        GuiDebug(-1, "SDL_Init() Error : %s\n", SDL_GetError());
        return 0;
    }
    GuiDebug(0, "SDL_Init() OK\n");
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        GuiDebug(-1, "IMG_Init() Error : %s\n", IMG_GetError());
        return 0;
    }
    GuiDebug(0, "IMG_Init() OK\n");

    SDL_ShowCursor(SDL_DISABLE);
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    int width = info ? info->current_w : 0;
    int height = info ? info->current_h : 0;
    int bpp = info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
    if (width <= 0 || height <= 0) {
        // A driver without a mode of its own gets the board's panel.
        width = GUI_SCREEN_WIDTH;
        height = GUI_SCREEN_HEIGHT;
    }
    if (BoardIsSimulated()) bpp = 32;
    GuiDebug(0, "SDL_HWSURFACE(Double Buffer) init.\n");
    s_display.screen = SDL_SetVideoMode(width, height, bpp, SDL_FULLSCREEN | SDL_NOFRAME | SDL_HWSURFACE);
    if (s_display.screen == nullptr) {
        GuiDebug(-1, "SDL_SetVideoMode() Error : %s\n", SDL_GetError());
        return 0;
    }
    SDL_PixelFormat* sf = s_display.screen->format;
    if (sf->BytesPerPixel == 4 && sf->Amask == 0 && sf->Rmask == kRmask && sf->Gmask == kGmask &&
        sf->Bmask == kBmask) {
        // The frame buffer carries alpha in its fourth byte (the video layer
        // shows through where it is 0); a driver that reports none gets it here.
        sf->Amask = kAmask;
        sf->Ashift = 24;
        sf->Aloss = 0;
    }
    // Shown in a desktop window, the screen takes its touches from the mouse there.
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    bool windowed = SDL_GetWMInfo(&wm) > 0;
    if (windowed && wm.subsystem == SDL_SYSWM_X11) TouchSourceUseWindow(wm.info.x11.window);
    GuiSetAlpha(s_display.screen, 255);
    GuiSetColorKey(s_display.screen, KeyPixel(s_display.screen));
    GuiDebug(0, "Video Info. w = %d, h = %d, pixel = %d\n", width, height, bpp);
    GuiDebug(0, "Surface Info. w = %d, h = %d, pixel = %d\n", s_display.screen->w, s_display.screen->h,
             s_display.screen->format->BitsPerPixel);

    int bytes = s_display.screen->format->BytesPerPixel;
    size_t size = static_cast<size_t>(s_display.screen->w) * s_display.screen->h * bytes;
    s_display.drawBuffer = bbMemAlloc(size);
    if (s_display.drawBuffer != nullptr) {
        memset(s_display.drawBuffer, 0, size);
        s_display.drawing = SDL_CreateRGBSurfaceFrom(s_display.drawBuffer, s_display.screen->w, s_display.screen->h,
                                                     s_display.screen->format->BitsPerPixel,
                                                     s_display.screen->w * bytes, sf->Rmask, sf->Gmask, sf->Bmask,
                                                     sf->Amask);
    }
    if (s_display.drawing == nullptr) {
        GuiDebug(-1, "CreateRGBSurface failed: %s\n", SDL_GetError());
    } else {
        // No alpha flag on the drawing surface: a push copies its pixels with
        // their alpha, so the screen shows exactly what was drawn.
        GuiSetColorKey(s_display.drawing, KeyPixel(s_display.drawing));
        GuiSetOriginSurface(s_display.screen);
    }
    GuiVideoLayerInit();
    if (windowed) GuiWindowInit();

    char name[64] = "";
    SDL_VideoDriverName(name, sizeof(name));
    GuiDebug(3, "SDL video driver name        - %s\n", name);
    GuiDebug(3, "SDL video info palette       - 0x%x\n", sf->palette ? 1u : 0u);
    if (sf->palette) GuiDebug(3, "SDL video info ncolors       - 0x%x\n", sf->palette->ncolors);
    GuiDebug(3, "SDL video info BitsPerPixel  - 0x%x\n", sf->BitsPerPixel);
    GuiDebug(3, "SDL video info BytesPerPixel - 0x%x\n", sf->BytesPerPixel);
    GuiDebug(3, "SDL video info Rloss         - 0x%x\n", sf->Rloss);
    GuiDebug(3, "SDL video info Gloss         - 0x%x\n", sf->Gloss);
    GuiDebug(3, "SDL video info Bloss         - 0x%x\n", sf->Bloss);
    GuiDebug(3, "SDL video info Aloss         - 0x%x\n", sf->Aloss);
    GuiDebug(3, "SDL video info Rshift        - 0x%x\n", sf->Rshift);
    GuiDebug(3, "SDL video info Gshift        - 0x%x\n", sf->Gshift);
    GuiDebug(3, "SDL video info Bshift        - 0x%x\n", sf->Bshift);
    GuiDebug(3, "SDL video info Ashift        - 0x%x\n", sf->Ashift);
    GuiDebug(3, "SDL video info Rmask         - 0x%x\n", sf->Rmask);
    GuiDebug(3, "SDL video info Gmask         - 0x%x\n", sf->Gmask);
    GuiDebug(3, "SDL video info Bmask         - 0x%x\n", sf->Bmask);
    GuiDebug(3, "SDL video info Amask         - 0x%x\n", sf->Amask);
    GuiDebug(3, "SDL video info colorkey      - 0x%x\n", sf->colorkey);
    GuiDebug(3, "SDL video info alpha         - 0x%x\n", sf->alpha);
    if (s_display.drawing) GuiDebug(3, "SDL video info pitch         - 0x%x\n", s_display.drawing->pitch);
    return 1;
}

void SDLDestroy()
{
    GuiDebug(0, "SDLDestroy Start.\n");
    if (!GuiDisplayThreadsEnd()) {
        // A display thread may still draw on the screen: nothing goes under it.
        // A later call ends the rest; the process end frees it all otherwise.
        GuiDebug(-1, "SDLDestroy: a display thread did not end; the screen is left as it stands.\n");
        return;
    }
    // The desktop window goes with SDL: touches no longer come from its mouse.
    TouchSourceUseWindow(0);
    GuiVideoLayerFree();
    if (s_display.drawing != nullptr) SDL_FreeSurface(s_display.drawing);
    s_display.drawing = nullptr;
    if (s_display.drawBuffer != nullptr) bbMemFree(s_display.drawBuffer);
    s_display.drawBuffer = nullptr;
    // The video surface belongs to SDL, which frees it when it quits.
    s_display.screen = nullptr;
    s_display.origin = nullptr;
    SDL_Quit();
    GuiDebug(0, "SDL_Quit\n");
    for (int i = 0; i < GUI_FONT_COUNT; i++) {
        if (s_display.fonts[i] != nullptr) TTF_CloseFont(s_display.fonts[i]);
        s_display.fonts[i] = nullptr;
    }
    TTF_Quit();
    GuiDebug(0, "TTF_Quit\n");
    IMG_Quit();
    GuiDebug(0, "IMG_Quit\n");
    GuiDebug(0, "SDLDestroy End.\n");
}

int GuiPanDisplay()
{
    return BoardDisplayPan(0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT);
}

int GuiDispUpdateLayer()
{
    return GuiPanDisplay();
}

// The copy of a push: every pixel but the colour key's, alpha included, as
// SDL copies a keyed surface without an alpha flag. Same-layout 32-bit
// surfaces are copied here directly; any other pair goes through SDL.
static void CopyToOrigin(SDL_Surface* surface, SDL_Surface* origin, int x, int y, int w, int h)
{
    SDL_PixelFormat* a = surface->format;
    SDL_PixelFormat* b = origin->format;
    if (a->BytesPerPixel != 4 || b->BytesPerPixel != 4 || a->Rmask != b->Rmask || a->Gmask != b->Gmask ||
        a->Bmask != b->Bmask || x + w > origin->w || y + h > origin->h) {
        SDL_Rect src = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                        static_cast<Uint16>(h)};
        SDL_Rect dst = src;
        SDL_BlitSurface(surface, &src, origin, &dst);
        return;
    }
    bool keyed = (surface->flags & SDL_SRCCOLORKEY) != 0;
    uint32_t key = a->colorkey;
    SDL_LockSurface(origin);
    for (int row = y; row < y + h; row++) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                                 row * surface->pitch) + x;
        uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(origin->pixels) + row * origin->pitch) + x;
        if (!keyed) {
            memcpy(to, from, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int i = 0; i < w; i++)
            if (from[i] != key) to[i] = from[i];
    }
    SDL_UnlockSurface(origin);
}

// Row `row` of the screen surface from column x on, w pixels: the layer's
// pixels blended by their alpha over the video's first videoW pixels (the
// result opaque), the layer's pixels as they stand over the rest.
static void ComposeRow(int x, int row, int w, const uint8_t* video, int videoW)
{
    SDL_Surface* layer = s_display.layer;
    SDL_Surface* origin = s_display.origin;
    const uint32_t* ui = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(layer->pixels) + row * layer->pitch) + x;
    uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(origin->pixels) + row * origin->pitch) + x;
    if (video == nullptr) videoW = 0;
    const uint32_t* under = reinterpret_cast<const uint32_t*>(video);
    for (int i = 0; i < videoW; i++) {
        uint32_t p = ui[i];
        uint32_t a = p >> 24;
        if (a == 255) {
            to[i] = p;
        } else if (a == 0) {
            to[i] = 0xff000000u | (under[i] & 0xffffffu);
        } else {
            uint32_t out = 0xff000000u;
            for (int c = 0; c < 24; c += 8) {
                uint32_t top = (p >> c) & 0xff, bottom = (under[i] >> c) & 0xff;
                out |= ((top * a + bottom * (255 - a) + 127) / 255) << c;
            }
            to[i] = out;
        }
    }
    if (w > videoW) memcpy(to + videoW, ui + videoW, static_cast<size_t>(w - videoW) * 4);
}

// Where rows y..y+h-1 of the layer let the video through, for the video thread.
static void NoteSeeThrough(int y, int h)
{
    SDL_Surface* layer = s_display.layer;
    for (int row = y; row < y + h && row < s_video.height; row++) {
        const uint32_t* ui = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(layer->pixels) + row * layer->pitch);
        int first = 0, last = s_video.width;
        while (first < last && ui[first] >> 24 == 255) first++;
        while (last > first && ui[last - 1] >> 24 == 255) last--;
        s_video.seeThrough[2 * row] = static_cast<int16_t>(first);
        s_video.seeThrough[2 * row + 1] = static_cast<int16_t>(last);
    }
}

// A push over the video: the screen surface's rectangle composed afresh from
// the layer and the plane's picture as it stands.
static void ComposePush(int x, int y, int w, int h)
{
    int videoW = std::min(x + w, s_video.width) - x, videoH = std::min(y + h, s_video.height) - y;
    bool shown = videoW > 0 && videoH > 0 && s_video.plane.Read(x, y, videoW, videoH, &s_video.picture);
    SDL_LockSurface(s_display.origin);
    for (int row = 0; row < h; row++) {
        const uint8_t* video = shown && row < videoH ? s_video.picture.data() + static_cast<size_t>(row) * videoW * 4 : nullptr;
        ComposeRow(x, y + row, w, video, videoW);
    }
    SDL_UnlockSurface(s_display.origin);
}

// A new picture in the plane (or the plane blanked): the see-through pixels
// composed afresh and shown. The sequence the picture had.
static uint32_t ComposePicture()
{
    // The layer lies under the screen surface it was made for.
    if (s_display.origin != s_display.screen) return s_video.plane.Sequence();
    int top = 0, bottom = s_video.height;
    while (top < bottom && s_video.seeThrough[2 * top] >= s_video.seeThrough[2 * top + 1]) top++;
    while (bottom > top && s_video.seeThrough[2 * bottom - 2] >= s_video.seeThrough[2 * bottom - 1]) bottom--;
    if (top == bottom) return s_video.plane.Sequence();   // an opaque screen hides the video
    uint32_t sequence = 0;
    bool shown = s_video.plane.Read(0, top, s_video.width, bottom - top, &s_video.picture, &sequence);
    int left = s_video.width, right = 0;
    SDL_LockSurface(s_display.origin);
    for (int row = top; row < bottom; row++) {
        int first = s_video.seeThrough[2 * row], last = s_video.seeThrough[2 * row + 1];
        if (first >= last) continue;
        const uint8_t* video =
            shown ? s_video.picture.data() + (static_cast<size_t>(row - top) * s_video.width + first) * 4 : nullptr;
        ComposeRow(first, row, last - first, video, last - first);
        left = std::min(left, first);
        right = std::max(right, last);
    }
    SDL_UnlockSurface(s_display.origin);
    SDL_UpdateRect(s_display.origin, left, top, right - left, bottom - top);
    return sequence;
}

static void* GuiVideoThread(void*)
{
    // What the plane holds already is shown at once.
    uint32_t seen = s_video.plane.Sequence() + 1;
    while (s_video.run) {
        uint32_t now = s_video.plane.WaitForChange(seen, kVideoWaitMs);
        if (!s_video.run) break;
        if (now == seen) continue;
        std::lock_guard<std::mutex> hold(s_video.lock);
        seen = ComposePicture();
    }
    return nullptr;
}

// On a simulated board: the layer under the pushes and the video thread,
// when the screen surface is of the frame buffer's layout.
static void GuiVideoLayerInit()
{
    SDL_Surface* origin = s_display.origin;
    if (origin == nullptr || s_display.drawing == nullptr || !s_video.plane.Open()) return;
    SDL_PixelFormat* f = origin->format;
    if (f->BytesPerPixel != 4 || f->Amask != kAmask || f->Rmask != kRmask || f->Gmask != kGmask ||
        f->Bmask != kBmask) {
        GuiDebug(-1, "Video plane not shown: the screen surface is not 32-bit BGRA.\n");
        s_video.plane.Close();
        return;
    }
    s_display.layer = SDL_CreateRGBSurface(SDL_SWSURFACE, origin->w, origin->h, 32, kRmask, kGmask, kBmask, kAmask);
    if (s_display.layer == nullptr) {
        GuiDebug(-1, "Video layer: %s\n", SDL_GetError());
        s_video.plane.Close();
        return;
    }
    SDL_FillRect(s_display.layer, nullptr, 0);
    s_video.width = std::min(origin->w, s_video.plane.Width());
    s_video.height = std::min(origin->h, s_video.plane.Height());
    // The screen starts see-through everywhere, as the layer does.
    s_video.seeThrough.assign(static_cast<size_t>(2 * s_video.height), 0);
    for (int row = 0; row < s_video.height; row++) s_video.seeThrough[2 * row + 1] = static_cast<int16_t>(s_video.width);
    s_video.plane.SetPresenter();
    s_video.run = 1;
    s_video.threadCreated = pthread_create(&s_video.thread, nullptr, GuiVideoThread, nullptr) == 0;
    if (s_video.threadCreated) pthread_setname_np(s_video.thread, "GuiVideo");
    GuiDebug(0, "Video plane shown under the screen%s.\n", s_video.threadCreated ? "" : " at pushes only");
}

// The layer and the plane, once the video thread has ended.
static void GuiVideoLayerFree()
{
    std::lock_guard<std::mutex> hold(s_video.lock);
    if (s_display.layer != nullptr) SDL_FreeSurface(s_display.layer);
    s_display.layer = nullptr;
    s_video.plane.Close();
}

static void* GuiWindowThread(void*)
{
    std::unique_lock<std::mutex> sleep(s_window.sleepLock);
    while (s_window.run) {
        s_window.woken.wait_for(sleep, std::chrono::milliseconds(kWindowEventMs));
        if (!s_window.run) break;
        sleep.unlock();
        bool exposed = false;
        {
            std::lock_guard<std::mutex> hold(s_video.lock);
            // An exposed window is drawn again by the video driver itself from
            // the screen surface, or announced for the caller to do it.
            SDL_PumpEvents();
            SDL_Event events[16];
            int n;
            while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_ALLEVENTS)) > 0)
                for (int i = 0; i < n; i++) {
                    if (events[i].type == SDL_QUIT) s_window.closed = 1;
                    if (events[i].type == SDL_VIDEOEXPOSE) exposed = true;
                }
            if (exposed && s_display.screen != nullptr) SDL_UpdateRect(s_display.screen, 0, 0, 0, 0);
        }
        sleep.lock();
    }
    return nullptr;
}

static void GuiWindowInit()
{
    s_window.closed = 0;
    s_window.run = 1;
    s_window.threadCreated = pthread_create(&s_window.thread, nullptr, GuiWindowThread, nullptr) == 0;
    if (s_window.threadCreated) pthread_setname_np(s_window.thread, "GuiWindow");
    GuiDebug(0, "Screen shown in a window%s.\n", s_window.threadCreated ? "" : ": its events are not read");
}

int GuiTakeWindowClose()
{
    return s_window.closed.exchange(0);
}

// 1 when the thread has ended (or there was none).
static int JoinDisplayThread(pthread_t thread, int* created, const struct timespec& until, const char* name)
{
    if (!*created) return 1;
    if (pthread_timedjoin_np(thread, nullptr, &until) != 0) {
        GuiDebug(-1, "%s thread did not end.\n", name);
        return 0;
    }
    *created = 0;
    return 1;
}

// Ends the video and the window threads: 1 once neither runs. 0 when one did
// not end in time (one stuck behind a push that a crash stopped, or in a read
// of a picture whose writer froze): it may still draw on the screen, so the
// screen stays; a later call tries again.
static int GuiDisplayThreadsEnd()
{
    s_video.run = 0;
    s_video.plane.Wake();
    {
        std::lock_guard<std::mutex> sleep(s_window.sleepLock);
        s_window.run = 0;
    }
    s_window.woken.notify_all();
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += kDisplayThreadEndMs / 1000;
    int video = JoinDisplayThread(s_video.thread, &s_video.threadCreated, until, "Video");
    int window = JoinDisplayThread(s_window.thread, &s_window.threadCreated, until, "Window");
    return video && window;
}

void GuiScreenLock(int flag)
{
    if (flag >= 1)
        s_video.lock.lock();
    else
        s_video.lock.unlock();
}

SDL_Surface* GuiGetLayerSurface()
{
    return s_display.layer != nullptr ? s_display.layer : s_display.origin;
}

// Shared by the rectangle and the area forms of the push.
static void PushArea(bool area, SDL_Surface* surface, int x, int y, int w, int h, int copy)
{
    if (surface == nullptr) {
        printf("[GuiApi] %s - Null surface\n", area ? "GuiUpdateArea" : "GuiUpdateRect");
        return;
    }
    const char* name = area ? "__GuiUpdateArea" : "__GuiUpdateRect";
    if (x + w > surface->w || y + h > surface->h) {
        printf("[GuiApi] %s - Rect error. x:%d,y:%d,w:%d,h:%d\n", name, x, y, w, h);
        return;
    }
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return;
    std::lock_guard<std::mutex> hold(s_video.lock);
    SDL_UpdateRect(surface, x, y, w, h);
    SDL_Surface* origin = s_display.origin;
    if (copy > 0 && origin != nullptr && origin != surface) {
        if (s_display.layer != nullptr && origin == s_display.screen && x + w <= origin->w && y + h <= origin->h) {
            CopyToOrigin(surface, s_display.layer, x, y, w, h);
            NoteSeeThrough(y, h);
            ComposePush(x, y, w, h);
        } else {
            CopyToOrigin(surface, origin, x, y, w, h);
        }
        // A windowed video driver shows the screen surface only after an update.
        SDL_UpdateRect(origin, x, y, w, h);
    }
    GuiPanDisplay();
}

void GuiUpdateRect(SDL_Surface* surface, UI_RECT rect)
{
    PushArea(false, surface, rect.x, rect.y, rect.w, rect.h, 1);
}

void GuiRefreshRect(SDL_Surface* surface, UI_RECT rect)
{
    PushArea(false, surface, rect.x, rect.y, rect.w, rect.h, 0);
}

void GuiUpdateArea(SDL_Surface* surface, int x, int y, int w, int h)
{
    PushArea(true, surface, x, y, w, h, 1);
}

void GuiRefreshArea(SDL_Surface* surface, int x, int y, int w, int h)
{
    PushArea(true, surface, x, y, w, h, 0);
}

void GuiUpdateSurface(SDL_Surface* surface, int copy)
{
    if (surface == nullptr) return;
    PushArea(true, surface, 0, 0, surface->w, surface->h, copy);
}

void GuiRefreshSurface(SDL_Surface* surface)
{
    GuiUpdateSurface(surface, 0);
}
