// The display over the board's video plane: where the pushed pixels are
// transparent the video shows, where they are opaque the screen, and in
// between a blend; at a push, and at each new picture without one. A blank
// plane leaves the screen's pixels as they were pushed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "board_plane.h"
#include "kdscreen_test_util.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::Pixel;

namespace {

const uint8_t kVideo[3] = {30, 200, 10};   // blue, green, red
const uint8_t kOtherVideo[3] = {220, 40, 90};

uint32_t Opaque(const uint8_t video[3])
{
    return 0xff000000u | video[2] << 16 | video[1] << 8 | video[0];
}

// A writer of the plane stopped half-way through a picture (a recorder frozen
// by a power cut): it holds the plane's file, and the picture's sequence
// stays odd, until it goes on.
class FrozenWriter {
public:
    explicit FrozenWriter(const BoardVideoPlane& plane) : plane_(plane)
    {
        fd_ = open(BoardPath(BOARD_PLANE_PATH).c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) return;
        void* map = mmap(nullptr, BOARD_PLANE_HEADER_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (map == MAP_FAILED) return;
        header_ = static_cast<BOARD_PLANE_HEADER*>(map);
        __atomic_fetch_or(&header_->sequence, 1u, __ATOMIC_RELEASE);
        plane_.Wake();
    }
    ~FrozenWriter()
    {
        GoOn();
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return header_ != nullptr; }
    void GoOn()
    {
        if (header_ == nullptr) return;
        __atomic_fetch_add(&header_->sequence, 1u, __ATOMIC_RELEASE);
        munmap(header_, BOARD_PLANE_HEADER_SIZE);
        header_ = nullptr;
        flock(fd_, LOCK_UN);
        plane_.Wake();
    }
    // A reader of this process waits for the plane's file.
    bool ReaderWaits() const
    {
        struct stat info;
        if (fstat(fd_, &info) != 0) return false;
        std::ifstream locks("/proc/locks");
        std::string pid = " " + std::to_string(getpid()) + " ", inode = ":" + std::to_string(info.st_ino) + " ";
        for (std::string line; std::getline(locks, line);)
            if (line.find("-> FLOCK") != std::string::npos && line.find(pid) != std::string::npos &&
                line.find(inode) != std::string::npos)
                return true;
        return false;
    }

private:
    const BoardVideoPlane& plane_;
    int fd_ = -1;
    BOARD_PLANE_HEADER* header_ = nullptr;
};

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
    void ShowVideo(const uint8_t video[3] = kVideo)
    {
        std::vector<uint8_t> picture(plane.Stride() * plane.Height());
        for (size_t i = 0; i < picture.size(); i += 4) memcpy(&picture[i], video, 3);
        plane.Write(picture.data());
    }
    uint32_t Shown(int x, int y) { return Pixel(GuiGetOriginSurface(), x, y); }
    // The screen surface comes to show the pixel.
    bool WaitFor(int x, int y, uint32_t expected)
    {
        return kdtest::WaitUntil([&] { return Shown(x, y) == expected; });
    }
    // The video under the screen pushed in SetUp.
    void ExpectComposed(const uint8_t video[3])
    {
        const struct {
            const char* where;
            int x, y;
            uint32_t expected;
        } cases[] = {
            {"transparent: the video", 500, 200, Opaque(video)},
            {"opaque: the screen", 400, 440, 0xff0000ffu},
            // Red at alpha 128 over the video: (ui * 128 + video * 127 + 127) / 255 per colour.
            {"half-transparent: a blend", 150, 150,
             0xff000000u | ((255 * 128 + video[2] * 127 + 127) / 255) << 16 | ((video[1] * 127 + 127) / 255) << 8 |
                 ((video[0] * 127 + 127) / 255)},
        };
        for (const auto& c : cases) EXPECT_EQ(Shown(c.x, c.y), c.expected) << c.where;
    }
    GuiBoard gui;
    BoardVideoPlane plane;
    SDL_Surface* s = nullptr;
};

TEST_F(KdscreenVideoPlane, APushShowsTheVideoUnderTheTransparentPixels)
{
    ShowVideo();
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    ExpectComposed(kVideo);
}

TEST_F(KdscreenVideoPlane, EachNewPictureShowsWithoutAPushAndABlankPlaneShowsTheScreenAsPushed)
{
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    ShowVideo();
    ASSERT_TRUE(WaitFor(500, 200, Opaque(kVideo))) << "the first picture under the pushed screen";
    ExpectComposed(kVideo);
    ShowVideo(kOtherVideo);
    ASSERT_TRUE(WaitFor(500, 200, Opaque(kOtherVideo))) << "the next one";
    ExpectComposed(kOtherVideo);
    plane.Blank();
    ASSERT_TRUE(WaitFor(500, 200, 0u)) << "transparent again";
    EXPECT_EQ(Shown(150, 150), 0x80ff0000u);
    EXPECT_EQ(Shown(400, 440), 0xff0000ffu);
}

TEST_F(KdscreenVideoPlane, APushOverTheVideoShowsItsNewPixelsWithTheVideoUnderThem)
{
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    ShowVideo();
    ASSERT_TRUE(WaitFor(500, 200, Opaque(kVideo)));
    // A window opens over part of the video and closes again.
    GuiDrawFillRect(s, UI_RECT{450, 150, 100, 100}, 0xff00ff00u);
    GuiUpdateRect(s, UI_RECT{450, 150, 100, 100});
    EXPECT_EQ(Shown(500, 200), 0xff00ff00u);
    ShowVideo(kOtherVideo);
    ASSERT_TRUE(WaitFor(300, 200, Opaque(kOtherVideo)));
    EXPECT_EQ(Shown(500, 200), 0xff00ff00u) << "an opaque pixel hides the video";
    GuiDirectDrawClear(s, UI_RECT{450, 150, 100, 100}, 1);
    GuiUpdateRect(s, UI_RECT{450, 150, 100, 100});
    EXPECT_EQ(Shown(500, 200), Opaque(kOtherVideo)) << "where it closed, the picture as it stands";
}

TEST_F(KdscreenVideoPlane, WithoutVideoTheTransparentPixelsStayTransparent)
{
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    EXPECT_EQ(Shown(500, 200) >> 24, 0u);
    plane.Blank();
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    EXPECT_EQ(Shown(500, 200) >> 24, 0u) << "a blanked plane shows nothing";
    EXPECT_EQ(Shown(150, 150), 0x80ff0000u);
}

// The display's video thread caught reading a picture that a frozen writer
// holds, while the display is torn down: the screen and SDL are left as they
// stand while the thread may still draw on them, and go once it has ended.
TEST_F(KdscreenVideoPlane, ATeardownLeavesTheScreenToAVideoThreadThatHasNotEndedAndEndsItLater)
{
    GuiUpdateRect(s, UI_RECT{0, 0, 800, 480});
    FrozenWriter writer(plane);
    ASSERT_TRUE(writer.Ok());
    ASSERT_TRUE(kdtest::WaitUntil([&] { return writer.ReaderWaits(); })) << "the video thread waits for the picture";

    SDLDestroy();
    EXPECT_NE(GuiGetOriginSurface(), nullptr) << "the screen stays while the video thread may draw on it";
    EXPECT_NE(GuiGetSurface(), nullptr);
    EXPECT_EQ(SDLInit(), 0) << "no new display while a thread of the last one runs";

    // The writer goes on: the thread composes on the screen that stayed, and ends.
    writer.GoOn();
    ASSERT_TRUE(kdtest::WaitUntil([] {
        SDLDestroy();
        return GuiGetOriginSurface() == nullptr;
    })) << "torn down once the video thread has ended";
    EXPECT_EQ(GuiGetSurface(), nullptr);
}

}  // namespace
