// The screenshot writer: a 24-bit BMP of the screen surface in the card's
// screenshot folder, transparent pixels in magenta, and no folder made.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gui_dev.h"
#include "gui_resource.h"
#include "kdscreen_test_util.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::Pixel;

namespace {

// Returns the entry names in the order readdir gives them. Names that begin with a dot are left
// out, so "." and ".." do not add to the count. A folder that cannot be opened gives an empty
// list, which the size check in the test then reports.
std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    return names;
}

// The bytes are joined lowest first, as a BMP header stores them. Each goes through uint8_t
// because a plain char may be signed and would spread its sign bits over the higher bytes; the top
// byte is widened to unsigned before its shift by 24. Nothing checks the range, so the caller has
// to know that at + 3 lies inside the string.
uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t Le16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

class KdscreenScreenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        SDL_Surface* s = GuiGetSurface();
        GuiDirectDrawClear(s, UI_RECT{0, 0, 800, 480}, 1);
        GuiDrawFillRect(s, UI_RECT{0, 0, 400, 480}, GetGuiColorByIndex(s, 33));
        SDL_Surface* image = nullptr;
        GuiLoadImage(&image, GetGuiImgPathByIndex(4));
        GuiDrawImage(s, UI_RECT{500, 100, 0, 0}, image);
        GuiFreeSurface(image);
        // The update comes after all the drawing, as the tests compare the file with the origin
        // surface and not with the one drawn on here.
        GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
        folder = gui.board.Path("/mnt/mmc/SCREENSHOT");
    }
    GuiBoard gui;
    std::string folder;
};

TEST_F(KdscreenScreenshot, WithoutTheFolderNothingIsWrittenAndNoFolderMade)
{
    // Only the one call is captured, and the message is searched for rather than compared whole,
    // so other output does not fail the test.
    testing::internal::CaptureStdout();
    SaveSreenToBMPFile();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ScreenShot] /mnt/mmc/SCREENSHOT folder is not found.\n"), std::string::npos);
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0);
}

TEST_F(KdscreenScreenshot, WritesThe24BitPictureOfTheScreenSurface)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    SaveSreenToBMPFile();
    std::vector<std::string> files = Files(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{8}-\d{6}-\d{3}\.bmp)"))) << files[0];
    std::ifstream in(folder + "/" + files[0], std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    std::string bmp = data.str();
    // A row is 800 x 3 = 2400 bytes, already a multiple of four, so BMP adds no padding. 480 rows
    // give 1,152,000 bytes, and with the 54 header bytes the file has 1,152,054.
    const uint32_t image = 480u * 2400u;
    // This has to stop the test when it fails: the header reads and the pixel loop below index the
    // data without a range check.
    ASSERT_EQ(bmp.size(), 54u + image);
    EXPECT_EQ(Le16(bmp, 0), 0x4d42);
    EXPECT_EQ(Le32(bmp, 2), 54u + image);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 800u);
    EXPECT_EQ(Le32(bmp, 22), 480u);
    EXPECT_EQ(Le16(bmp, 26), 1);
    EXPECT_EQ(Le16(bmp, 28), 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), image);

    SDL_Surface* screen = GuiGetOriginSurface();
    int mismatches = 0, magenta = 0, transparent = 0;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 800; x++) {
            uint32_t p = Pixel(screen, x, y);
            // BMP stores the bottom row first, so screen row y is file row 479 - y: row 0 begins
            // at 54 + 479 * 2400 = 1,149,654. The three bytes of a pixel are blue, green, red.
            const uint8_t* q = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + (479 - y) * 2400 + x * 3;
            bool clear = (p >> 24) == 0;
            transparent += clear;
            uint8_t b = clear ? 0xff : p & 0xff, g = clear ? 0x00 : (p >> 8) & 0xff, r = clear ? 0xff : (p >> 16) & 0xff;
            mismatches += q[0] != b || q[1] != g || q[2] != r;
            magenta += q[0] == 0xff && q[1] == 0x00 && q[2] == 0xff;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Half the screen is 400 x 480 = 192,000 pixels, less what the picture covers. The bound shows
    // that the magenta rule was really exercised.
    EXPECT_GT(transparent, 100000) << "the cleared half is transparent";
    EXPECT_EQ(magenta, transparent) << "magenta only where the surface is transparent";
    // The drawn parts: the fill at the left, the picture's mark where it was drawn.
    const uint8_t* left = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + (479 - 10) * 2400 + 10 * 3;
    EXPECT_EQ(left[2], 0xff);
    EXPECT_EQ(left[1], 0x76);
    EXPECT_EQ(left[0], 0x00);
    EXPECT_EQ(kdscreen_test::MarkAt(screen, 500, 100), 4);
}

}  // namespace
