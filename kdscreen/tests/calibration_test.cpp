// Touch calibration: taking a point from its samples, the checks and the
// fit, the calibration file and its safe replacement, and the whole screen
// with its thread fed by scripted touches on the simulated panel.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_list.h"
#include "calibration.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_resource.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "kdscreen_test_util.h"
#include "popup.h"
#include "system_message_service.h"
#include "test_main.h"
#include "timer_service.h"
#include "touch.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::MarkAt;

namespace {

// The crosses' screen points in the order they are asked for.
const int kCrossX[5] = {50, 750, 750, 50, 400};
const int kCrossY[5] = {50, 50, 430, 430, 240};
// Index in the CALIBRATION arrays for each cross: the first cross, at (50, 50), goes to slot 1,
// the fourth, at (50, 430), to slot 0, and the centre to slot 4.
const int kSlot[5] = {1, 2, 3, 0, 4};

// Raw values of a perfect touch at each slot (the simulated panel's frame).
CALIBRATION Perfect()
{
    CALIBRATION c;
    memset(&c, 0, sizeof(c));
    for (int p = 0; p < 5; p++) {
        int slot = kSlot[p];
        c.x[slot] = TouchPanelRawX(kCrossX[p], kCrossY[p]);
        c.y[slot] = TouchPanelRawY(kCrossX[p], kCrossY[p]);
    }
    // Display positions by slot, in a 480x800 frame turned a quarter from the 800x480 screen: xfb
    // is 480 - y and yfb is x. Cross 0 at (50, 50) thus gives slot 1 the position (430, 50).
    const int xfb[5] = {50, 430, 430, 50, 240}, yfb[5] = {50, 50, 750, 750, 400};
    memcpy(c.xfb, xfb, sizeof(xfb));
    memcpy(c.yfb, yfb, sizeof(yfb));
    return c;
}

// Reads numbers until the first text that is not one, so the caller checks the count to notice a
// damaged line.
std::vector<long> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<long> w;
    long v;
    while (in >> v) w.push_back(v);
    return w;
}

