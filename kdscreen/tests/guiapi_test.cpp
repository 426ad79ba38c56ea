// The drawing API on plain surfaces: the blitter's modes and arithmetic,
// the pixels it never copies, the clipping of every writer to its surface,
// fills at the surface edge and the text placement rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiapi.h"
#include "kdscreen_test_util.h"

using kdscreen_test::MakeSurface;
using kdscreen_test::Pixel;
using kdscreen_test::SetPixel;

namespace {

// The source colour the blitter leaves out: opaque, with red 1, green 2 and blue 3.
const uint32_t kKey = 0xff010203;

// Packs the channels with alpha on top. Each must lie in 0 to 255, since nothing is masked. Alpha
// is cast before the shift because 128 or more moved up by 24 does not fit a signed int.
uint32_t Argb(int a, int r, int g, int b)
{
    return (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
}

// One source pixel over one destination pixel in a blitter mode.
uint32_t Blit1(uint32_t src, uint32_t dst, int a, int b)
{
    // The pair (a, b) picks the mode: (1, 0) direct, (0, 0) copy, (0, 1) indirect and (0, -1)
    // overrap. The surfaces are one pixel each, so the result depends on nothing but the two
    // colours and the mode.
    SDL_Surface* s = MakeSurface(1, 1);
    SDL_Surface* d = MakeSurface(1, 1);
    SetPixel(s, 0, 0, src);
    SetPixel(d, 0, 0, dst);
    SDL_Rect at = {0, 0, 1, 1};
    GuiDirectBlitSurface(s, nullptr, d, &at, a, b, 0);
    uint32_t out = Pixel(d, 0, 0);
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
    return out;
}

class KdscreenGuiApi : public ::testing::Test {
protected:
    // The blit tests rely on this key being set before their first pixel is drawn.
    void SetUp() override { GuiSetColorKey(nullptr, kKey); }
};

TEST_F(KdscreenGuiApi, BlendFollowsTheRoundedFormulaAndKeepsOrCopiesAlpha)
{
    // The formula is d + floor((alpha * (p - d) + 255) / 256): 200 over 100 at alpha 1 gives 100 +
    // floor(355 / 256) = 101. Alpha 255 does not follow it. For 254 over 255 it would give 255 +
    // floor(0 / 256) = 255, but 254 is expected, so an opaque pixel must be copied.
    struct Case {
        int p, d, alpha, expected;
    } cases[] = {
        {0, 255, 128, 128},   // 255 + floor((128 * -255 + 255) / 256)
        {255, 0, 128, 128},   // floor((128 * 255 + 255) / 256)
        {200, 100, 1, 101},   // the +255 rounds a small step up
        {100, 200, 1, 200},   // a negative one of less than a unit stays
        {0, 2, 200, 1},       // floor, not truncation: 2 + floor(-145 / 256)
        {0, 255, 255, 0},     // an opaque source replaces the destination exactly
        {254, 255, 255, 254},
        {10, 10, 77, 10},
        {0, 0, 255, 0},
    };
    for (const Case& c : cases) {
        // Source and destination are grey, so checking the blue byte is enough. The destination
        // alpha 0x40 occurs in no source, which shows whose alpha ended up in the result.
        uint32_t blend = Blit1(Argb(c.alpha, c.p, c.p, c.p), Argb(0x40, c.d, c.d, c.d), 0, 1);
        EXPECT_EQ(static_cast<int>(blend & 0xff), c.expected) << "p " << c.p << " d " << c.d << " a " << c.alpha;
        EXPECT_EQ(blend >> 24, 0x40u) << "indirect mode keeps the destination alpha";
        uint32_t overrap = Blit1(Argb(c.alpha, c.p, c.p, c.p), Argb(0x40, c.d, c.d, c.d), 0, -1);
        EXPECT_EQ(static_cast<int>(overrap & 0xff), c.expected);
        EXPECT_EQ(static_cast<int>(overrap >> 24), c.alpha) << "overrap mode copies the source alpha";
    }
}

TEST_F(KdscreenGuiApi, OpaqueSourceReplacesEveryDestinationExactlyInBlendMode)
{
    // Row y holds destination value y, column x source value x, all at alpha 255.
    SDL_Surface* src = MakeSurface(256, 256);
    // 256 by 256 covers every pair of source and destination value in a single blit.
    SDL_Surface* dst = MakeSurface(256, 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            SetPixel(src, x, y, Argb(255, x, x, x == 1 ? 0 : x));   // never the key
            SetPixel(dst, x, y, Argb(9, y, y, y));
        }
    SDL_Rect at = {0, 0, 256, 256};
    GuiDirectBlitSurface(src, nullptr, dst, &at, 0, 1, 0);
    // Counts the mismatches and checks once, so a failure gives one line and not thousands.
    int wrong = 0;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) wrong += (Pixel(dst, x, y) & 0x00ffffff) != (Pixel(src, x, y) & 0x00ffffff);
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

TEST_F(KdscreenGuiApi, TransparentAndColourKeyPixelsNeverChangeTheDestination)
{
    const uint32_t dst = Argb(0x55, 1, 2, 3);
    struct Mode {
        const char* name;
        int a, b;
    } modes[] = {{"direct", 1, 0}, {"copy", 0, 0}, {"indirect", 0, 1}, {"overrap", 0, -1}};
    for (const Mode& m : modes) {
        EXPECT_EQ(Blit1(Argb(0, 200, 100, 50), dst, m.a, m.b), dst) << m.name << ": alpha 0";
        EXPECT_EQ(Blit1(kKey, dst, m.a, m.b), dst) << m.name << ": colour key";
        // Without this check a mode that draws nothing at all would pass the two checks above.
        EXPECT_NE(Blit1(Argb(255, 200, 100, 50), dst, m.a, m.b), dst) << m.name << ": an opaque pixel is drawn";
    }
}

// A surface inside a larger buffer, with guard pixels all around it.
struct GuardedSurface {
    // Width of the border in pixels on each side. Writes that overshoot the surface by up to this
    // much land in the buffer and are counted.
    static constexpr int kGuard = 8;
    // Value of an untouched guard pixel. A stray write of this same value would go unseen, so no
    // test colour may equal it.
    static constexpr uint32_t kSentinel = 0x5a5a5a5a;
    // The stride counts pixels, not bytes, and includes both side borders: a surface 60 wide has a
    // stride of 76.
    int w, h, stride;
    std::vector<uint32_t> buffer;
    SDL_Surface* surface;

    GuardedSurface(int width, int height) : w(width), h(height), stride(width + 2 * kGuard)
    {
        buffer.assign(static_cast<size_t>(stride) * (height + 2 * kGuard), kSentinel);
        // First pixel of the surface, kGuard rows down and kGuard pixels in. For width 60 that is
        // index 8 * 76 + 8 = 616.
        uint32_t* origin = &buffer[static_cast<size_t>(kGuard) * stride + kGuard];
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) origin[y * stride + x] = 0;
        // SDL uses the buffer in place and takes bytes per row, hence stride * 4. The masks match
        // the channel order of Argb. The buffer must not be resized after this, or the surface
        // would point at freed memory.
        surface = SDL_CreateRGBSurfaceFrom(origin, w, h, 32, stride * 4, 0x00ff0000, 0x0000ff00, 0x000000ff,
                                           0xff000000);
    }
    // SDL does not own the pixels of such a surface. This frees only the surface, and the vector
    // goes afterwards as a member.
    ~GuardedSurface() { SDL_FreeSurface(surface); }

    // Counts the pixels outside the surface that no longer hold the sentinel. 0 means that nothing
    // was written into the border.
    int GuardsTouched() const
    {
        int touched = 0;
        for (int y = 0; y < h + 2 * kGuard; y++)
            for (int x = 0; x < stride; x++) {
                bool inside = y >= kGuard && y < kGuard + h && x >= kGuard && x < kGuard + w;
                if (!inside && buffer[static_cast<size_t>(y) * stride + x] != kSentinel) touched++;
            }
        return touched;
    }
};

TEST_F(KdscreenGuiApi, EveryWriterClipsToItsSurface)
{
    SDL_Surface* image = MakeSurface(20, 12);
    SDL_FillRect(image, nullptr, Argb(255, 0x20, 0x80, 0xe0));
    SetPixel(image, 19, 11, Argb(255, 0x11, 0x22, 0x33));   // the corner that lands inside at (0,0)
    std::vector<uint32_t> dump(20 * 12, Argb(255, 0x70, 0x70, 0x70));
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(KDSCREEN_RES_ROOT "/mnt/blackbox/res/lumo_kp2210_zr_800x480/font/font.ttf", 20);
    ASSERT_NE(font, nullptr) << "the build installs the font";

    // The image is 20 by 12 on a surface of 60 by 40. "left top" leaves one pixel visible, "right"
    // 10 columns, "bottom" 10 rows, "right bottom" 5 by 5 and "far away" none.
    struct Case {
        const char* name;
        int x, y;
    } places[] = {{"left top", -19, -11}, {"right", 50, 5}, {"bottom", 5, 30}, {"right bottom", 55, 35},
                  {"far away", 500, -300}};
    for (const Case& c : places) {
        // A new surface for each place, so a touched guard belongs to the place named in the
        // message.
        GuardedSurface g(60, 40);
        UI_RECT at = {static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), 20, 12};
        GuiDirectDrawImage(g.surface, at, image);
        GuiIndirectDrawImage(g.surface, at, image);
        GuiIndirectOverrapDrawImage(g.surface, at, image);
        // The last argument is 1 here and in the calls below that take one. With 0 the other tests
        // see the rotate and fill calls refuse a rectangle that reaches past the surface, and then
        // nothing would be clipped.
        GuiDirectRotateDrawImage(g.surface, at, image, 1);
        GuiDirectRotateDrawDump(g.surface, at, dump.data(), 1);
        GuiDirectDrawFillRect(g.surface, at, Argb(255, 1, 1, 1), 1);
        GuiDirectDrawClear(g.surface, at, 1);
        // The text is far wider than this box of 30, so the text writer too has pixels to hold
        // back.
        UI_RECT box = {static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), 30, 30};
        UI_COLOR white = {255, 255, 255, 0};
        GuiDrawStringAlign(g.surface, box, font, "WWWWWWWWWWWW", white, 0, 0);
        EXPECT_EQ(g.GuardsTouched(), 0) << c.name;
    }

    // Drawing inside is unchanged: the clipped picture's last pixel lands at (0, 0).
    GuardedSurface g(60, 40);
    // Width and height are 0 and the image still appears, so its size comes from the image and not
    // from the rectangle.
    GuiDirectDrawImage(g.surface, UI_RECT{-19, -11, 0, 0}, image);
    EXPECT_EQ(Pixel(g.surface, 0, 0), Argb(255, 0x11, 0x22, 0x33));
    // The neighbour stays 0, so exactly the one visible pixel of the top row was drawn.
    EXPECT_EQ(Pixel(g.surface, 1, 0), 0u);
    TTF_CloseFont(font);
    SDL_FreeSurface(image);
}

