/*
 * Mirrors the video plane into an SDL window from a background thread. ShowPlaneWhenAlone checks
 * the SDL driver and the plane's presenter, then starts one process-wide PlaneView. Its thread
 * opens a plane of its own, polls the frame counter and copies the pixels over whenever the
 * counter changes. The atomic running_ flag ends that loop.
 */
#include "display_view.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace kddisplay {

namespace {

class PlaneView {
public:
    // The view is static, so this runs at process exit. The loop sees the cleared flag after its
    // current pass, and the join keeps the members alive until then.
    ~PlaneView()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    void Start()
    {
        // A thread that gave up early stays joinable, so a window that failed to open is not tried
        // again.
        if (thread_.joinable()) return;
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }

private:
    void Run()
    {
        // A plane of its own: the view only reads it.
        BoardVideoPlane plane;
        if (!plane.Open()) return;
        if (SDL_Init(SDL_INIT_VIDEO) < 0) {
            fprintf(stderr, "video plane window: %s\n", SDL_GetError());
            return;
        }
        SDL_WM_SetCaption("video plane", nullptr);
        SDL_Surface* screen = SDL_SetVideoMode(plane.Width(), plane.Height(), 32, SDL_SWSURFACE);
        if (screen == nullptr) {
            fprintf(stderr, "video plane window: %s\n", SDL_GetError());
            SDL_Quit();
            return;
        }
        // No frame shown yet: the first pass draws even when the counter stands at 0.
        uint32_t shown = ~0u;
        std::vector<uint8_t> picture;
        while (running_) {
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (event.type == SDL_QUIT) kill(getpid(), SIGTERM);
            uint32_t frames = plane.Frames();
            if (frames != shown) {
                shown = frames;
                if (!plane.Read(0, 0, plane.Width(), plane.Height(), &picture))
                    picture.assign(plane.Stride() * plane.Height(), 0);
                SDL_LockSurface(screen);
                for (int row = 0; row < plane.Height(); row++)
                    memcpy(static_cast<uint8_t*>(screen->pixels) + row * screen->pitch,
                           picture.data() + row * plane.Stride(), plane.Stride());
                SDL_UnlockSurface(screen);
                SDL_UpdateRect(screen, 0, 0, 0, 0);
            }
            SDL_Delay(10);
        }
        SDL_Quit();
    }

    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace

void ShowPlaneWhenAlone(const BoardVideoPlane& plane)
{
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver == nullptr || strcmp(driver, "x11") != 0 || plane.HasPresenter()) return;
    static PlaneView view;
    view.Start();
}

}  // namespace kddisplay
