// The display engine's layers: windows composed by layer, pictures scaled
// and cropped into their windows, covered windows skipped, and the plane
// written and blanked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board_plane.h"
#include "display_layers.h"
#include "harness.h"

namespace {

using kddisplay::Picture;
using kddisplay::Rect;
using kddisplay::VideoLayers;
using kddisplay::Window;

// A flat YUV 4:2:0 picture; its colour on screen is judged by its blue byte.
struct Flat {
    // The picture points into this object's vectors: it is valid only as long as they are, and a
    // copied Flat would still point at the first one's planes. Width and height must be even, as
    // each chroma plane has w / 2 by h / 2 samples, 32 by 24 for 64 by 48.
    Flat(int w, int h, uint8_t y, uint8_t u, uint8_t v) : luma(w * h, y), cb(w * h / 4, u), cr(w * h / 4, v)
    {
        picture.format = Picture::YUV420P;
        picture.width = w;
        picture.height = h;
        picture.data[0] = luma.data();
        picture.data[1] = cb.data();
        picture.data[2] = cr.data();
        picture.stride[0] = w;
        picture.stride[1] = picture.stride[2] = w / 2;
    }
    std::vector<uint8_t> luma, cb, cr;
    Picture picture;
};

// Blue, red and green pictures, and what they look like on screen.
const uint8_t kBlue[3] = {41, 240, 110};
const uint8_t kRed[3] = {81, 90, 240};
const uint8_t kGreen[3] = {145, 54, 34};

enum Seen { None, Blue, Red, Green, Other };

// The bytes of a pixel are blue, green, red and one unused. The limits leave room for rounding in
// the YUV conversion, and an even blend of two of the colours comes back as Other.
Seen At(const std::vector<uint8_t>& display, int x, int y)
{
    const uint8_t* p = &display[(y * BOARD_PLANE_WIDTH + x) * 4];
    if (p[0] < 16 && p[1] < 16 && p[2] < 16) return None;
    if (p[0] > 200 && p[1] < 60 && p[2] < 60) return Blue;
    if (p[2] > 200 && p[0] < 60 && p[1] < 60) return Red;
    if (p[1] > 100 && p[0] < 60 && p[2] < 60) return Green;
    return Other;
}

Window Win(int x, int y, int w, int h, int layer, bool shown = true)
{
    Window win;
    win.rect = Rect{x, y, w, h};
    win.layer = layer;
    win.shown = shown;
    return win;
}

class DisplayLayers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.Ok()) << board.Error(); }
    kdtest::BoardFolder board;
    Flat blue{64, 48, kBlue[0], kBlue[1], kBlue[2]};
    Flat red{64, 48, kRed[0], kRed[1], kRed[2]};
    Flat green{64, 48, kGreen[0], kGreen[1], kGreen[2]};
};

// Windows get blue, red and green by index, so the colour at a point tells which window won there.
// Only (600, 100) lies in the inset, which spans x 400 to 799 and y 0 to 239.
TEST_F(DisplayLayers, HigherLayersCoverLowerOnesAndEqualLayersGoByWindowOrder)
{
    const struct {
        const char* name;
        std::vector<Window> windows;
        Seen full, inset, corner;   // at (100, 300), (600, 100), (790, 470)
    } cases[] = {
        {"inset above full", {Win(0, 0, 800, 480, 1), Win(400, 0, 400, 240, 2)}, Blue, Red, Blue},
        {"full above inset", {Win(0, 0, 800, 480, 2), Win(400, 0, 400, 240, 1)}, Blue, Blue, Blue},
        {"equal layers: the later window on top", {Win(0, 0, 800, 480, 1), Win(400, 0, 400, 240, 1)}, Blue, Red, Blue},
        {"hidden inset", {Win(0, 0, 800, 480, 1), Win(400, 0, 400, 240, 2, false)}, Blue, Blue, Blue},
        {"three full windows: the highest shows", {Win(0, 0, 800, 480, 1), Win(0, 0, 800, 480, 3), Win(0, 0, 800, 480, 2)},
         Red, Red, Red},
        {"nothing but an inset", {Win(0, 0, 800, 480, 1, false), Win(400, 0, 400, 240, 2)}, None, Red, None},
    };
    for (const auto& c : cases) {
        VideoLayers layers;
        layers.SetWindows(c.windows);
        // The results go unchecked because Put rightly returns false in several cases: for a
        // hidden or wholly covered window, and for index 2 where there are only two windows.
        layers.Put(0, blue.picture);
        layers.Put(1, red.picture);
        layers.Put(2, green.picture);
        layers.Compose();
        std::vector<uint8_t> shown = layers.Composed();
        EXPECT_EQ(At(shown, 100, 300), c.full) << c.name;
        EXPECT_EQ(At(shown, 600, 100), c.inset) << c.name;
        EXPECT_EQ(At(shown, 790, 470), c.corner) << c.name;
    }
}

