// The video plane under the screen as the user sees it, without the screen
// pushing anything more: a camera writes pictures into the plane, and the
// window (on a virtual X server) or the composed frame (on the dummy driver)
// shows each new one where the screen is see-through, with the screen's
// pixels as they stand elsewhere: in the live view with its bar, and in a
// play under its controls from the play's first picture on. A window that
// another one covered shows the composed frame again once uncovered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "live_fixture.h"
#include "plane_feed.h"
#include "play_fixture.h"
#include "play_video.h"
#include "x11_display.h"

// Last: the X headers' macros (None, Bool, ...) would clash with the others.
#include <X11/Xlib.h>

namespace {

using kdscreen_test::PlaneFeed;

struct Dummy {
    static constexpr bool kX11 = false;
};
struct X11 {
    static constexpr bool kX11 = true;
};
struct DriverNames {
    template <typename T>
    static std::string GetName(int)
    {
        return T::kX11 ? "x11" : "dummy";
    }
};
using Drivers = ::testing::Types<Dummy, X11>;

// The camera's part of the screen: 700 x 300 pixels in the middle.
const int kLeft = 50, kTop = 90, kRight = 750, kBottom = 390;

// What the user sees and the screen's pixels as last pushed, taken at one
// moment, with the number of pictures the camera had written by then.
struct Shot {
    std::vector<uint32_t> shown;      // 0xRRGGBB
    std::vector<uint32_t> ui;         // alpha included
    std::vector<uint32_t> composed;   // the screen surface, alpha included
    int written = 0;
    uint32_t Shown(int x, int y) const { return shown[y * 800 + x]; }
    uint32_t Ui(int x, int y) const { return ui[y * 800 + x]; }
    uint32_t Composed(int x, int y) const { return composed[y * 800 + x]; }
    // The picture whose corner mark is at (x, y) in what is shown.
    int Mark(int x, int y) const { return kdscreen_test::ScreenMark(shown, 800, x, y); }
};

// Where the screen is see-through the shot shows one recent picture of the
// camera, where it is opaque the screen's pixel, and in between a mix of
// the two; the picture's number in *number.
::testing::AssertionResult ShowsAPicture(const Shot& s, int* number)
{
    int seeThrough = 0, n = -1;
    for (int y = kTop; y < kBottom && n < 0; y++)
        for (int x = kLeft; x < kRight && n < 0; x++)
            if (s.Ui(x, y) >> 24 == 0) n = PlaneFeed::Number(s.Shown(x, y), s.written - 1);
    std::ostringstream wrong;
    int wrongCount = 0;
    for (int y = kTop; y < kBottom; y++)
        for (int x = kLeft; x < kRight; x++) {
            uint32_t ui = s.Ui(x, y), shown = s.Shown(x, y);
            uint32_t alpha = ui >> 24;
            bool ok;
            if (alpha == 0) {
                seeThrough++;
                ok = PlaneFeed::Is(shown, n, x, y);
            } else if (alpha == 255) {
                ok = shown == (ui & 0xffffff);
            } else {
                ok = true;
                uint32_t video = PlaneFeed::At(n, x, y);
                for (int c = 0; c < 24; c += 8) {
                    uint32_t a = (ui >> c) & 0xff, b = (video >> c) & 0xff, v = (shown >> c) & 0xff;
                    ok = ok && v >= std::min(a, b) && v <= std::max(a, b);
                }
            }
            if (!ok && wrongCount++ < 3)
                wrong << " (" << x << ", " << y << "): shown " << std::hex << shown << ", screen " << ui << std::dec
                      << ";";
        }
    *number = n;
    int area = (kRight - kLeft) * (kBottom - kTop);
    if (seeThrough < area / 2)
        return ::testing::AssertionFailure() << "only " << seeThrough << " of " << area << " pixels are see-through";
    if (wrongCount > 0)
        return ::testing::AssertionFailure() << wrongCount << " pixels are not picture " << n << " under the screen:"
                                             << wrong.str() << " (" << s.written << " pictures written)";
    // A loaded machine may keep the window a few pictures behind, never a second.
    if (n < s.written - 30)
        return ::testing::AssertionFailure() << "picture " << n << " is shown, " << s.written << " are written";
    return ::testing::AssertionSuccess();
}

int Differing(const Shot& a, const Shot& b)
{
    int count = 0;
    for (int y = kTop; y < kBottom; y++)
        for (int x = kLeft; x < kRight; x++) count += a.Shown(x, y) != b.Shown(x, y);
    return count;
}

// A screen fixture with the camera and the means to see what is shown.
template <typename Driver, typename Screens>
class VideoUnder : public Screens {
protected:
    static void SetUpTestSuite()
    {
        if (!Driver::kX11) return;
        server = new kdscreen_test::VirtualDisplay();
        kdscreen_test::GuiBoardDisplay() = server->Name();
    }
    static void TearDownTestSuite()
    {
        kdscreen_test::GuiBoardDisplay().clear();
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (Driver::kX11 && !kdscreen_test::VirtualDisplay::Available())
            GTEST_SKIP() << "SKIPPED LOUDLY: " << kdscreen_test::kXvfb << " is missing (scripts/install-deps.sh)";
        if (Driver::kX11) {
            ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start";
            ASSERT_TRUE(kdscreen_test::ScreenReader(server->Name()).Ok()) << "no connection to " << server->Name();
        }
        Screens::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped()) return;
        ASSERT_TRUE(feed.Open());
        if (Driver::kX11) {
            reader = std::make_unique<kdscreen_test::ScreenReader>(server->Name());
            ASSERT_TRUE(reader->Ok());
        }
    }
    void TearDown() override
    {
        feed.Stop();
        Screens::TearDown();
    }
    Shot Take()
    {
        Shot s;
        GuiScreenLock(1);
        SDL_Surface* layer = GuiGetLayerSurface();
        SDL_Surface* screen = GuiGetOriginSurface();
        s.ui.resize(800 * 480);
        s.composed.resize(800 * 480);
        s.shown.resize(800 * 480);
        for (int y = 0; y < 480; y++) {
            memcpy(&s.ui[y * 800], static_cast<uint8_t*>(layer->pixels) + y * layer->pitch, 800 * 4);
            memcpy(&s.composed[y * 800], static_cast<uint8_t*>(screen->pixels) + y * screen->pitch, 800 * 4);
            if (!Driver::kX11)
                for (int x = 0; x < 800; x++) s.shown[y * 800 + x] = s.composed[y * 800 + x] & 0xffffff;
        }
        if (Driver::kX11) {
            EXPECT_TRUE(reader->Read(0, 0, 800, 480, &s.shown));
        }
        s.written = feed.Written();
        GuiScreenLock(0);
        return s;
    }
    // Shots until one shows a picture (at least picture `least`).
    ::testing::AssertionResult WaitForAPicture(Shot* s, int* n, int least = 0)
    {
        ::testing::AssertionResult last = ::testing::AssertionFailure() << "no shot";
        kdtest::WaitUntil([&] {
            *s = Take();
            last = ShowsAPicture(*s, n);
            return last && *n >= least;
        });
        return last;
    }

