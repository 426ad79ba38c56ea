// The display's push over the board's video plane: where the pushed pixels
// are transparent the video shows, where they are opaque the screen, and in
// between a blend; a blank plane changes nothing and only the pushed
// rectangle is composed.
#include <gtest/gtest.h>

#include <vector>

#include "board_plane.h"
#include "kdscreen_test_util.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::Pixel;

namespace {

const uint8_t kVideo[3] = {30, 200, 10};   // blue, green, red

class KdscreenVideoPlane : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        ASSERT_TRUE(plane.Open());
        s = GuiGetSurface();
        GuiDirectDrawClear(s, UI_RECT{0, 0, 800, 480}, 1);
        GuiDrawFillRect(s, UI_RECT{0, 400, 800, 80}, 0xff0000ffu);   // opaque blue bar
        GuiDrawFillRect(s, UI_RECT{100, 100, 100, 100}, 0x80ff0000u);   // half-transparent red
    }
    void ShowVideo()
    {
        std::vector<uint8_t> picture(plane.Stride() * plane.Height());
        for (size_t i = 0; i < picture.size(); i += 4) {
            picture[i] = kVideo[0];
            picture[i + 1] = kVideo[1];
            picture[i + 2] = kVideo[2];
        }
        plane.Write(picture.data());
    }
    GuiBoard gui;
    BoardVideoPlane plane;
    SDL_Surface* s = nullptr;
};

TEST_F(KdscreenVideoPlane, APushShowsTheVideoUnderTheTransparentPixels)
{
    ShowVideo();
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    SDL_Surface* screen = GuiGetOriginSurface();
    const struct {
        const char* where;
        int x, y;
        uint32_t expected;
    } cases[] = {
        {"transparent: the video", 500, 200, 0xff000000u | kVideo[2] << 16 | kVideo[1] << 8 | kVideo[0]},
        {"opaque: the screen", 400, 440, 0xff0000ffu},
        // Red at alpha 128 over the video: (ui * 128 + video * 127 + 127) / 255 per colour.
        {"half-transparent: a blend", 150, 150,
         0xff000000u | ((255 * 128 + kVideo[2] * 127 + 127) / 255) << 16 | ((kVideo[1] * 127 + 127) / 255) << 8 |
             ((kVideo[0] * 127 + 127) / 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(Pixel(screen, c.x, c.y), c.expected) << c.where;
}

TEST_F(KdscreenVideoPlane, WithoutVideoTheTransparentPixelsStayTransparent)
{
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    SDL_Surface* screen = GuiGetOriginSurface();
    EXPECT_EQ(Pixel(screen, 500, 200) >> 24, 0u);
    plane.Blank();
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    EXPECT_EQ(Pixel(screen, 500, 200) >> 24, 0u) << "a blanked plane shows nothing";
    EXPECT_EQ(Pixel(screen, 150, 150), 0x80ff0000u);
}

TEST_F(KdscreenVideoPlane, OnlyThePushedRectangleIsComposed)
{
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    ShowVideo();
    GuiUpdateRect(s, UI_RECT{600, 0, 200, 100});
    SDL_Surface* screen = GuiGetOriginSurface();
    EXPECT_EQ(Pixel(screen, 700, 50) & 0xffffff, static_cast<uint32_t>(kVideo[2] << 16 | kVideo[1] << 8 | kVideo[0]));
    EXPECT_EQ(Pixel(screen, 500, 200) >> 24, 0u) << "outside the push the screen is as it was";
}

}  // namespace