TEST_F(KdscreenGuiApi, FillEndingAtTheEdgeIsDrawnOneWiderIsRefused)
{
    SDL_Surface* s = MakeSurface(800, 480);
    // The refusals are reported on stdout, so the output is caught around the three calls.
    testing::internal::CaptureStdout();
    // 700 + 100 = 800 just fits the width. The next call reaches 801, and the one after it 470 +
    // 11 = 481 on a height of 480.
    GuiDrawFillRect(s, UI_RECT{700, 0, 100, 10}, Argb(255, 9, 9, 9));
    GuiDrawFillRect(s, UI_RECT{700, 20, 101, 10}, Argb(255, 9, 9, 9));
    GuiDirectDrawFillRect(s, UI_RECT{0, 470, 10, 11}, Argb(255, 9, 9, 9), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Pixel(s, 799, 9), Argb(255, 9, 9, 9));
    // A refused fill draws nothing, not even the part that would lie inside.
    EXPECT_EQ(Pixel(s, 700, 20), 0u);
    EXPECT_EQ(Pixel(s, 0, 470), 0u);
    // GuiDrawFillRect reports under the name GuiDrawRotateFillRect, so the text looked for differs
    // from the call.
    EXPECT_NE(out.find("[GuiApi] GuiDrawRotateFillRect - Rect error. x:700,y:20,w:101,h:10"), std::string::npos);
    EXPECT_NE(out.find("[GuiApi] GuiDirectDrawFillRect - Rect error. x:0,y:470,w:10,h:11"), std::string::npos);
    SDL_FreeSurface(s);
}