// The two axes are sorted independently, so the result need not be one of the samples: (10,30),
// (30,10), (20,20) give x 20 from 10, 20, 30, but y (10 + 20) / 2 = 15.
TEST(KdscreenCalibrationMath, APointIsTheMedianOfItsSamples)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> samples;
        int x, y;
    } cases[] = {
        {"one sample", {{700, 900}}, 700, 900},
        {"three samples: the middle x, the mean of the lower two y", {{10, 30}, {30, 10}, {20, 20}}, 20, 15},
        {"four samples: means of the middle two", {{10, 40}, {40, 10}, {20, 30}, {30, 20}}, 25, 25},
        {"odd means drop their fraction", {{1, 1}, {2, 2}, {4, 4}, {9, 9}}, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<TOUCH_SAMPLE> s;
        for (auto& p : c.samples) s.push_back(TOUCH_SAMPLE{p.first, p.second, 100, {0, 0}});
        int x = 0, y = 0;
        GuiTouchTakePoint(s.data(), static_cast<int>(s.size()), &x, &y);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
}

TEST(KdscreenCalibrationMath, FivePerfectPointsFitThePanelsScale)
{
    CALIBRATION c = Perfect();
    ASSERT_EQ(GuiTouchPerformCalibration(&c), 1);
    // x' = (a0 + a1 x + a2 y) / 65536 with the panel's 480/4096 and 800/4096.
    const int expected[6] = {0, 7680, 0, 0, 0, 12800};
    // Offsets within a pixel (65536), factors within 8 / 65536.
    for (int i = 0; i < 6; i++) EXPECT_NEAR(c.a[i], expected[i], i == 0 || i == 3 ? 65536 : 8) << "a[" << i << "]";
    EXPECT_EQ(c.a[6], 65536);
    // Every slot maps back onto its display position within a pixel.
    for (int s = 0; s < 5; s++) {
        // Computed in double to keep the fraction that an integer division would drop before the
        // comparison.
        double x = (c.a[0] + static_cast<double>(c.a[1]) * c.x[s] + static_cast<double>(c.a[2]) * c.y[s]) / 65536;
        double y = (c.a[3] + static_cast<double>(c.a[4]) * c.x[s] + static_cast<double>(c.a[5]) * c.y[s]) / 65536;
        EXPECT_NEAR(x, c.xfb[s], 1.0) << s;
        EXPECT_NEAR(y, c.yfb[s], 1.0) << s;
    }
}

// Each case starts from a fresh set of perfect points and spoils one property, so the logged line
// shows which check refused it. Perfect corners lie near raw x 427 and 3669 and raw y 256 and
// 3840, with the centre near 2048 on both axes.
TEST(KdscreenCalibrationMath, ImplausiblePointsFailTheirCheck)
{
    struct Case {
        const char* name;
        void (*spoil)(CALIBRATION*);
        const char* line;
    } cases[] = {
        {"a side leans", [](CALIBRATION* c) { c->x[0] += 450; }, "ts_calibrate: x diff error."},
        {"top and bottom differ", [](CALIBRATION* c) { c->y[2] -= 450; }, "ts_calibrate: y diff error."},
        {"two corners swapped", [](CALIBRATION* c) { std::swap(c->x[1], c->x[3]), std::swap(c->y[1], c->y[3]); },
         "ts_calibrate: x diff error."},
        {"crosses squeezed together", [](CALIBRATION* c) {
             // Both sides stay upright and their mean stays near 2048, so only the distance of 700
             // between them is wrong.
             for (int s : {0, 1, 2, 3}) c->x[s] = c->x[s] < 2048 ? 1700 : 2400;
         }, "ts_calibrate: x gap error."},
        {"corners too close", [](CALIBRATION* c) {
             for (int s : {0, 1, 2, 3}) c->y[s] = c->y[s] < 2048 ? 1800 : 2300;
         }, "ts_calibrate: y gap error."},
        {"centre x at 1842 with perfect corners", [](CALIBRATION* c) { c->x[4] = 1842; },
         "ts_calibrate: center x error. 1842"},
        {"centre y outside the middle tenth", [](CALIBRATION* c) { c->y[4] = 2300; }, "ts_calibrate: center y error."},
        {"centre far from the corners' mean", [](CALIBRATION* c) {
             // Shifting all four corners equally keeps their differences and gaps; only their mean
             // moves, to about 2348, away from the centre at 2048.
             for (int s : {0, 1, 2, 3}) c->x[s] += 300;
         }, "ts_calibrate: center x error."},
    };
    for (const Case& c : cases) {
        CALIBRATION cal = Perfect();
        c.spoil(&cal);
        testing::internal::CaptureStdout();
        EXPECT_EQ(GuiTouchPerformCalibration(&cal), 0) << c.name;
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.line), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(log.find("valid check ok"), std::string::npos) << c.name;
    }
}

TEST(KdscreenCalibrationFile, TheLineHoldsTheCoefficientsInTheFilesOrder)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    // Distinct values make any exchange visible: the file puts each axis's offset after its two
    // factors, so a[0] = 10 comes third and a[3] = 13 sixth.
    const int a[7] = {10, 11, 12, 13, 14, 15, 65536};
    ASSERT_EQ(GuiTouchSaveCalibration("/mnt/userdata/pointercal", a, 480, 800), 1);
    EXPECT_EQ(board.ReadFile("/mnt/userdata/pointercal"), "11 12 10 14 15 13 65536 480 800") << "no line end";
}

