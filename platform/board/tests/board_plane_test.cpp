// The video plane: pictures read back as written, blank after Blank, whole
// pictures only while a writer keeps writing, and the presenter mark.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "board_plane.h"
#include "harness.h"

namespace {

// Every byte of the picture has the same value, so a single byte tells which picture it came from.
// The tests for blanking and torn reads rely on that.
std::vector<uint8_t> Solid(uint8_t value)
{
    return std::vector<uint8_t>(BOARD_PLANE_WIDTH * BOARD_PLANE_HEIGHT * 4, value);
}

// Pixel (x, y) holds its own coordinates, so any misplaced copy shows.
std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> p(BOARD_PLANE_WIDTH * BOARD_PLANE_HEIGHT * 4);
    for (int y = 0; y < BOARD_PLANE_HEIGHT; y++)
        for (int x = 0; x < BOARD_PLANE_WIDTH; x++) {
            // The low byte comes first in each pair: pixel (799, 479) becomes 31, 3, 223, 1, since
            // 799 = 3 * 256 + 31 and 479 = 1 * 256 + 223. One byte could not tell x = 0 from x =
            // 256.
            uint8_t* q = &p[(y * BOARD_PLANE_WIDTH + x) * 4];
            q[0] = static_cast<uint8_t>(x);
            q[1] = static_cast<uint8_t>(x >> 8);
            q[2] = static_cast<uint8_t>(y);
            q[3] = static_cast<uint8_t>(y >> 8);
        }
    return p;
}

class BoardPlane : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can count on a usable
    // board folder.
    void SetUp() override { ASSERT_TRUE(board.Ok()) << board.Error(); }
    kdtest::BoardFolder board;
};

TEST_F(BoardPlane, ANewPlaneIsBlankAndReadsNothing)
{
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    EXPECT_FALSE(plane.Shown());
    // The count starts at zero. The rectangle read below lies within the plane, so it is the blank
    // state that makes Read fail.
    EXPECT_EQ(plane.Frames(), 0u);
    std::vector<uint8_t> out;
    EXPECT_FALSE(plane.Read(0, 0, 10, 10, &out));
}

