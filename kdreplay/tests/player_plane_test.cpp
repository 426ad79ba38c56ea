// The video plane under the screen: once a play starts the plane holds the
// decoded picture of each stream in its layout window (judged against
// ffmpeg's decode of the same frame), and a screenshot of the screen drawn
// over it shows the video where the screen is transparent.
#include <sys/stat.h>

#include "board_plane.h"
#include "gui.h"
#include "gui_dev.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "replay_scenario.h"

namespace replaytest {
namespace {

std::vector<uint8_t> PlaneRect(BoardVideoPlane& plane, int x, int y, int w, int h)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(plane.Read(x, y, w, h, &out)) << "the plane shows nothing";
    return out;
}

// Rows y0..y1 of a picture w pixels wide.
std::vector<uint8_t> Rows(const std::vector<uint8_t>& picture, int w, int y0, int y1)
{
    return std::vector<uint8_t>(picture.begin() + static_cast<size_t>(y0) * w * 4,
                                picture.begin() + static_cast<size_t>(y1) * w * 4);
}

TEST_F(ReplayOnBoard, ThePlaneHoldsEachStreamInItsLayoutWindow)
{
    if (!playertest::HaveFfmpeg()) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    Start();
    Playing(0);   // stream 0 full screen, stream 1 the inset at the top right
    Sleep(1300);
    std::vector<uint8_t> full, inset;
    int time = WhilePaused([&] {
        full = PlaneRect(plane, 0, 0, 800, 480);
        inset = PlaneRect(plane, 400, 0, 400, 240);
    });
    ASSERT_FALSE(full.empty());
    int frame = (time * 15 + 500) / 1000;
    std::string host = board->Path(kRecording);
    for (int offset : {0, 3}) {
        std::vector<uint8_t> front =
            playertest::FfmpegFrame(host, 0, frame + offset, playertest::DisplayScale(800, 480), 800, 480);
        std::vector<uint8_t> rear =
            playertest::FfmpegFrame(host, 1, frame + offset, playertest::DisplayScale(400, 240), 400, 240);
        ASSERT_FALSE(front.empty());
        ASSERT_FALSE(rear.empty());
        // Stream 0 where the inset does not cover it: the lower half.
        double d0 = playertest::MeanDifference(Rows(full, 800, 240, 480).data(), 3200, Rows(front, 800, 240, 480).data(),
                                               3200, 800, 240);
        double d1 = playertest::MeanDifference(inset.data(), 1600, rear.data(), 1600, 400, 240);
        if (offset == 0) {
            EXPECT_LT(d0, 3.0) << "stream 0, frame " << frame;
            EXPECT_LT(d1, 3.0) << "stream 1, frame " << frame;
        } else {
            EXPECT_GT(d0, 6.0) << "stream 0 against a later frame";
            EXPECT_GT(d1, 6.0) << "stream 1 against a later frame";
        }
    }
    ASSERT_TRUE(Send(IPC_MSG_ID_KDREPLAY_STOP));
    ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP));
    EXPECT_TRUE(kdtest::WaitUntil([&] { return !plane.Shown(); })) << "a stop leaves the plane blank";
}

TEST_F(ReplayOnBoard, AScreenshotShowsTheVideoWhereTheScreenIsTransparent)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    GuiDebugInit();
    ASSERT_EQ(SDLInit(), 1);
    SDL_Surface* s = GuiGetSurface();
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    Start();
    Playing(2);
    Sleep(800);
    std::vector<uint8_t> video;
    WhilePaused([&] {
        // A screen with a bar at the bottom, a half-transparent box and nothing else drawn.
        GuiDirectDrawClear(s, UI_RECT{0, 0, 800, 480}, 1);
        GuiDrawFillRect(s, UI_RECT{0, 400, 800, 80}, GetGuiColorByIndex(s, 33));
        GuiDrawFillRect(s, UI_RECT{100, 100, 100, 100}, 0x80000000u);
        GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
        video = PlaneRect(plane, 0, 0, 800, 480);
        ASSERT_EQ(mkdir(board->Path("/mnt/mmc/SCREENSHOT").c_str(), 0755), 0);
        SaveSreenToBMPFile();
    });
    std::vector<std::string> shots;
    for (const auto& e : std::filesystem::directory_iterator(board->Path("/mnt/mmc/SCREENSHOT")))
        shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    std::vector<uint8_t> bmp = playertest::LoadFile(shots[0]);
    ASSERT_EQ(bmp.size(), 54u + 800 * 480 * 3);
    auto shot = [&](int x, int y) { return &bmp[54 + (479 - y) * 2400 + x * 3]; };
    auto under = [&](int x, int y) { return &video[(y * 800 + x) * 4]; };
    int wrong = 0, magenta = 0;
    for (int y = 0; y < 400; y += 3)
        for (int x = 0; x < 800; x += 3) {
            if (x >= 100 && x < 200 && y >= 100 && y < 200) continue;
            const uint8_t* p = shot(x, y);
            magenta += p[0] == 0xff && p[1] == 0 && p[2] == 0xff;
            wrong += memcmp(p, under(x, y), 3) != 0;
        }
    EXPECT_EQ(wrong, 0) << "where nothing is drawn the screenshot is the video";
    EXPECT_EQ(magenta, 0) << "no transparent pixel is left";
    // The bar covers the video.
    const uint8_t* bar = shot(400, 440);
    EXPECT_EQ(bar[2], 0xff);
    EXPECT_EQ(bar[1], 0x76);
    EXPECT_EQ(bar[0], 0x00);
    // Half-transparent black over the video: half the video's brightness.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(shot(150, 150)[c], under(150, 150)[c] * 127 / 255, 2) << c;
    SDLDestroy();
}

}  // namespace
}  // namespace replaytest