TEST(KdscreenCalibrationFile, AWriteCutShortLeavesTheOldFileWhole)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string old = "7680 0 0 0 12800 0 65536 480 800";
    ASSERT_TRUE(board.WriteFile("/mnt/userdata/pointercal", old));
    // The child's file writes stop after 8 bytes, as a power cut would stop them.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exceeding the limit raises SIGXFSZ, which would end the child; ignored, it lets the
        // write fail with an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Six-digit constants make a line of 55 characters, well past the 8 bytes allowed.
        const int a[7] = {123456, 234567, 345678, 456789, 567890, 678901, 65536};
        // _exit skips the exit handlers and the buffered output copied by fork. Status 0 means
        // that the save returned 0, its failure result.
        _exit(GuiTouchSaveCalibration("/mnt/userdata/pointercal", a, 480, 800) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write is reported";
    EXPECT_EQ(board.ReadFile("/mnt/userdata/pointercal"), old) << "the old calibration stays whole";
    EXPECT_EQ(access(board.Path("/mnt/userdata/pointercal.new").c_str(), F_OK), -1) << "no half file is left";
}

void NoSleep(int) {}

// The calibration screen in a running kdscreen: receive, request and timer
// threads, the touch driver, and a fake kdmain.
class KdscreenCalibration : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        GuiComSetSleeper(NoSleep);
        // The peer exists before the threads start, so it is there to receive the alive message
        // awaited below.
        main.reset(new kdtest::FakePeer(1000, "fake kdmain"));
        ASSERT_TRUE(main->Ok());
        ASSERT_TRUE(threads.Start(0));
        ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GUI_ALIVE));
        screen = GuiGetOriginSurface();
    }
    // Runs before the members are destroyed, so the screen threads are still up when the sleeper
    // is reset.
    void TearDown() override { GuiComSetSleeper(nullptr); }
    // Returns once the application ID has changed, which does not mean that the screen is drawn or
    // its timer started. A failed assertion leaves only this helper, not the calling test.
    void Enter()
    {
        KDMAIN_INFO info;
        memset(&info, 0, sizeof(info));
        ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_CALIBRATION, &info, sizeof(info)));
        ASSERT_TRUE(WaitFor([] { return GetAppID() == GUI_APP_CALIBRATION; }, 2000));
    }
    template <typename F>
    bool WaitFor(F done, int ms = kdtest::kPatienceMs)
    {
        return kdtest::WaitUntil(done, ms);
    }
    // Waits for cross `point` in its waiting picture, then touches it at raw
    // (rx, ry): the screen empties the touch buffer before it draws the cross.
    bool TouchCross(int point, int rx, int ry)
    {
        // The cross picture starts 16 pixels left of and above its centre: cross 0 at (50, 50) is
        // looked for at (34, 34).
        int cx = kCrossX[point] - 16, cy = kCrossY[point] - 16;
        if (!WaitFor([&] { return MarkAt(screen, cx, cy) == 1; })) return false;
        return TouchPanelPress(rx, ry, 60);
    }
    // The raw pairs are in the order the crosses are asked for, not in slot order.
    void Pass(const int (*raw)[2])
    {
        for (int p = 0; p < 5; p++) ASSERT_TRUE(TouchCross(p, raw[p][0], raw[p][1])) << "cross " << p;
    }

    GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> main;
    kdscreen_test::ScreenThreads threads;   // after the board: stopped before it goes
    SDL_Surface* screen = nullptr;
};