// Put returns false, before scaling, for a window with no uncovered part. Window 0 keeps two parts
// around the inset: 400 by 240 at the top left and 800 by 240 below. Window 3 reaches to (900,
// 600), but only its 100 by 80 pixels on the display count, and window 0 covers those.
TEST_F(DisplayLayers, AWindowWhollyUnderAnotherIsNotScaled)
{
    VideoLayers layers;
    layers.SetWindows({Win(0, 0, 800, 480, 2), Win(0, 0, 800, 480, 1), Win(400, 0, 400, 240, 3),
                       Win(700, 400, 200, 200, 1)});
    EXPECT_TRUE(layers.Put(0, blue.picture));
    EXPECT_FALSE(layers.Put(1, red.picture)) << "under the full window above it";
    EXPECT_TRUE(layers.Put(2, green.picture));
    EXPECT_FALSE(layers.Put(3, green.picture)) << "its part on the display is covered";
    EXPECT_FALSE(layers.Put(7, green.picture)) << "no such window";
}

// With the whole picture, window x 50 shows picture column 4 and x 750 column 60, on either side
// of the colour edge at 32. The crop 30 wide stops short of that edge, so x 750 shows column 28,
// still blue.
TEST_F(DisplayLayers, ACropShowsOnlyThatPartOfThePicture)
{
    // Left half blue, right half red.
    Flat split(64, 48, 0, 0, 0);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) split.luma[y * 64 + x] = x < 32 ? kBlue[0] : kRed[0];
    // Chroma has half the size both ways, so its colour edge at 16 meets the luma's at 32.
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++) {
            split.cb[y * 32 + x] = x < 16 ? kBlue[1] : kRed[1];
            split.cr[y * 32 + x] = x < 16 ? kBlue[2] : kRed[2];
        }
    // An empty crop means the whole picture. The last crop runs past the right and bottom edges
    // and is cut to 24 by 38, what is left from (40, 10).
    const struct {
        Rect crop;
        Seen left, right;   // at (50, 240), (750, 240)
    } cases[] = {
        {Rect{}, Blue, Red},
        {Rect{32, 0, 32, 48}, Red, Red},
        {Rect{0, 0, 30, 48}, Blue, Blue},
        {Rect{40, 10, 500, 500}, Red, Red},   // cut to the picture
    };
    for (const auto& c : cases) {
        VideoLayers layers;
        layers.SetWindows({Win(0, 0, 800, 480, 1)});
        ASSERT_TRUE(layers.Put(0, split.picture, c.crop));
        layers.Compose();
        std::vector<uint8_t> shown = layers.Composed();
        EXPECT_EQ(At(shown, 50, 240), c.left) << c.crop.x << "," << c.crop.y << " " << c.crop.w << "x" << c.crop.h;
        EXPECT_EQ(At(shown, 750, 240), c.right) << c.crop.x << "," << c.crop.y << " " << c.crop.w << "x" << c.crop.h;
    }
}

