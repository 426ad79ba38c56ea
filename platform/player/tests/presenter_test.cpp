// The presenter: a presentation handed in after the one before reached the
// plane is always composed; in a burst those the next one overtook while
// they waited are skipped, and the plane ends with the last one.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

#include "board_plane.h"
#include "harness.h"
#include "presenter.h"

namespace {

using qmrplayer::FramePtr;
using qmrplayer::Presenter;

// A flat camera-sized frame of one colour.
FramePtr Flat(uint8_t y, uint8_t u, uint8_t v)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 1920;
    frame->height = 1080;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int row = 0; row < frame->height; row++) memset(frame->data[0] + row * frame->linesize[0], y, frame->width);
    for (int row = 0; row < frame->height / 2; row++) {
        memset(frame->data[1] + row * frame->linesize[1], u, frame->width / 2);
        memset(frame->data[2] + row * frame->linesize[2], v, frame->width / 2);
    }
    return frame;
}

std::vector<FramePtr> One(FramePtr frame)
{
    std::vector<FramePtr> frames;
    frames.push_back(std::move(frame));
    return frames;
}

// The blue, green and red bytes at the middle of the plane.
std::vector<uint8_t> Middle(BoardVideoPlane& plane)
{
    std::vector<uint8_t> pixel;
    EXPECT_TRUE(plane.Read(400, 240, 1, 1, &pixel));
    pixel.resize(3);
    return pixel;
}

TEST(Presenter, EveryPresentationIsComposedUnlessTheNextOvertakesItWhileItWaits)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    Presenter presenter(1);
    kddisplay::Window full;
    full.rect = kddisplay::Rect{0, 0, 800, 480};
    full.layer = 1;
    full.shown = true;
    presenter.SetWindows({full});

    // One at a time, as a play in real time hands them in: all of them.
    for (int k = 0; k < 4; k++) {
        uint8_t level = static_cast<uint8_t>(40 + 50 * k);
        presenter.Submit(One(Flat(level, 128, 128)), -1, kddisplay::Rect());
        presenter.Drain();
        EXPECT_EQ(presenter.Shown(), static_cast<uint64_t>(k + 1));
        std::vector<uint8_t> grey = Middle(plane);
        EXPECT_NEAR(grey[0], (level - 16) * 255 / 219, 2) << "presentation " << k;
        EXPECT_EQ(grey[0], grey[2]);
    }

    // A burst, handed in far faster than pictures of this size are scaled,
    // that ends with a blue one.
    const int burst = 100;
    uint64_t before = presenter.Shown();
    for (int k = 0; k < burst - 1; k++)
        presenter.Submit(One(Flat(static_cast<uint8_t>(20 + k), 128, 128)), -1, kddisplay::Rect());
    presenter.Submit(One(Flat(41, 240, 110)), -1, kddisplay::Rect());
    presenter.Drain();
    uint64_t composed = presenter.Shown() - before;
    EXPECT_GE(composed, 1u);
    EXPECT_LT(composed, static_cast<uint64_t>(burst)) << "the overtaken ones were composed too";
    std::vector<uint8_t> blue = Middle(plane);
    EXPECT_GT(blue[0], 200) << "the plane ends with the last presentation";
    EXPECT_LT(blue[2], 60);
}

}  // namespace
