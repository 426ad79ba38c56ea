// The screenshots tool on a fresh board: every step of the popup walk and
// every notice is either written as a picture that shows something or named
// in a line as a plain screen, never written as one colour; a picture of the
// screens that does not load fails the run with a line naming it.
#include <gtest/gtest.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui_dev.h"
#include "gui_resource.h"
#include "harness.h"

namespace {

class KdscreenShots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        std::string tool = std::string(KD_BIN_DIR) + "/kdscreen_shots";
        if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen_shots is not built";
        ASSERT_TRUE(board.InstallProgram(tool));
        out = board.Parent() + "/shots";
    }
    int Run()
    {
        shots = std::make_unique<kdtest::Program>(board, "kdscreen_shots", std::vector<std::string>{out},
                                                  std::vector<std::string>{"SDL_VIDEODRIVER=dummy"});
        if (!shots->Start() || !shots->Wait(120000)) return -1;
        return shots->ExitStatus();
    }
    // The pixels of a written picture are all one colour.
    static bool OneColour(const std::string& png)
    {
        SDL_Surface* image = IMG_Load(png.c_str());
        if (image == nullptr) return false;
        SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, image->w, image->h, 32, 0xff0000, 0xff00, 0xff, 0);
        SDL_BlitSurface(image, nullptr, rgb, nullptr);
        SDL_FreeSurface(image);
        const uint32_t* p = static_cast<const uint32_t*>(rgb->pixels);
        bool one = true;
        for (int i = 1; i < rgb->w * rgb->h && one; i++) one = (p[i] & 0xffffff) == (p[0] & 0xffffff);
        SDL_FreeSurface(rgb);
        return one;
    }

    kdtest::BoardFolder board;
    std::string out;
    std::unique_ptr<kdtest::Program> shots;
};

TEST_F(KdscreenShots, EveryStepAndNoticeIsAPictureThatShowsSomethingOrIsNamedAsPlain)
{
    ASSERT_EQ(Run(), 0) << shots->Log();
    std::string log = shots->Log();
    std::vector<std::string> names;
    for (int i = 1; i <= GuiPopupStepCount(); i++) names.push_back((i < 10 ? "popup-0" : "popup-") + std::to_string(i));
    for (int i = 1; i <= 58; i++) names.push_back((i < 10 ? "notice-0" : "notice-") + std::to_string(i));
    int written = 0, named = 0;
    for (const std::string& name : names) {
        std::string png = out + "/" + name + ".png";
        bool isNamed = log.find(" " + name + " ") != std::string::npos || log.find(" " + name + "\n") != std::string::npos ||
                       log.find(" " + name + "(#") != std::string::npos;
        if (std::filesystem::exists(png)) {
            written++;
            EXPECT_FALSE(OneColour(png)) << name << " is one plain colour";
            EXPECT_FALSE(isNamed) << name << " is written and named as skipped";
        } else {
            named++;
            EXPECT_TRUE(isNamed) << name << " is neither written nor named\n" << log;
        }
    }
    EXPECT_GT(written, named) << "most screens draw something";
    EXPECT_NE(log.find("kdscreen_shots: " + std::to_string(written) + " screenshots in"), std::string::npos) << log;
}

TEST_F(KdscreenShots, APictureOfTheScreensThatDoesNotLoadFailsTheRun)
{
    std::string lost = guiImgTable[0];
    ASSERT_EQ(unlink(board.Path(lost).c_str()), 0) << lost;
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(shots->Log().find("do not load (the first: " + lost + ")"), std::string::npos) << shots->Log();
    EXPECT_FALSE(std::filesystem::exists(out + "/popup-01.png")) << "no pictures from broken ones";
}

}  // namespace