TEST_F(DisplayLayers, CameraPicturesInNv21LookAsTheirPlanarSelves)
{
    std::vector<uint8_t> nv21(64 * 48 * 3 / 2);
    memset(nv21.data(), kRed[0], 64 * 48);
    // NV21 stores chroma as V, U pairs, hence kRed[2] before kRed[1]; the other order would be
    // NV12.
    for (size_t i = 64 * 48; i + 1 < nv21.size(); i += 2) {
        nv21[i] = kRed[2];
        nv21[i + 1] = kRed[1];
    }
    Picture camera;
    camera.format = Picture::NV21;
    camera.width = 64;
    camera.height = 48;
    camera.data[0] = nv21.data();
    camera.data[1] = nv21.data() + 64 * 48;
    // A chroma row of 32 pairs is as long as a luma row. There is no third plane: Put asks for one
    // only with the planar formats.
    camera.stride[0] = camera.stride[1] = 64;
    VideoLayers layers;
    layers.SetWindows({Win(0, 0, 800, 480, 1), Win(400, 0, 400, 240, 2)});
    ASSERT_TRUE(layers.Put(0, camera));
    ASSERT_TRUE(layers.Put(1, red.picture));
    layers.Compose();
    std::vector<uint8_t> shown = layers.Composed();
    EXPECT_EQ(At(shown, 100, 300), Red);
    const uint8_t* a = &shown[(300 * BOARD_PLANE_WIDTH + 100) * 4];
    const uint8_t* b = &shown[(100 * BOARD_PLANE_WIDTH + 600) * 4];
    for (int c = 0; c < 3; c++) EXPECT_NEAR(a[c], b[c], 2) << "colour byte " << c;
}

TEST_F(DisplayLayers, ComposingWritesThePlaneAndClearingBlanksIt)
{
    // The test's own handle on the plane, to see what the layers really wrote to it.
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    {
        VideoLayers layers;
        layers.SetWindows({Win(0, 0, 800, 480, 1)});
        layers.Put(0, green.picture);
        layers.Compose();
        std::vector<uint8_t> shown = layers.Composed(), read;
        ASSERT_TRUE(plane.Read(0, 0, 800, 480, &read));
        EXPECT_EQ(read, shown);
        layers.Clear();
        EXPECT_FALSE(plane.Shown());
        // Clear keeps the windows and their parts, so a new picture is enough to fill the plane
        // again.
        layers.Put(0, green.picture);
        layers.Compose();
        EXPECT_TRUE(plane.Shown());

        // A picture put just before its window was switched off: the
        // compose that follows leaves the plane dark.
        ASSERT_TRUE(layers.Put(0, green.picture));
        layers.SetWindows({Win(0, 0, 800, 480, 1, false)});
        layers.Clear();
        // Read after Clear, so its blanking does not count. Clear also resets wrote_, so Show,
        // finding every window hidden, returns without touching the plane.
        uint32_t frames = plane.Frames();
        layers.Compose();
        EXPECT_FALSE(plane.Shown());
        EXPECT_EQ(plane.Frames(), frames) << "nothing written with every window off";
    }
    EXPECT_FALSE(plane.Shown()) << "a display that goes away leaves the plane blank";
}

// A camera-sized picture with fine detail everywhere: sharp edges, a
// gradient and colour that changes along both axes.
struct Detailed : Flat {
    // The planes are overwritten in place and never resized, so the pointers Flat set stay valid.
    // Luma is 40 or 200 in blocks of 3 by 5 plus 0 to 30, at most 230, so no byte wraps.
    Detailed(int w, int h) : Flat(w, h, 0, 0, 0)
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                luma[y * w + x] = static_cast<uint8_t>(((x / 3 + y / 5) % 2 ? 200 : 40) + (x * 7 + y * 3) % 31);
        for (int y = 0; y < h / 2; y++)
            for (int x = 0; x < w / 2; x++) {
                cb[y * w / 2 + x] = static_cast<uint8_t>(64 + (x * 5) % 128);
                cr[y * w / 2 + x] = static_cast<uint8_t>(64 + (y * 3 + x) % 128);
            }
    }
};

