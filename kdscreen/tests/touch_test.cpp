// The touch driver on the simulated panel: scripted raw samples (with their
// own time stamps) in the board's touch node, and the IPC messages it posts
// to kdscreen's type on the real queue.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "ipc_catalogue.h"
#include "test_main.h"
#include "touch.h"

namespace {

struct Sample {
    int x, y;            // raw (with the identity calibration: the panel's portrait frame)
    unsigned pressure;
    double at;           // seconds of the sample's time stamp
};

struct Event {
    int id, x, y, interval;
};

class KdscreenTouch : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(board.WriteFile("/mnt/userdata/pointercal", "65536 0 0 0 65536 0 65536 480 800"));
        screen.reset(new kdtest::FakePeer(2000, "kdscreen's queue"));
        ASSERT_TRUE(screen->Ok());
        touch.reset(new CTouch(9, "Touch Driver", 480, 800, 800, 480));
        ASSERT_EQ(touch->Enable(), 1);
    }
    void TearDown() override { touch.reset(); }
    void Write(const std::vector<Sample>& samples)
    {
        for (const Sample& s : samples) {
            struct timeval tv;
            tv.tv_sec = static_cast<time_t>(s.at);
            tv.tv_usec = static_cast<suseconds_t>((s.at - tv.tv_sec) * 1e6 + 0.5);
            ASSERT_TRUE(TouchPanelWriteSample(s.x, s.y, s.pressure, &tv));
        }
    }
    // The events posted once `count` arrived or `ms` passed.
    std::vector<Event> Events(size_t count, int ms = kdtest::kPatienceMs)
    {
        kdtest::WaitUntil([&] { return Received().size() >= count; }, ms);
        // The driver reads one sample each 10 ms: give late ones a chance to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return Received();
    }
    std::vector<Event> Received()
    {
        std::vector<Event> events;
        for (auto& r : screen->Messages()) {
            const int32_t* w = reinterpret_cast<const int32_t*>(r.message.data);
            events.push_back(Event{r.message.id, w[0], w[1], w[2]});
        }
        return events;
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> screen;
    std::unique_ptr<CTouch> touch;
};

const int kDown = IPC_MSG_ID_KDSCREEN_MOUSE_DOWN;
const int kUp = IPC_MSG_ID_KDSCREEN_MOUSE_UP;
const int kCalibrate = IPC_MSG_ID_KDSCREEN_RE_CALIBRATION;

TEST_F(KdscreenTouch, SamplesBecomeScreenPointsOfTheTurnedPanel)
{
    // Calibrated (100, 300) of the portrait panel is the screen point (300, 380).
    Write({{100, 300, 200, 10.0}, {100, 300, 0, 10.3}});
    auto e = Events(2);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].id, kDown);
    EXPECT_EQ(e[0].x, 300);
    EXPECT_EQ(e[0].y, 380);
    EXPECT_EQ(e[0].interval, 0);
    EXPECT_EQ(e[1].id, kUp);
    EXPECT_EQ(e[1].interval, 300);
}

TEST_F(KdscreenTouch, TheCalibrationScalesRawValuesOntoThePanel)
{
    // The simulated panel's calibration: 12-bit raw values onto 480 x 800.
    ASSERT_TRUE(board.WriteFile("/mnt/userdata/pointercal", TouchPanelDefaultCalibration()));
    touch.reset(new CTouch(9, "Touch Driver", 480, 800, 800, 480));
    touch->Enable();
    struct Case {
        int x, y;
    } points[] = {{400, 240}, {21, 21}, {779, 459}, {123, 345}};
    double t = 20;
    for (const Case& p : points) {
        screen->Clear();
        Write({{TouchPanelRawX(p.x, p.y), TouchPanelRawY(p.x, p.y), 255, t}, {0, 0, 0, t + 0.1}});
        t += 1;
        auto e = Events(1);
        ASSERT_GE(e.size(), 1u);
        EXPECT_EQ(e[0].x, p.x);
        EXPECT_EQ(e[0].y, p.y);
        touch->Wait(false);
    }
}

TEST_F(KdscreenTouch, APressCannotStartAtTheEdgeButMayEndThere)
{
    testing::internal::CaptureStdout();
    // Screen x = raw y: 19 is dropped, 20 starts a press that slides to x 5.
    Write({{240, 19, 200, 10.0}, {240, 20, 200, 11.0}, {240, 5, 200, 11.1}, {240, 5, 0, 11.2}});
    auto e = Events(2);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Touched LCD Edge. Skip(19 x 240)"), std::string::npos);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].id, kDown);
    EXPECT_EQ(e[0].x, 20);
    EXPECT_EQ(e[1].id, kUp);
    EXPECT_EQ(e[1].x, 5) << "samples of a press in progress are never filtered";
}

