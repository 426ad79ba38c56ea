// The overlay font draws lit glyph pixels in the layout's colour, a shadow
// beside them, and never outside the frame.
#include "app_font.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Draws short strings into a small NV21 frame and checks the outcome by counting luma bytes,
// reading single pixels and comparing return values. Each test makes its own frames, filled with
// 0x55, and passes them to the drawing functions with a layout of position, colour and frame size.
// The fill serves both as the mark of an untouched pixel and as the guard pattern on either side.
const int kWidth = 64;
const int kHeight = 32;

struct Frame {
    // Guard bytes around the NV21 frame catch any write outside it.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kWidth * kHeight * 3 / 2 + 2 * 64, 0x55);
    unsigned char* data() { return bytes.data() + 64; }
    unsigned char Y(int x, int y) { return data()[y * kWidth + x]; }
    bool GuardsIntact()
    {
        // Walks inwards from both ends of the 3200 bytes: i = 63 compares bytes 63 and 3136, the
        // last ones beside the 3072-byte frame.
        for (int i = 0; i < 64; ++i)
            if (bytes[i] != 0x55 || bytes[bytes.size() - 1 - i] != 0x55) return false;
        return true;
    }
};

int LitPixels(Frame& f, unsigned char y)
{
    int n = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) n += f.data()[i] == y;
    return n;
}

TEST(AppFont, WhiteGlyphLightsItsPixelsWithNeutralColour)
{
    Frame f;
    APP_FONT_LAYOUT layout{4, 4, 0xFFFF, 0, kWidth, kHeight};
    EXPECT_EQ(AppFontDraw_YUV(f.data(), "I", &layout), 1);
    // 'I' of the 5x7 font: 3 + 1 x 5 + 3 lit pixels.
    EXPECT_EQ(LitPixels(f, 235), 11);
    EXPECT_EQ(f.Y(5, 4), 235);
    EXPECT_EQ(f.Y(4, 4), 0x55);
    // The VU plane follows the 2048 luma bytes and has one row per two pixel rows, so y = 4 is its
    // row 2; byte 6 starts the pair shared by x = 6 and 7, under the middle of the glyph.
    unsigned char* vu = f.data() + kWidth * kHeight + (4 / 2) * kWidth + 6;
    EXPECT_EQ(vu[0], 128);
    EXPECT_EQ(vu[1], 128);
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(AppFont, DoubleScaleIsFourTimesTheArea)
{
    Frame single, twice;
    APP_FONT_LAYOUT layout{0, 0, 0xFFFF, 0, kWidth, kHeight};
    AppFontDraw_YUV(single.data(), "8", &layout);
    AppFontDraw_YUV_Double(twice.data(), "8", &layout);
    EXPECT_EQ(LitPixels(twice, 235), 4 * LitPixels(single, 235));
}

TEST(AppFont, TextIsClippedToTheFrame)
{
    struct Case {
        int x, y;
        const char* text;
        int drawn;
    };
    // At double scale a 7-row glyph is 14 rows high, so "W" at y = -20 ends above the frame and
    // counts as not drawn.
    const Case cases[] = {{-3, 0, "AB", 2},     {-100, 0, "AB", 0},   {60, 0, "ABC", 1},        {0, 28, "W", 1},
                          {0, -20, "W", 0},     {0, 40, "W", 0},      {-7, -4, "Lumora", 6},  {10, 10, "", 0}};
    for (const Case& c : cases) {
        Frame f;
        APP_FONT_LAYOUT layout{c.x, c.y, 0xFFFF, 0, kWidth, kHeight};
        EXPECT_EQ(AppFontDraw_YUV_Double(f.data(), c.text, &layout), c.drawn)
            << c.text << " at " << c.x << "," << c.y;
        EXPECT_TRUE(f.GuardsIntact()) << c.text << " at " << c.x << "," << c.y;
    }
}

TEST(AppFont, BadArgumentsDrawNothing)
{
    Frame f;
    APP_FONT_LAYOUT layout{0, 0, 0xFFFF, 0, kWidth, kHeight};
    APP_FONT_LAYOUT empty{0, 0, 0xFFFF, 0, 0, kHeight};
    EXPECT_EQ(AppFontDraw_YUV(nullptr, "A", &layout), -1);
    EXPECT_EQ(AppFontDraw_YUV(f.data(), nullptr, &layout), -1);
    EXPECT_EQ(AppFontDraw_YUV(f.data(), "A", nullptr), -1);
    EXPECT_EQ(AppFontDraw_YUV(f.data(), "A", &empty), -1);
    EXPECT_EQ(AppFontDraw_YUV_Scaled(f.data(), "A", &layout, 9), -1);
    EXPECT_TRUE(f.GuardsIntact());
}

}  // namespace