TEST_F(BoardPlane, RectanglesReadBackFromTheWrittenPictureInAnotherMapping)
{
    BoardVideoPlane writer;
    ASSERT_TRUE(writer.Open());
    std::vector<uint8_t> picture = Pattern();
    writer.Write(picture.data());
    // The reader opens after the write, so the picture and its count must live outside the writer
    // object.
    BoardVideoPlane reader;
    ASSERT_TRUE(reader.Open());
    EXPECT_TRUE(reader.Shown());
    EXPECT_EQ(reader.Frames(), 1u);
    const struct {
        // The whole plane, a quarter touching two edges, the very last pixel, and an odd offset
        // whose width differs from the plane's.
        int x, y, w, h;
    } rects[] = {{0, 0, 800, 480}, {400, 0, 400, 240}, {799, 479, 1, 1}, {123, 45, 67, 89}};
    for (const auto& r : rects) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(reader.Read(r.x, r.y, r.w, r.h, &out)) << r.x << "," << r.y;
        // Mismatches are counted, not asserted one by one: a broken copy would otherwise report up
        // to 384000 pixels.
        int wrong = 0;
        // Read packs its rows to the width asked for, while the picture keeps the plane's full
        // row. For {123, 45, 67, 89}, pixel (0, 1) is number 67 in out and number 46 * 800 + 123 =
        // 36923 in the picture.
        for (int y = 0; y < r.h; y++)
            for (int x = 0; x < r.w; x++)
                wrong += memcmp(&out[(y * r.w + x) * 4], &picture[((r.y + y) * BOARD_PLANE_WIDTH + r.x + x) * 4], 4) != 0;
        EXPECT_EQ(wrong, 0) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

TEST_F(BoardPlane, RectanglesOutsideThePlaneAreRefused)
{
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    // A picture is shown first, because a blank plane fails reads too and would hide what the
    // rectangles do.
    plane.Write(Solid(7).data());
    const struct {
        // Negative origins, then one overrun each way (795 + 10 = 805 past 800, 475 + 10 = 485
        // past 480), then empty sizes.
        int x, y, w, h;
    } bad[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {795, 0, 10, 10}, {0, 475, 10, 10}, {0, 0, 0, 10}, {0, 0, 10, 0}};
    for (const auto& r : bad) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(plane.Read(r.x, r.y, r.w, r.h, &out)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

TEST_F(BoardPlane, BlankHidesThePictureAndCountsAsOne)
{
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    plane.Write(Solid(200).data());
    plane.Blank();
    EXPECT_FALSE(plane.Shown());
    EXPECT_EQ(plane.Frames(), 2u);
    std::vector<uint8_t> out;
    EXPECT_FALSE(plane.Read(0, 0, 4, 4, &out));
    plane.Write(Solid(9).data());
    ASSERT_TRUE(plane.Read(0, 0, 4, 4, &out));
    EXPECT_EQ(out[0], 9);
}

// A reader beside a writer that alternates two solid pictures only ever sees one of them whole.
TEST_F(BoardPlane, AReaderNeverSeesHalfOfOnePictureAndHalfOfTheNext)
{
    BoardVideoPlane writer, reader;
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(reader.Open());
    std::vector<uint8_t> dark = Solid(10), light = Solid(240);
    // The reader needs a shown picture from its first Read on, so one is written before the thread
    // starts. The thread begins with the light one, so its first write already changes the plane.
    writer.Write(dark.data());
    std::atomic<bool> stop{false};
    std::thread writing([&] {
        for (int i = 0; !stop; i++) writer.Write(i % 2 ? dark.data() : light.data());
    });
    int torn = 0, reads = 0;
    std::vector<uint8_t> out;
    for (; reads < 300; reads++) {
        ASSERT_TRUE(reader.Read(0, 0, 800, 480, &out));
        uint8_t first = out.front();
        // Looking at every 997th byte gives 1541 samples of the 1536000 and keeps the loop quick.
        // The break counts a mixed picture once, however many samples differ.
        for (size_t i = 0; i < out.size(); i += 997)
            if (out[i] != first) {
                torn++;
                break;
            }
    }
    // The thread uses the planes and pictures by reference, so it must be joined before they go
    // out of scope.
    stop = true;
    writing.join();
    EXPECT_EQ(torn, 0) << torn << " torn of " << reads;
}

TEST_F(BoardPlane, ThePresenterCountsOnlyWhileItsProcessRuns)
{
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    EXPECT_FALSE(plane.HasPresenter());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BoardVideoPlane mine;
        // The comma expression marks the presenter and yields 0; a failed Open yields 1. _exit
        // keeps the child from running the exit handlers and destructors it copied from the test.
        _exit(mine.Open() ? (mine.SetPresenter(), 0) : 1);
    }
    int status = 0;
    // Reaping the child here makes sure its process is gone before the presenter is asked for
    // again.
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(plane.HasPresenter()) << "the presenter's process has ended";
    plane.SetPresenter();
    EXPECT_TRUE(plane.HasPresenter());
}

// The state letter of a process in /proc/PID/stat ('S': asleep).
char State(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last ')'
    // is the one to trust. In "12 (a) b) S 1" the letter two places after it is S.
    size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

// Another process asleep in WaitForChange wakes at once at a picture, a
// blank or a Wake, long before its minute is up, and tells whether the
// sequence changed; an unchanged plane lets a wait run out.
TEST_F(BoardPlane, AWaitingProcessWakesAtAPictureABlankOrAWake)
{
    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    plane.Write(Solid(1).data());
    const struct {
        const char* what;
        void (*act)(BoardVideoPlane&);
        bool changes;
    } cases[] = {
        {"a picture", [](BoardVideoPlane& p) { p.Write(Solid(2).data()); }, true},
        {"a blank", [](BoardVideoPlane& p) { p.Blank(); }, true},
        {"a wake", [](BoardVideoPlane& p) { p.Wake(); }, false},
    };
    for (const auto& c : cases) {
        // Taken before the fork, so the child waits against the value from before the act, even if
        // the act comes before its wait.
        uint32_t seen = plane.Sequence();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            BoardVideoPlane mine;
            if (!mine.Open()) _exit(2);
            auto start = std::chrono::steady_clock::now();
            uint32_t now = mine.WaitForChange(seen, 60000);
            bool soon = std::chrono::steady_clock::now() - start < std::chrono::seconds(30);
            // Exit codes: 0 woken with a new sequence, 1 woken with the same one, 2 the plane did
            // not open, 3 thirty seconds or more went by.
            _exit(!soon ? 3 : now != seen ? 0 : 1);
        }
        // Asleep in the wait before anything happens.
        for (int i = 0; i < 2000 && State(child) != 'S'; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The letter S says that the child sleeps, not where; the short pause lets it get from an
        // earlier sleep into the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.act(plane);
        // A wake leaves nothing behind: one that came before the child slept
        // (a loaded machine) is sent again until it ends.
        int status = 0;
        // For a picture or a blank, waitpid blocks and returns the pid, so the body never runs.
        // For a wake, WNOHANG returns 0 while the child lives, and the wake is repeated every 50
        // ms.
        while (waitpid(child, &status, c.changes ? 0 : WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.act(plane);
        }
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), c.changes ? 0 : 1) << c.what << " (3: not woken)";
    }
    uint32_t seen = plane.Sequence();
    EXPECT_EQ(plane.WaitForChange(seen, 20), seen) << "nothing new: the wait runs out";
    // Starts at 0 so that the comparison below shows Read filled it in, although it returned
    // false.
    uint32_t read = 0;
    std::vector<uint8_t> out;
    EXPECT_FALSE(plane.Read(0, 0, 4, 4, &out, &read)) << "blank";
    EXPECT_EQ(read, seen) << "the sequence of a blank plane is read too";
}

TEST(BoardPlaneWithoutBoard, DoesNotOpen)
{
    const char* root = getenv("KD_BOARD_ROOT");
    // Copied before unsetenv, which may invalidate the pointer from getenv. The value is put back
    // at the end for later tests in this process.
    std::string saved = root ? root : "";
    unsetenv("KD_BOARD_ROOT");
    BoardVideoPlane plane;
    EXPECT_FALSE(plane.Open());
    if (!saved.empty()) setenv("KD_BOARD_ROOT", saved.c_str(), 1);
}

}  // namespace
