// The presenter: a presentation handed in after the one before reached the
// plane is always composed; in a burst those the next one overtook while
// they waited are skipped, and the plane ends with the last one. A play in
// real time composes every picture; one as fast as it goes ends with the
// recording's last pictures on the plane (judged against ffmpeg).
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "board_plane.h"
#include "harness.h"
#include "player.h"
#include "player_test_support.h"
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

// Rows y0..y1 of a picture w pixels wide.
std::vector<uint8_t> Rows(const std::vector<uint8_t>& picture, int w, int y0, int y1)
{
    return std::vector<uint8_t>(picture.begin() + static_cast<size_t>(y0) * w * 4,
                                picture.begin() + static_cast<size_t>(y1) * w * 4);
}

TEST(Presenter, APlayInRealTimeComposesEveryPictureAndOneAsFastAsItGoesEndsOnTheLastPictures)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    std::string why;
    std::string file = playertest::FixtureRecording(playertest::TwoStreamRecipe(), &why);
    if (file.empty()) GTEST_SKIP() << "SKIPPED LOUDLY: no test recording: " << why;
    if (!playertest::HaveFfmpeg()) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    // The last frame of both streams of the 11 s recording at 15 fps, as the
    // display scales them: stream 0 full screen, stream 1 the inset over it.
    const int last = 164;
    std::vector<uint8_t> front = playertest::FfmpegFrame(file, 0, last, playertest::DisplayScale(800, 480), 800, 480);
    std::vector<uint8_t> rear = playertest::FfmpegFrame(file, 1, last, playertest::DisplayScale(400, 240), 400, 240);
    ASSERT_FALSE(front.empty());
    ASSERT_FALSE(rear.empty());

    // The player's events come on its own thread: a callback that takes its
    // time makes a play in real time late, as a loaded machine does.
    struct Hold {
        int ms;
        static int OnEvent(void* user, void*, int, int event)
        {
            const Hold* hold = static_cast<const Hold*>(user);
            if (event == QMR_EVT_START && hold->ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(hold->ms));
            return 0;
        }
    };
    const struct {
        const char* name;
        bool paced;
        int64_t from;         // ms seeked to once the play runs
        uint64_t pictures;    // at least this many presented
        Hold hold;            // of the first picture's event
    } cases[] = {
        {"in real time, the last two seconds", true, 9000, 30, {0}},
        {"in real time, late by its first picture's event", true, 9000, 30, {500}},
        {"as fast as it goes, the whole recording", false, 0, last + 1, {0}},
    };
    for (const auto& c : cases) {
        qmrplayer::Player p(1, &Hold::OnEvent, const_cast<Hold*>(&c.hold));
        p.SetPaced(c.paced);
        size_t failed = 0;
        ASSERT_EQ(p.SetMedia({file}, false, &failed), "") << c.name;
        QMRPLAYER_DISPLAY full{}, inset{};
        full.width = 800, full.height = 480, full.layer = 1, full.shown = 1;
        inset.x = 400, inset.width = 400, inset.height = 240, inset.layer = 2, inset.shown = 1, inset.index = 1;
        ASSERT_EQ(p.SetDisplay(1, inset, 1), 0) << c.name;
        ASSERT_EQ(p.SetDisplay(0, full, 0), 0) << c.name;
        ASSERT_EQ(p.Play(), 0) << c.name;
        if (c.from > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ASSERT_EQ(p.Seek(c.from), 0) << c.name;
        }
        ASSERT_TRUE(p.WaitForEnd(20000)) << c.name;
        EXPECT_GE(p.Presented(), c.pictures) << c.name;
        if (c.paced) {
            EXPECT_EQ(p.Composed(), p.Presented()) << c.name << ": a picture was skipped";
        } else {
            EXPECT_GE(p.Composed(), 1u) << c.name;
            EXPECT_LE(p.Composed(), p.Presented()) << c.name;
        }
        std::vector<uint8_t> shown, shownInset;
        ASSERT_TRUE(plane.Read(0, 0, 800, 480, &shown)) << c.name;
        ASSERT_TRUE(plane.Read(400, 0, 400, 240, &shownInset)) << c.name;
        // Stream 0 where the inset does not cover it: the lower half.
        EXPECT_LT(playertest::MeanDifference(Rows(shown, 800, 240, 480).data(), 3200, Rows(front, 800, 240, 480).data(),
                                             3200, 800, 240),
                  3.0)
            << c.name << ": stream 0";
        EXPECT_LT(playertest::MeanDifference(shownInset.data(), 1600, rear.data(), 1600, 400, 240), 3.0)
            << c.name << ": stream 1";
    }
}

}  // namespace
