// Stand-in for the board's display engine under the maker's media framework:
// the video layers of the player and of the recorder's live view. Each window
// is scaled from the latest picture of its stream and the windows are
// composed in layer order into the board's video plane, which the screen's
// display shows under its transparent pixels. Under x11, with no screen
// composing the plane, the plane is shown in a window of its own.
//
// The display's rotation is not acted out: the plane is the panel as seen.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board_plane.h"

struct SwsContext;

namespace kddisplay {

// A picture as a decoder or a camera gives it.
struct Picture {
    enum Format { YUV420P, YUVJ420P, NV21, NV12 };   // YUVJ420P: full range (JPEG)
    Format format = YUV420P;
    int width = 0;
    int height = 0;
    const uint8_t* data[3] = {nullptr, nullptr, nullptr};
    int stride[3] = {0, 0, 0};
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// One window on the 800 x 480 display; higher layers cover lower ones.
struct Window {
    Rect rect;
    int layer = 0;
    bool shown = false;
};

// Pictures of different windows may be put from different threads at once.
class VideoLayers {
public:
    VideoLayers();
    ~VideoLayers();
    VideoLayers(const VideoLayers&) = delete;
    VideoLayers& operator=(const VideoLayers&) = delete;

    // Window i shows stream i. Pictures of windows whose rectangle changed are dropped.
    void SetWindows(const std::vector<Window>& windows);
    std::vector<Window> Windows() const;
    // Scales the crop of the picture (empty: all of it) into window i; false
    // when the window is not shown, lies wholly under a higher one, or the
    // board has no plane.
    bool Put(int i, const Picture& picture, Rect crop = Rect());
    // Window i shows nothing until its next picture.
    void Forget(int i);
    // Composes the shown windows in layer order and writes the plane: Draw,
    // then Show.
    void Compose();
    void Draw();
    void Show();
    // Forgets the pictures and blanks the plane.
    void Clear();
    // The last composed display, 800 x 480 x 4 bytes (blue, green, red, unused).
    std::vector<uint8_t> Composed() const;

private:
    struct ScalerFree {
        void operator()(SwsContext* c) const;
    };
    using Scaler = std::unique_ptr<SwsContext, ScalerFree>;
    // A part of a window that no higher window covers. The picture is scaled
    // in two steps: to the window's size in YUV, then to the display's pixels
    // (cheaper than both at once).
    struct Part {
        Rect rect;                       // in the window, on even pixels
        Rect scaled;                     // rect widened to where picture and window pixels meet
        std::vector<uint8_t> yuv;        // the picture under `scaled`, at the window's scale
        int lumaStride = 0;
        int chromaStride = 0;
        Scaler resize;
        Scaler convert;
    };
    struct Layer {
        std::mutex lock;                 // the picture; the window changes under both locks
        Window window;
        std::vector<Part> parts;         // none: wholly covered or off the display
        std::vector<uint8_t> pixels;     // pixelStride bytes a row
        int pixelStride = 0;
        bool filled = false;
    };
    // The parts of window i that no higher shown window covers, in the
    // window, on even pixels: a little more than that where edges are odd.
    std::vector<Rect> Uncovered(size_t i) const;
    // Opens the plane on first use; false without one (nothing is drawn then).
    bool Ready();
    static bool Scale(Layer& l, const Picture& picture, const Rect& crop);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Layer>> layers_;
    std::vector<uint8_t> composed_;
    BoardVideoPlane plane_;
    bool planeTried_ = false;
    bool wrote_ = false;
};

}  // namespace kddisplay