// The bounding box of the pixels that differ from 0.
struct Box {
    // Starts inside out, so the first pixel found sets all four edges. With nothing drawn x1 and
    // y1 stay -1 and x0 is huge, which fails the upper limits in the tests.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// Relies on MakeSurface handing out pixels of 0. A pixel drawn with the value 0 is not seen.
Box Drawn(SDL_Surface* s)
{
    Box b;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            if (Pixel(s, x, y) != 0) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

TEST_F(KdscreenGuiApi, TextIsPlacedByTheAlignmentRules)
{
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(KDSCREEN_RES_ROOT "/mnt/blackbox/res/lumo_kp2210_zr_800x480/font/font.ttf", 20);
    ASSERT_NE(font, nullptr);
    UI_COLOR white = {255, 255, 255, 0};
    int textW = 0, textH = 0;
    // SDL_ttf measures the text, so the expected positions follow the font and are not fixed
    // numbers.
    TTF_SizeText(font, "Lane", &textW, &textH);

    // For h, 0 is left, 1 centre and 2 right. The box runs from 100 to 300, so right-aligned text
    // starts at 300 - textW. In the box 10 wide the centring term would be negative and push the
    // text out to the left, so it starts at 100.
    struct Case {
        const char* name;
        UI_RECT box;
        int v, h;
        int expectX;   // left edge of the rendered text (glyph bearings aside)
    } cases[] = {
        {"left", {100, 100, 200, 60}, 0, 0, 100},
        {"right", {100, 100, 200, 60}, 0, 2, 300 - textW},
        {"centre", {100, 100, 200, 60}, 1, 1, 100 + (200 - textW) / 2},
        {"centre in a narrow box starts at its left edge", {100, 100, 10, 60}, 1, 1, 100},
    };
    for (const Case& c : cases) {
        SDL_Surface* s = MakeSurface(400, 300);
        int width = GuiDrawStringAlign(s, c.box, font, "Lane", white, c.v, c.h);
        // The full text width is returned, even for the box that is only 10 wide.
        EXPECT_EQ(width, textW) << c.name;
        Box b = Drawn(s);
        EXPECT_GE(b.x0, c.expectX) << c.name;
        // A glyph may begin a few pixels after its origin, so up to 4 are allowed.
        EXPECT_LE(b.x0, c.expectX + 4) << c.name;
        SDL_FreeSurface(s);
    }

    // A box reaching below the surface: the text's last row is the surface's last row.
    SDL_Surface* s = MakeSurface(400, 300);
    // The box runs from 290 to 350 on a surface 300 high, so the text has to move up to end at row
    // 299.
    GuiDrawStringAlign(s, UI_RECT{10, 290, 200, 60}, font, "Lane", white, 0, 0);
    Box b = Drawn(s);
    EXPECT_GE(b.y0, 300 - textH);
    EXPECT_LE(b.y1, 299);
    // The edge starts at -1, so this also proves that something was drawn.
    EXPECT_GT(b.y1, 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(GuiDrawStringAlign(s, UI_RECT{0, 0, 100, 40}, font, "", white, 0, 0), 0);
    EXPECT_EQ(GuiDrawStringAlign(s, UI_RECT{0, 0, 100, 40}, nullptr, "x", white, 0, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[GuiApi] GuiDrawStringAlign - Null font\n") << "an empty text logs nothing";
    SDL_FreeSurface(s);
    TTF_CloseFont(font);
}

TEST_F(KdscreenGuiApi, NullSurfacesAndImagesAreRefusedWithTheirLines)
{
    SDL_Surface* s = MakeSurface(10, 10);
    SDL_Surface* image = MakeSurface(2, 2);
    UI_RECT at = {0, 0, 2, 2};
    // The call is a plain function pointer, so the lambdas capture nothing and get the surfaces as
    // arguments. The expected texts, "surfae" included, must match the log letter by letter.
    struct Case {
        const char* expected;
        void (*call)(SDL_Surface*, SDL_Surface*, UI_RECT);
    } cases[] = {
        {"[GuiApi] GuiDirectDrawImage - Null surface", [](SDL_Surface*, SDL_Surface* i, UI_RECT r) {
             GuiDirectDrawImage(nullptr, r, i);
         }},
        {"[GuiApi] GuiDirectDrawImage - Null image surfae", [](SDL_Surface* d, SDL_Surface*, UI_RECT r) {
             GuiDirectDrawImage(d, r, nullptr);
         }},
        {"[GuiApi] GuiIndirectDrawImage - Null image surfae", [](SDL_Surface* d, SDL_Surface*, UI_RECT r) {
             GuiIndirectDrawImage(d, r, nullptr);
         }},
        {"[GuiApi] GuiDirectRotateDrawImage - Null surface", [](SDL_Surface*, SDL_Surface* i, UI_RECT r) {
             GuiDirectRotateDrawImage(nullptr, r, i, 1);
         }},
        {"[GuiApi] GuiFreeSurface - Null surface", [](SDL_Surface*, SDL_Surface*, UI_RECT) { GuiFreeSurface(nullptr); }},
        {"[GuiApi] GuiGetBpp - Null surface", [](SDL_Surface*, SDL_Surface*, UI_RECT) { GuiGetBpp(nullptr); }},
        {"[GuiApi] GuiUpdateRect - Null surface", [](SDL_Surface*, SDL_Surface*, UI_RECT r) { GuiUpdateRect(nullptr, r); }},
        {"[GuiApi] GuiDirectRotateDrawImage - Rect error. x:9,y:0,w:2,h:2", [](SDL_Surface* d, SDL_Surface* i, UI_RECT) {
             // The width comes from the 2 by 2 image: 9 + 2 = 11 passes the surface's 10 columns,
             // and with 0 as the last argument the call is refused.
             GuiDirectRotateDrawImage(d, UI_RECT{9, 0, 0, 0}, i, 0);
         }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        c.call(s, image, at);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.expected << " got: " << out;
    }
    SDL_FreeSurface(image);
    SDL_FreeSurface(s);
}

}  // namespace