TEST_F(KdscreenTouch, OneTouchIsDeliveredOnceUntilTheReleaseIsHandled)
{
    Write({{200, 400, 200, 10.0}, {200, 400, 0, 10.3}, {200, 400, 200, 10.5}, {200, 400, 0, 10.6}});
    auto e = Events(4, 600);
    ASSERT_EQ(e.size(), 2u) << "the second touch came before the first release was handled";
    EXPECT_EQ(touch->IsWait(), 1);
    touch->Wait(false);   // the receive thread has handled the release
    screen->Clear();
    Write({{200, 400, 200, 11.0}, {200, 400, 0, 11.1}});
    e = Events(2);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].interval, 100);
}

TEST_F(KdscreenTouch, LongPressesInTheUpperPartAskForCalibration)
{
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        std::vector<int> ids;
        int interval;   // of the release
    } cases[] = {
        // Held still at screen y 200 from 10.2 s to 15.1 s: 2013 while down, no touch wait after.
        {"held in the upper part",
         {{280, 400, 200, 10.2}, {280, 400, 200, 12.0}, {280, 400, 200, 15.1}, {280, 400, 0, 15.1}},
         {kDown, kCalibrate, kUp},
         4900},
        // At screen y 400 (below 364) the press time restarts with each new second: no 2013.
        {"held in the lower strip",
         {{80, 400, 200, 10.0}, {80, 400, 200, 12.0}, {80, 400, 200, 16.0}, {80, 400, 200, 20.0}, {80, 400, 0, 20.5}},
         {kDown, kUp},
         500},
        // No samples while held, released 4.1 s later but 5 whole seconds on: 2009 then 2013.
        {"released after whole seconds", {{280, 400, 200, 10.9}, {280, 400, 0, 15.0}}, {kDown, kUp, kCalibrate}, 4100},
    };
    double shift = 0;
    for (const Case& c : cases) {
        screen->Clear();
        touch->Wait(false);
        std::vector<Sample> samples = c.samples;
        for (Sample& s : samples) s.at += shift;
        shift += 100;
        Write(samples);
        auto e = Events(c.ids.size());
        ASSERT_EQ(e.size(), c.ids.size()) << c.name;
        for (size_t i = 0; i < e.size(); i++) EXPECT_EQ(e[i].id, c.ids[i]) << c.name << " #" << i;
        for (const Event& ev : e) {
            if (ev.id == kUp) {
                EXPECT_EQ(ev.interval, c.interval) << c.name;
            }
        }
    }
    // After the long press reported while down, the release started no touch wait.
    screen->Clear();
    touch->Wait(false);
    Write({{280, 400, 200, 500.0}, {280, 400, 200, 505.5}, {280, 400, 0, 505.6}, {280, 400, 200, 506.0}});
    auto e = Events(4);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[3].id, kDown) << "the next press is delivered at once";
}

TEST_F(KdscreenTouch, AWaitNobodyClearsEndsAfterFiveSeconds)
{
    Write({{200, 400, 200, 10.0}, {200, 400, 0, 10.1}});
    ASSERT_EQ(Events(2).size(), 2u);
    ASSERT_EQ(touch->IsWait(), 1);
    testing::internal::CaptureStdout();
    Write({{200, 400, 200, 12.0}});
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    EXPECT_EQ(Received().size(), 2u) << "dropped within the five seconds";
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    Write({{200, 400, 200, 17.0}});
    auto e = Events(3);
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].id, kDown) << "the first sample after the time-out clears the wait and is processed";
    EXPECT_NE(log.find("Touch Wait Timeout. wait clear."), std::string::npos);
}

TEST_F(KdscreenTouch, ADisabledOrStoppedDriverDropsSamples)
{
    touch->Disable();
    Write({{200, 400, 200, 10.0}, {200, 400, 0, 10.1}});
    EXPECT_EQ(Events(1, 300).size(), 0u);
    touch->Exit();
    testing::internal::CaptureStdout();
    EXPECT_EQ(touch->Enable(), 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("thread enable error - already destroy"), std::string::npos);
    EXPECT_EQ(GuiComCalibrationBoundryCheck(800, 364), 1);
    EXPECT_EQ(GuiComCalibrationBoundryCheck(801, 364), 0);
    EXPECT_EQ(GuiComCalibrationBoundryCheck(-1, 10), 0);
    EXPECT_EQ(GuiComCalibrationBoundryCheck(10, 365), 0);
}

}  // namespace