// Scaling 1920 by 1080 to 800 by 480, even pixels of both meet every 10 window columns (24 in the
// picture) and 8 rows (18 in the picture). Parts are scaled from such a meeting point, one step
// early: the part starting at row 240 is scaled from row 232, which is picture row 522.
TEST_F(DisplayLayers, APartlyCoveredWindowShowsWhereItIsUncoveredWhatItWouldShowWhole)
{
    const struct {
        const char* name;
        std::vector<Rect> covers;   // shown windows above the full one
        Rect crop;
        // The largest difference of a colour byte: none where every part
        // starts at the window's left edge, a rounding's worth elsewhere.
        int largest;
    } cases[] = {
        {"the player's inset", {Rect{400, 0, 400, 240}}, Rect{}, 0},
        {"a band across the middle", {Rect{0, 160, 800, 160}}, Rect{}, 0},
        {"an inset at the bottom left", {Rect{0, 240, 400, 240}}, Rect{}, 6},
        {"a window at odd places", {Rect{123, 77, 301, 201}}, Rect{}, 6},
        {"two windows, one reaching off the display", {Rect{50, 50, 100, 100}, Rect{700, 400, 200, 200}}, Rect{}, 6},
        {"a narrow window left of a part joined from the band above", {Rect{100, 0, 50, 100}, Rect{300, 0, 4, 200}}, Rect{}, 6},
        {"the player's inset over a zoomed picture", {Rect{400, 0, 400, 240}}, Rect{480, 270, 960, 540}, 6},
    };
    Detailed camera(1920, 1080);
    for (const auto& c : cases) {
        VideoLayers whole, covered;
        whole.SetWindows({Win(0, 0, 800, 480, 1)});
        std::vector<Window> windows = {Win(0, 0, 800, 480, 1)};
        // The covers never get a picture. Being shown is enough to cut the window below into
        // parts; Draw then skips them as unfilled.
        for (const Rect& r : c.covers) windows.push_back(Win(r.x, r.y, r.w, r.h, 2));
        covered.SetWindows(windows);
        ASSERT_TRUE(whole.Put(0, camera.picture, c.crop)) << c.name;
        ASSERT_TRUE(covered.Put(0, camera.picture, c.crop)) << c.name;
        whole.Draw();
        covered.Draw();
        std::vector<uint8_t> a = whole.Composed(), b = covered.Composed();
        int largest = 0, compared = 0;
        for (int y = 0; y < BOARD_PLANE_HEIGHT; y++)
            for (int x = 0; x < BOARD_PLANE_WIDTH; x++) {
                bool under = false;
                for (const Rect& r : c.covers) under |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                // Pixels under a cover are left out, since the covered window is mostly not drawn
                // there. Covers are narrowed to even pixels, so the one at x 123 cuts from 124.
                if (under) continue;
                compared++;
                for (int k = 0; k < 3; k++) {
                    size_t i = (static_cast<size_t>(y) * BOARD_PLANE_WIDTH + x) * 4 + k;
                    largest = std::max(largest, std::abs(a[i] - b[i]));
                }
            }
        // Without this, covers that left nothing to compare would pass with a difference of 0.
        EXPECT_GT(compared, 0) << c.name;
        EXPECT_LE(largest, c.largest) << c.name;
    }
}

// The picture is one flat colour, so a wrong pixel means a gap or a spill, not a scaling
// difference. The layer's rows have spare room for the scalers to overrun, 32 pixels for the
// window 13 wide, and Draw copies only the 13.
TEST_F(DisplayLayers, WindowsOfOddSizesAndPlacesAreFilledToTheirEdgesAndNoFurther)
{
    const Rect windows[] = {{3, 5, 13, 7}, {401, 301, 266, 161}, {1, 1, 798, 478}, {31, 17, 2, 2}, {640, 100, 159, 99}};
    for (const Rect& r : windows) {
        VideoLayers layers;
        layers.SetWindows({Win(r.x, r.y, r.w, r.h, 1)});
        ASSERT_TRUE(layers.Put(0, blue.picture)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        layers.Compose();
        std::vector<uint8_t> shown = layers.Composed();
        int wrong = 0;
        for (int y = 0; y < BOARD_PLANE_HEIGHT; y++)
            for (int x = 0; x < BOARD_PLANE_WIDTH; x++) {
                bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                wrong += At(shown, x, y) != (inside ? Blue : None);
            }
        EXPECT_EQ(wrong, 0) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

// The point (100, 100) lies in both the old and the new window, so None there means the picture
// was dropped, not just moved away. SetWindows marks the layer unfilled when its rect changes, and
// Draw then blackens the whole buffer because no filled window covers the display.
TEST_F(DisplayLayers, AMovedWindowForgetsItsPictureUntilTheNextOne)
{
    VideoLayers layers;
    layers.SetWindows({Win(0, 0, 800, 480, 1)});
    layers.Put(0, blue.picture);
    layers.SetWindows({Win(0, 0, 400, 240, 1)});
    layers.Compose();
    EXPECT_EQ(At(layers.Composed(), 100, 100), None);
    layers.Put(0, blue.picture);
    layers.Compose();
    EXPECT_EQ(At(layers.Composed(), 100, 100), Blue);
    EXPECT_EQ(At(layers.Composed(), 600, 300), None);
}

}  // namespace