TEST_F(KdscreenCalibration, FiveTouchedCrossesGiveTheCalibrationLineAndANewDriver)
{
    // These constants differ from a fitted line, whose first word is near 7680, so a file left
    // unchanged would be noticed below.
    ASSERT_TRUE(gui.board.WriteFile("/mnt/userdata/pointercal", "1 0 0 0 1 0 1 480 800"));
    Enter();
    EXPECT_TRUE(WaitFor([&] { return MarkAt(screen, 0, 0) == 0; }, 2000)) << "the calibration background";
    int raw[5][2];
    for (int p = 0; p < 5; p++) {
        raw[p][0] = TouchPanelRawX(kCrossX[p], kCrossY[p]);
        raw[p][1] = TouchPanelRawY(kCrossX[p], kCrossY[p]);
    }
    // First with two corners touched the wrong way round: the pass starts over.
    int swapped[5][2] = {{raw[2][0], raw[2][1]}, {raw[1][0], raw[1][1]}, {raw[0][0], raw[0][1]},
                         {raw[3][0], raw[3][1]}, {raw[4][0], raw[4][1]}};
    // One capture spans both passes, so the log holds the failure of the first and the save of the
    // second.
    testing::internal::CaptureStdout();
    Pass(swapped);
    ASSERT_TRUE(WaitFor([&] { return MarkAt(screen, 34, 34) == 1; }, 3000)) << "cross 0 again";
    Pass(raw);
    // Reading the file has to wait for this message, since the calibration runs in kdscreen's own
    // threads.
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_CALIBRATION_DONE_RECORD_START));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Calibration failed."), std::string::npos);
    EXPECT_NE(log.find("[Save] Calibration constants:"), std::string::npos);

    // The second pass touches the same raw values as Perfect, so the saved words must equal this
    // fit exactly, with no tolerance.
    CALIBRATION expected = Perfect();
    ASSERT_EQ(GuiTouchPerformCalibration(&expected), 1);
    std::vector<long> line = Words(gui.board.ReadFile("/mnt/userdata/pointercal"));
    ASSERT_EQ(line.size(), 9u);
    // Maps each word of the file to its coefficient: word 0 is a[1], word 2 the offset a[0].
    const int order[7] = {1, 2, 0, 4, 5, 3, 6};
    for (int i = 0; i < 7; i++) EXPECT_EQ(line[i], expected.a[order[i]]) << "word " << i;
    EXPECT_EQ(line[7], 480);
    EXPECT_EQ(line[8], 800);
    // The CTouch constructor logs this at level 0; the name appears twice because DrvDebug puts it
    // in front of the message.
    EXPECT_NE(log.find("(Touch Driver) Touch Driver, ID:9"), std::string::npos) << "a new one reads the new file";
    // (400, 240) is the middle of the last cross, so the background colour there shows that the
    // cross is gone.
    EXPECT_EQ(kdscreen_test::Pixel(screen, 400, 240), GetGuiColorByIndex(GuiGetSurface(), 1)) << "blanked";
}

TEST_F(KdscreenCalibration, WithAFileTheTimeOutEndsItWithoutSaving)
{
    const std::string old = gui.board.ReadFile("/mnt/userdata/pointercal");
    Enter();
    // The screen switches before its reload starts the timer.
    EXPECT_TRUE(WaitFor([] { return IsTimerStart(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT) != 0; }, 2000));
    testing::internal::CaptureStdout();
    // Sending the timer's message directly stands for its expiry, so the test need not wait for
    // it.
    int32_t id = GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT;   // the minute has passed
    ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_TIMER, &id, sizeof(id)));
    // This message also follows a time-out, so it does not prove a save; the file comparison below
    // decides that.
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_CALIBRATION_DONE_RECORD_START));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Timeout Exit"), std::string::npos);
    EXPECT_EQ(gui.board.ReadFile("/mnt/userdata/pointercal"), old);
}

TEST_F(KdscreenCalibration, WithoutAFileThereIsNoTimeOutAndTheDefaultFileStaysInTheProcess)
{
    // Removed before the screen is entered, because the presence of the file decides whether the
    // time-out applies.
    unlink(gui.board.Path("/mnt/userdata/pointercal").c_str());
    Enter();
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT), 0) << "the first calibration must be completed";

    // Clears an inherited value, so that finding the variable unset at the end shows that kdscreen
    // did not set it.
    unsetenv("TSLIB_CALIBFILE");
    KDMAIN_INFO info;
    memset(&info, 0, sizeof(info));
    ASSERT_TRUE(main->Send(2000, IPC_MSG_ID_KDSCREEN_SIMPLE_FACTORY, &info, sizeof(info)));
    ASSERT_TRUE(WaitFor([] { return GetAppID() == GUI_APP_FACTORY; }, 2000));
    // The default path has to come from the process's own state: changing the environment while
    // another thread calls getenv would be a data race.
    EXPECT_STREQ(TouchGetCalibFile(), "/mnt/blackbox/bin/default_pointercal");
    EXPECT_EQ(getenv("TSLIB_CALIBFILE"), nullptr) << "the environment is not written while threads run";
}

}  // namespace
