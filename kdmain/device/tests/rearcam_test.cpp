// The rear cameras: readiness on the HD decoder's input 0, the settling wait
// after power-on, and the reports of a camera plugged in, pulled out or
// changed. The monitoring thread is stepped by hand, one period a pass, on
// the decoder nodes of a board folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_message.h"
#include "device_test_support.h"
#include "harness.h"
#include "hw_rearcam.h"
#include "rearcam.h"
#include "test_main.h"

namespace {

class RearCamDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        CRearCam::SetHandStepped(1);
    }
    void TearDown() override
    {
        delete rear;
        CRearCam::SetHandStepped(0);
    }
    // A device whose thread has started with `width` on input 0 (0: none).
    void Start(int width)
    {
        ASSERT_TRUE(hw::SetRearCamera(0, width));
        rear = new CRearCam(15, "RearCam Driver");
        rear->HDThreadStart(0);
    }
    // Passes until input 0 is ready; the number taken, -1 when it never is.
    int PassesToReady(int most)
    {
        for (int n = 1; n <= most; n++) {
            rear->HDThreadPass(0);
            if (rear->GetAllReady()) return n;
        }
        return -1;
    }
    void Passes(int n)
    {
        for (int i = 0; i < n; i++) rear->HDThreadPass(0);
    }
    std::vector<int> Reports()
    {
        std::vector<int> ids;
        for (const devtest::Post& p : sink.Drain())
            if (p.id >= APP_MSG_ID_UI_REAR_IN && p.id <= APP_MSG_ID_UI_REAR_DIFFERENT) ids.push_back(p.id);
        return ids;
    }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    CRearCam* rear = nullptr;
};

TEST_F(RearCamDevice, InputZeroIsReadyAtOnceWithAFullHdCameraAndAfterFiveSecondsWithout)
{
    struct Case {
        const char* what;
        int code;        // decoder status code; -1 no status node
        int passes;      // to readiness (100 ms each); -1 never
        int connected;
        int width;
    } cases[] = {
        {"1080p camera", 0x07, 1, 1, 1920},
        {"1440p camera", 0x09, 1, 1, 2560},
        {"1080p camera, second code", 0x40, 1, 1, 1920},
        {"no camera", 0x00, 51, 0, -1},
        {"720p camera: not a width input 0 takes", 0x04, -1, 0, -1},
        {"an undefined code", 0x55, -1, 0, -1},
        {"no decoder", -1, -1, 0, -1},
    };
    for (const Case& c : cases) {
        if (c.code >= 0) {
            ASSERT_TRUE(hw::SetRearStatusCode(0, c.code));
        } else {
            ASSERT_EQ(unlink(board.Path("/sys/devices/platform/nvp6158c/status0").c_str()), 0);
        }
        rear = new CRearCam(15, "RearCam Driver");
        rear->HDThreadStart(0);
        EXPECT_EQ(PassesToReady(200), c.passes) << c.what;
        EXPECT_EQ(rear->IsConnect(0), c.connected) << c.what;
        EXPECT_EQ(rear->GetDetectRearResolution(0), c.width) << c.what;
        delete rear;
        rear = nullptr;
    }
    EXPECT_TRUE(Reports().empty()) << "readiness itself reports nothing";
}

TEST_F(RearCamDevice, APlugInIsReportedOnceAndDisablesTheDevice)
{
    Start(0);
    ASSERT_EQ(PassesToReady(100), 51);
    rear->Enable();
    Passes(5);
    EXPECT_TRUE(Reports().empty());
    ASSERT_TRUE(hw::SetRearCamera(0, 1920));
    rear->HDThreadPass(0);
    EXPECT_EQ(Reports(), std::vector<int>{APP_MSG_ID_UI_REAR_IN});
    EXPECT_EQ(rear->IsEnable(), 0);
    EXPECT_EQ(rear->IsConnect(0), 1);
    EXPECT_EQ(rear->GetDetectRearResolution(0), 1920);
    Passes(10);
    rear->Enable();
    Passes(10);
    EXPECT_TRUE(Reports().empty()) << "the same camera is not reported again";
    ASSERT_TRUE(hw::SetRearCamera(0, 0));
    rear->HDThreadPass(0);
    EXPECT_EQ(Reports(), std::vector<int>{APP_MSG_ID_UI_REAR_OUT});
    EXPECT_EQ(rear->IsConnect(0), 0);
}

TEST_F(RearCamDevice, AnotherWidthOnAConnectedInputIsAChange)
{
    Start(1920);
    ASSERT_EQ(PassesToReady(10), 1);
    rear->Enable();
    ASSERT_TRUE(hw::SetRearCamera(0, 2560));
    rear->HDThreadPass(0);
    EXPECT_EQ(Reports(), std::vector<int>{APP_MSG_ID_UI_REAR_DIFFERENT});
    EXPECT_EQ(rear->IsEnable(), 0);
    EXPECT_EQ(rear->GetRearResolution(0), 2560);
}

TEST_F(RearCamDevice, PowerOnSettlesEightSecondsOnceAndASecondPowerOnChangesNothing)
{
    Start(1920);
    ASSERT_EQ(PassesToReady(10), 1);
    EXPECT_EQ(hw::RearPower(), 1);
    rear->Power(false);
    EXPECT_EQ(hw::RearPower(), 0);
    rear->Power(true);
    rear->Enable();
    ASSERT_TRUE(hw::SetRearCamera(0, 0));
    // Settling: 8000 ms in passes of 300 ms; nothing is reported meanwhile.
    Passes(26);
    EXPECT_TRUE(Reports().empty());
    testing::internal::CaptureStdout();
    rear->Power(true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(">>>>> rear camera already power on <<<<<"),
              std::string::npos);
    rear->HDThreadPass(0);   // the 27th pass ends the wait that the first power-on began
    EXPECT_TRUE(Reports().empty()) << "without a recheck the end of the wait only records the state";
    EXPECT_EQ(rear->IsConnect(0), 0);
}

TEST_F(RearCamDevice, ACameraRemovedDuringSleepIsReportedAfterTheWakeUp)
{
    Start(1920);
    ASSERT_EQ(PassesToReady(10), 1);
    rear->Enable();
    rear->Power(false);        // into sleep
    ASSERT_TRUE(hw::SetRearCamera(0, 0));
    rear->Power(true);         // the wake-up road
    rear->WakeupRecheck();
    Passes(26);
    EXPECT_TRUE(Reports().empty());
    rear->HDThreadPass(0);
    EXPECT_EQ(Reports(), std::vector<int>{APP_MSG_ID_UI_REAR_OUT});
    EXPECT_EQ(rear->IsConnect(0), 0);
}

}  // namespace
