// The live view: while recording, the display windows of the channels show
// the camera pictures in the board's video plane (the very pictures that are
// recorded, as ffmpeg decodes them), and a stop leaves the plane blank.
#include "media_test_support.h"

#include <algorithm>
#include <string>
#include <vector>

#include "board_plane.h"
#include "player_test_support.h"

namespace mediatest {
namespace {

QMRBB_DISPLAY Window(int channel, int x, int y, int w, int h, int top, int enable)
{
    QMRBB_DISPLAY d{};
    d.startx = x;
    d.starty = y;
    d.width = w;
    d.height = h;
    d.toporder = top;
    d.enable = enable;
    d.rotate = 270;
    d.channel = channel;
    return d;
}

// Two 320x240 cameras recording, the front one full screen under the rear
// one's inset, each window on or off.
class LiveTest : public BoardTest {
protected:
    void Record(int bitrate, int front, int rear)
    {
        ClientOptions options;
        options.cameras = {{320, 240, 15, bitrate}, {320, 240, 15, bitrate}};
        options.infdur = 60;
        options.fileManager = false;
        StartClient(options, false);
        windows[0] = Window(0, 0, 0, 800, 480, 1, front);
        windows[1] = Window(1, 400, 0, 400, 240, 2, rear);
        ASSERT_EQ(QMRBB_SetDisplay(client_->Handle(), windows, 2), 0);
        ASSERT_TRUE(plane.Open());
        ASSERT_EQ(client_->Start(), 0);
    }
    QMRBB_DISPLAY windows[2];
    BoardVideoPlane plane;
};

// The least difference between a plane region and the last frames of a stream.
double BestMatch(const std::string& file, int stream, int frames, const std::vector<uint8_t>& region, int w, int h)
{
    double best = 1e9;
    for (int n = std::max(0, frames - 12); n < frames; n++) {
        std::vector<uint8_t> f = playertest::FfmpegFrame(file, stream, n, playertest::DisplayScale(w, h), w, h);
        if (!f.empty()) best = std::min(best, playertest::MeanDifference(region.data(), w * 4, f.data(), w * 4, w, h));
    }
    return best;
}

TEST_F(LiveTest, TheDisplayWindowsShowTheCamerasWhileRecording)
{
    REQUIRE_TOOLS();
    Record(3000000, 1, 1);
    ASSERT_TRUE(kdtest::WaitUntil([&] { return plane.Shown(); }));
    uint32_t frames = plane.Frames();
    EXPECT_TRUE(kdtest::WaitUntil([&] { return plane.Frames() - frames >= 20; })) << "both cameras draw, on and on";

    std::vector<uint8_t> front, rear;
    ASSERT_TRUE(plane.Read(0, 240, 800, 240, &front));   // below the inset
    ASSERT_TRUE(plane.Read(400, 0, 400, 240, &rear));
    ASSERT_EQ(client_->Stop(), 0);
    EXPECT_FALSE(plane.Shown()) << "a stopped recorder leaves the plane blank";

    ASSERT_TRUE(client_->WaitForReports(QMRBB_TYPE_INF, 1));
    std::string file = Host(client_->Reports().front().final);
    std::vector<ProbeStream> streams = Probe(file);
    ASSERT_GE(streams.size(), 2u);
    std::vector<uint8_t> frontRows;
    double onFront = 1e9, onRear = 1e9, crossed = 1e9;
    for (int n = std::max(0, streams[0].frames - 12); n < streams[0].frames; n++) {
        std::vector<uint8_t> f = playertest::FfmpegFrame(file, 0, n, playertest::DisplayScale(800, 480), 800, 480);
        if (f.empty()) continue;
        onFront = std::min(onFront, playertest::MeanDifference(front.data(), 3200, f.data() + 240 * 3200, 3200, 800, 240));
    }
    onRear = BestMatch(file, 1, streams[1].frames, rear, 400, 240);
    crossed = BestMatch(file, 0, streams[0].frames, rear, 400, 240);
    EXPECT_LT(onFront, 4.0) << "the front window shows the front camera";
    EXPECT_LT(onRear, 4.0) << "the inset shows the rear camera";
    EXPECT_GT(crossed, onRear + 4.0) << "and not the front one";
}

TEST_F(LiveTest, AWindowSwitchedOffShowsNothingAndTheOthersStay)
{
    Record(600000, 0, 1);
    auto dark = [](const std::vector<uint8_t>& pixels) {
        return std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; });
    };
    std::vector<uint8_t> below, inset;
    EXPECT_TRUE(kdtest::WaitUntil([&] { return plane.Read(400, 0, 400, 240, &inset) && !dark(inset); }));
    ASSERT_TRUE(plane.Read(0, 240, 800, 240, &below));
    EXPECT_TRUE(dark(below)) << "front switched off";

    // Switched off while recording (the live display stop), all goes dark.
    windows[1].enable = 0;
    ASSERT_EQ(QMRBB_SetDisplay(client_->Handle(), windows, 2), 0);
    EXPECT_FALSE(plane.Shown());
    uint32_t frames = plane.Frames();
    Sleep(300);
    EXPECT_EQ(plane.Frames(), frames) << "no window shown, nothing drawn";
    windows[0].enable = 1;
    ASSERT_EQ(QMRBB_SetDisplay(client_->Handle(), windows, 2), 0);
    EXPECT_TRUE(kdtest::WaitUntil([&] { return plane.Shown(); })) << "and back on";
    ASSERT_EQ(client_->Stop(), 0);
}

}  // namespace
}  // namespace mediatest