    static inline kdscreen_test::VirtualDisplay* server = nullptr;
    PlaneFeed feed;
    std::unique_ptr<kdscreen_test::ScreenReader> reader;
};

template <typename Driver>
class LiveViewVideo : public VideoUnder<Driver, live_test::LiveScreen> {};
TYPED_TEST_SUITE(LiveViewVideo, Drivers, DriverNames);

TYPED_TEST(LiveViewVideo, TheCameraPicturesMoveUnderTheBarWithoutAPush)
{
    this->Drive();
    ASSERT_EQ(this->Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << "the live view with its bar";
    this->feed.Start(30);
    Shot first, second;
    int n1 = -1, n2 = -1;
    ASSERT_TRUE(this->WaitForAPicture(&first, &n1));
    EXPECT_EQ(first.Mark(241, 364), 59) << "the status area over the video";
    // At least 0.5 s later, a later picture (a loaded machine may have been slow to write one).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(this->WaitForAPicture(&second, &n2, n1 + 1));
    EXPECT_GT(n2, n1);
    EXPECT_GT(Differing(first, second), (kRight - kLeft) * (kBottom - kTop) / 2)
        << "the camera area moved between shots 0.5 s apart";
}

// Pixels of what the window shows that are not the composed frame's.
int WrongInTheWindow(const Shot& s, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) count += s.Shown(x, y) != (s.Composed(x, y) & 0xffffff);
    return count;
}

class LiveViewWindow : public VideoUnder<X11, live_test::LiveScreen> {
protected:
    // Another client's window over the whole screen, in one colour.
    struct Cover {
        explicit Cover(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
        ~Cover()
        {
            if (display != nullptr) XCloseDisplay(display);
        }
        void Show()
        {
            XSetWindowAttributes attributes;
            attributes.override_redirect = True;
            attributes.background_pixel = kColour;
            window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 800, 480, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
            XMapRaised(display, window);
            XSync(display, False);
        }
        void Hide()
        {
            XDestroyWindow(display, window);
            XSync(display, False);
        }
        static constexpr unsigned long kColour = 0x00ff00;
        Display* display;
        Window window = 0;
    };
};

// A still live view (the camera's last picture under the bar) covered by
// another window for two seconds, as a user's other program would: once
// the cover goes, the window shows the composed frame again, though nothing
// on the screen moved or was pushed meanwhile.
TEST_F(LiveViewWindow, ACoveredWindowIsDrawnAgainFromTheComposedFrameOnceUncovered)
{
    this->Drive();
    ASSERT_EQ(this->Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << "the live view with its bar";
    this->feed.PutNext();
    Shot shot;
    int n = -1;
    ASSERT_TRUE(this->WaitForAPicture(&shot, &n));
    ASSERT_EQ(WrongInTheWindow(shot, 0, 0, 800, 480), 0) << "the window shows the composed frame";

    Cover cover(this->server->Name());
    ASSERT_NE(cover.display, nullptr);
    cover.Show();
    ASSERT_TRUE(kdtest::WaitUntil([&] {
        shot = this->Take();
        return shot.Shown(400, 420) == Cover::kColour && shot.Shown(400, 100) == Cover::kColour;
    })) << "the cover shows over the live view";
    // Covered as long as a user would look at another program for a moment.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cover.Hide();
    auto gone = std::chrono::steady_clock::now();

    int wrong = -1, barWrong = -1;
    bool drawn = kdtest::WaitUntil([&] {
        shot = this->Take();
        wrong = WrongInTheWindow(shot, 0, 0, 800, 480);
        barWrong = WrongInTheWindow(shot, 0, 370, 800, 480);
        return wrong == 0;
    });
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone).count();
    EXPECT_TRUE(drawn) << wrong << " pixels of the window are not the composed frame's, " << barWrong
                       << " of the live bar's 88000, " << ms << " ms after the cover went";
    if (drawn) printf("the window was drawn again %lld ms after the cover went\n", static_cast<long long>(ms));
}

template <typename Driver>
class PlayVideoUnderControls : public VideoUnder<Driver, kdscreen_test::PlayScreens> {
protected:
    CPlayVideo* Screen() { return static_cast<CPlayVideo*>(appList.app[5]); }
};
TYPED_TEST_SUITE(PlayVideoUnderControls, Drivers, DriverNames);

TYPED_TEST(PlayVideoUnderControls, TheFirstPictureOfAPlayAndThoseAfterItShowUnderTheControls)
{
    this->PutRecordings("Normal", "N", 3);
    this->PlayRow(0);
    this->Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    ASSERT_EQ(this->Screen()->IsInfoShown(), 1);
    // The controls were pushed over a blank plane; the player's first picture comes after.
    this->feed.PutNext();
    Shot first, second;
    int n1 = -1, n2 = -1;
    ASSERT_TRUE(this->WaitForAPicture(&first, &n1));
    EXPECT_EQ(n1, 0) << "the play's first picture";
    EXPECT_EQ(first.Mark(0, 391), 785) << "the control bar over it";
    EXPECT_EQ(first.Mark(290, 391), 791) << "its pause key";

    this->feed.Start(30);
    ASSERT_TRUE(this->WaitForAPicture(&first, &n1, 1));
    // At least 0.5 s later, a later picture (a loaded machine may have been slow to write one).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(this->WaitForAPicture(&second, &n2, n1 + 1));
    EXPECT_GT(n2, n1);
    EXPECT_GT(Differing(first, second), (kRight - kLeft) * (kBottom - kTop) / 2);
    EXPECT_EQ(second.Mark(0, 391), 785) << "the controls still shown";
    EXPECT_EQ(this->Screen()->IsInfoShown(), 1);
}

}  // namespace
