// The media set-up and recording control in process, against the media
// framework's stand-in on a simulated board: channel devices and buffers,
// frame rates and GOP, display crops, bit rates, the overlay position, the
// start record by mode, and the callbacks' thresholds and tolerances.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clock_service.h"
#include "harness.h"
#include "ipc_service.h"
#include "media_sim.h"
#include "qmrbb.h"
#include "record.h"
#include "record_option.h"
#include "record_scenario.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// Runs the recorder's set-up and control functions inside the test process. A test puts a record
// in place with UseRecord, calls MediaInit or Start, and then looks at three outputs: the
// parameters from RECORD_VVR_GetMediaParam, the simulator's call log, and the messages that reach
// the fake controller. Info() is the live record shared by the tests and the code under test, so a
// change made through it takes effect at the next call that reads it.
class RecordPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        controller = std::make_unique<kdtest::FakePeer>(1000);
        ASSERT_TRUE(controller->Ok());
        ASSERT_EQ(SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "kdcapture-test"), 1);
        ASSERT_EQ(IPCMessageInit(0, "kdcapture-test"), 1);
        mediasim::Reset();
        RecordLogInit();
        RECORD_VVR_DebugInit();
        UseRecord(recordtest::Record());
        qmr_init(nullptr);
        handle = QMRBB_Init();
        ASSERT_NE(handle, nullptr);
        // The handle is handed over only once it is known to be non-null; the control calls in the
        // tests do not pass one themselves.
        RECORD_VVR_SetHandle(handle);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped early, so the handle may still be null and
        // private IPC may not exist. Both are checked before they are released.
        if (handle != nullptr) QMRBB_Deinit(handle);
        RECORD_VVR_SetHandle(nullptr);
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }
    static KDCAPTURE_INFO* Info() { return GetRecordInfo(); }
    static void UseRecord(const KDCAPTURE_INFO& record)
    {
        // The whole live record is overwritten, so whatever a test changed through Info() before
        // this call is lost. Make such changes after UseRecord and before MediaInit.
        memcpy(Info(), &record, sizeof(record));
        Info()->recordStatus = 0;
        RECORD_VVR_StorageInit();
    }
    // The media set-up of a start of recordType (1 drive, 4 park, 64 live).
    static void MediaInit(int recordType)
    {
        RECORD_REAR_STATUS rear;
        // Copies as many bytes as RECORD_REAR_STATUS has, starting at rearTotal. The fields from
        // rearTotal on must therefore keep the order and layout of that type; moving one would
        // shift the values without a compile error.
        memcpy(&rear, &Info()->rearTotal, sizeof(rear));
        RECORD_VVR_ChReconfig(&rear);
        RECORD_VVR_MediaInit(recordType, &rear, &Info()->fps, &Info()->resolution, &Info()->timelapse,
                             &Info()->adasParam, Info()->motion.frontMotionSense, Info()->motion.rearMotionSense,
                             Info()->adas, 100);
    }
    static int Start(int recordType)
    {
        // Both bit rate tables go into the start, whatever the type. RecordTotalChGetBitrate fills
        // them from the current record, so UseRecord has to come first.
        int drive[KDCAPTURE_CHANNEL_MAX], park[KDCAPTURE_CHANNEL_MAX];
        RecordTotalChGetBitrate(drive, park);
        return RECORD_VVR_Start(recordType, Info()->timelapse, Info()->motion.frontMotionSense,
                                Info()->motion.rearMotionSense, 0, drive, park, 0, 100);
    }
    // Returns a reference and not a copy, so the tests call it again after a new MediaInit instead
    // of keeping the result.
    static const QMRBB_VIDEO_PARAM& Channel(int k) { return RECORD_VVR_GetMediaParam()->vparam[k]; }
    // The last call-log line of a call, and one value of it ("key=value").
    static std::string LastCall(const std::string& call)
    {
        std::string last;
        for (const std::string& line : MediaSimReadLog())
            if (line.rfind(call + " ", 0) == 0) last = line;
        return last;
    }
    static std::string Value(const std::string& line, const std::string& key)
    {
        // The leading space and the "=" pin the key at both ends: "storage[0].timelapse" does not
        // match "storage[0].timelapse_dur=3000", and "timelapse" does not match either of them.
        size_t at = line.find(" " + key + "=");
        // A marker instead of an empty string, so that an absent key cannot pass for a key with an
        // empty value.
        if (at == std::string::npos) return "(missing)";
        // Skips the key and the two characters around it, the space and the "=". The value then
        // runs to the next space or to the end of the line.
        at += key.size() + 2;
        size_t end = line.find(' ', at);
        return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // Counts over the whole log, so a test that wants to show that nothing was called takes the
    // number before and after.
    static int Calls(const std::string& call)
    {
        int n = 0;
        for (const std::string& line : MediaSimReadLog()) n += line.rfind(call + " ", 0) == 0;
        return n;
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> controller;
    QMRBB_HANDLE handle = nullptr;
};

// ---- channels ----

TEST_F(RecordPipeline, RearCamerasGetTheirDevicesAndBuffersBySlot)
{
    // The total is the rear count plus the front camera. Devices go by slot and not by count: one
    // camera in slot 1 still makes two videos, but channel 1 has no device then. The buffers
    // follow the display device: 6 and 4 with one, 7 and 0 without.
    const struct {
        const char* name;
        uint8_t connect[3];
        int count;
        int totalvideo;
        const char* capture1;
        const char* display1;
        int encbufs1;
        int dispbufs1;
        const char* capture2;
    } cases[] = {
        {"one in slot 0", {1, 0, 0}, 1, 2, "/dev/video2", "/dev/video3", 6, 4, nullptr},
        {"two", {1, 1, 0}, 2, 3, "/dev/video2", nullptr, 7, 0, nullptr},
        {"one in slot 1", {0, 1, 0}, 1, 2, nullptr, nullptr, 7, 0, nullptr},
    };
    // Building a std::string from a null pointer is undefined, so null becomes "none" on both
    // sides of the comparison.
    auto text = [](const char* s) { return std::string(s != nullptr ? s : "none"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KDCAPTURE_INFO record = recordtest::Record();
        record.rearTotal = static_cast<uint8_t>(c.count);
        for (int k = 0; k < 3; k++) record.rearConnect[k] = c.connect[k];
        UseRecord(record);
        MediaInit(1);
        const QMRBB_MEDIA_PARAM* m = RECORD_VVR_GetMediaParam();
        EXPECT_EQ(m->totalvideo, c.totalvideo);
        EXPECT_EQ(text(Channel(0).captureDevice), "/dev/video0");
        EXPECT_EQ(text(Channel(0).displayDevice), "/dev/video1");
        EXPECT_EQ(Channel(0).capdispbufs, 5);
        EXPECT_EQ(text(Channel(1).captureDevice), text(c.capture1));
        EXPECT_EQ(text(Channel(1).displayDevice), text(c.display1));
        EXPECT_EQ(Channel(1).capencbufs, c.encbufs1);
        EXPECT_EQ(Channel(1).capdispbufs, c.dispbufs1);
        EXPECT_EQ(Channel(1).channel, 1);
        EXPECT_EQ(Channel(1).streamType, 2);
        EXPECT_EQ(Channel(1).fontOverlayCallback, nullptr);
        // Only the case with two rear cameras has a third video; its entry for channel 2 expects
        // no capture device.
        if (c.totalvideo > 2) {
            EXPECT_EQ(text(Channel(2).captureDevice), text(c.capture2));
        }
        EXPECT_EQ(m->sampleRate, 16000);
        EXPECT_EQ(m->channels, 1);
        EXPECT_EQ(m->audioBitrate, 256000);
    }
}

TEST_F(RecordPipeline, FrameRatesAndGopFollowTheTimelapseSettings)
{
    // The time-lapse capture rate of 5 counts only when timelapseDrive is set; otherwise the rate
    // stays at 15. With a GOP of 0 the capture rate serves as GOP, and the P count of 3 is
    // dropped. The separate time-lapse GOP appears only where the GOP differs from the capture
    // rate and there are P frames: 30 against 15 with 2 gives 30, while 15 against 15, or 30 with
    // no P frames, gives 0.
    const struct {
        const char* name;
        int timelapseDrive;
        uint8_t timelapseCapture;
        uint8_t gop;
        uint8_t pcnt;
        int fps;
        int expectGop;
        int expectTimelapseGop;
        int expectP;
    } cases[] = {
        {"no GOP", 0, 5, 0, 3, 15, 15, 0, 0},
        {"time-lapse capture rate", 1, 5, 0, 0, 5, 5, 0, 0},
        {"GOP with P frames", 0, 5, 30, 2, 15, 30, 30, 2},
        {"GOP of the capture rate", 0, 5, 15, 2, 15, 15, 0, 2},
        {"GOP without P frames", 0, 5, 30, 0, 15, 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KDCAPTURE_INFO record = recordtest::Record();
        record.timelapse.timelapseDrive = static_cast<uint8_t>(c.timelapseDrive);
        record.timelapse.timelapseDriveCapFPS[0] = c.timelapseCapture;
        record.timelapse.timelapseDriveGOP[0] = c.gop;
        record.timelapse.timelapseDrivePCnt[0] = c.pcnt;
        UseRecord(record);
        MediaInit(1);
        EXPECT_EQ(Channel(0).captureFramerate, c.fps);
        EXPECT_EQ(Channel(0).gop, c.expectGop);
        EXPECT_EQ(Channel(0).timelapseGop, c.expectTimelapseGop);
        EXPECT_EQ(RECORD_VVR_GetParam()->video[0].pcnt, c.expectP);
    }
}

// Also when a recording start came before the live one.
TEST_F(RecordPipeline, LiveViewLeavesTheFrontEncodeSizeAndRateToTheFramework)
{
    const struct {
        const char* name;
        int before;   // the start before the live one (0: none)
    } cases[] = {{"the first start", 0}, {"after a drive start", 1}, {"after a park start", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier start fills in the front size and rate. The live start has to put them back
        // to 0 rather than leave the old values standing, while the rear channel keeps its 320 and
        // 15.
        if (c.before) MediaInit(c.before);
        MediaInit(64);
        EXPECT_EQ(Channel(0).encodeWidth, 0);
        EXPECT_EQ(Channel(0).encodeHeight, 0);
        EXPECT_EQ(Channel(0).captureFramerate, 0);
        EXPECT_EQ(Channel(1).encodeWidth, 320);
        EXPECT_EQ(Channel(1).captureFramerate, 15);
    }
}

TEST_F(RecordPipeline, ZoomedWindowIsCroppedOnSixteenPixelSteps)
{
    int x, y, w, h;
    RECORD_VVR_ZoomCrop(800, 480, &x, &y, &w, &h);
    // The four values are 8, 8, 34 and 20 steps of 16. The crop ends at 128 + 544 = 672 across and
    // 128 + 320 = 448 down, so it stays within 800 by 480.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({128, 128, 544, 320}));

    // Set directly in the live record after SetUp's UseRecord, and before MediaInit and
    // RECORD_VVR_SetDisplay build the windows from it.
    Info()->pip.front.zoom = 1;
    MediaInit(1);
    RECORD_VVR_SetDisplay(0);
    const QMRBB_DISPLAY* d = RECORD_VVR_GetDisplayEntries();
    EXPECT_EQ(std::vector<int>({d[0].cropX, d[0].cropY, d[0].cropWidth, d[0].cropHeight}),
              std::vector<int>({128, 128, 544, 320}));
    // An entry without zoom keeps a crop of 0 in place of the full picture size.
    EXPECT_EQ(std::vector<int>({d[1].cropX, d[1].cropWidth}), std::vector<int>({0, 0})) << "rear not zoomed";
    EXPECT_EQ(d[0].rotate, 270);
    EXPECT_EQ(d[0].framerate, Channel(0).captureFramerate);
    EXPECT_EQ(Value(LastCall("QMRBB_SetDisplay"), "count"), "2");

    // Hiding the live display keeps the windows for later.
    RECORD_VVR_Live_Display_Stop(1);
    EXPECT_NE(LastCall("QMRBB_SetDisplay").find("enable=0"), std::string::npos);
    // The call above sends enable=0 to the framework, while the module's own entry stays at 1.
    // Clearing the entry as well would lose which windows were on.
    EXPECT_EQ(RECORD_VVR_GetDisplayEntries()[0].enable, 1);
}

TEST_F(RecordPipeline, BitratesFollowTheModeAndSwitchWithoutARestart)
{
    int drive[4], park[4];
    RecordTotalChGetBitrate(drive, park);
    // Passes in the rates of both modes; each MediaInit below then picks the set of its type:
    // 600000 and 400000 for driving, 500000 and 300000 for parking.
    RECORD_VVR_MediaReconfig(drive, park);
    MediaInit(1);
    EXPECT_EQ(Channel(0).bitrate, 600000);
    EXPECT_EQ(Channel(1).bitrate, 400000);
    MediaInit(4);
    EXPECT_EQ(Channel(0).bitrate, 500000);
    EXPECT_EQ(Channel(1).bitrate, 300000);
    // The last set-up was for parking, so the argument 0 selects the drive rates. They change in
    // the parameters and go to the framework through QMRBB_SetVBitRate, with no further MediaInit.
    RECORD_VVR_SetBitrate(0);
    EXPECT_EQ(Channel(0).bitrate, 600000);
    std::string last = LastCall("QMRBB_SetVBitRate");
    EXPECT_EQ(Value(last, "channel"), "1");
    EXPECT_EQ(Value(last, "bitrate"), "400000");
}

TEST_F(RecordPipeline, OverlayLineIsCentredOnTheFrontPicture)
{
    MediaInit(1);
    char line[256];
    // Builds the line from the same settings as the set-up, because the position depends on its
    // length.
    RECORD_OSD_MakeString(line, sizeof(line), 0, 0, Info()->tempOn, Info()->offReason);
    int length = static_cast<int>(strlen(line));
    // Each character counts as 14 pixels, and 2 are taken off the width of 320. A line of 20
    // characters would start at (320 - 2 - 280) / 2 = 19.
    EXPECT_EQ(Channel(0).textX, (320 - 2 - 14 * length) / 2);
    EXPECT_EQ(Channel(0).textY, 4);
    EXPECT_EQ(Channel(0).fontSize, 20);
    EXPECT_EQ(Channel(0).textOn, 1);
    EXPECT_STREQ(Channel(0).fontPath, "/mnt/blackbox/res/lumo_kp2210_zr_800x480/font/osd.ttf");
    EXPECT_NE(Channel(0).fontOverlayCallback, nullptr);
}

TEST_F(RecordPipeline, CodecClockComesFromTheCardWhenSet)
{
    MediaInit(1);
    // Without a file on the card the clock is 510.
    EXPECT_EQ(Channel(0).customclk, 510);
    std::filesystem::create_directories(board.Path("/mnt/mmc/.CONFIG"));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/codec-clk.txt", "101\n480\n"));
    // The option check has to run after the file is written and before MediaInit, or the channels
    // would keep the earlier clock. The first line of the file goes to channel 0, where 101 comes
    // out as 120; the second goes to channel 1, where 480 passes unchanged.
    RecordStartOptionCheck();
    MediaInit(1);
    EXPECT_EQ(Channel(0).customclk, 120);
    EXPECT_EQ(Channel(1).customclk, 480);
}

// ---- the start record ----

TEST_F(RecordPipeline, StartRecordTakesTheModesDurationsInSeconds)
{
    // Event times come from the parking fields only for the parking type: 4000 ms and 6000 ms
    // become 4 and 6, while driving and live use 2 and 3. Time-lapse parking turns motion
    // detection and the parking lead time off. Its own duration goes the other way, from 3 seconds
    // to 3000.
    const struct {
        const char* name;
        int recordType;
        int timelapsePark;
        const char* startrtype;
        const char* prvevt;
        const char* evtdur;
        const char* prvprk;
        const char* parkcontrol;
        const char* timelapse;
        const char* timelapseDur;
    } cases[] = {
        {"drive", 1, 0, "1", "2", "3", "1", "1", "0", "0"},
        {"motion parking", 4, 0, "16", "4", "6", "1", "1", "0", "0"},
        {"time-lapse parking", 4, 1, "4", "4", "6", "0", "0", "1", "3000"},
        {"live", 64, 0, "16", "2", "3", "1", "1", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KDCAPTURE_INFO record = recordtest::Record();
        record.duration.parkPreDuration = 1000;
        record.duration.parkEventPreDuration = 4000;
        record.duration.parkEventDuration = 6000;
        record.timelapse.timelapsePark = static_cast<uint8_t>(c.timelapsePark);
        record.timelapse.timelapseParkDuration = 3;
        UseRecord(record);
        ASSERT_EQ(Start(c.recordType), 0);
        std::string start = LastCall("QMRBB_Start");
        EXPECT_EQ(Value(start, "storage[0].startrtype"), c.startrtype);
        EXPECT_EQ(Value(start, "storage[0].infdur"), "5");
        EXPECT_EQ(Value(start, "storage[0].prvevt"), c.prvevt);
        EXPECT_EQ(Value(start, "storage[0].evtdur"), c.evtdur);
        EXPECT_EQ(Value(start, "storage[0].prvprk"), c.prvprk);
        EXPECT_EQ(Value(start, "parkcontrol"), c.parkcontrol);
        EXPECT_EQ(Value(start, "usemd"), c.parkcontrol);
        EXPECT_EQ(Value(start, "storage[0].timelapse"), c.timelapse);
        EXPECT_EQ(Value(start, "storage[0].timelapse_dur"), c.timelapseDur);
        EXPECT_EQ(Value(start, "storage[0].rtype"), "15");
        EXPECT_EQ(Value(start, "storage[0].name"), "SD-1");
        // This is 150 * 1024 * 1024 bytes.
        EXPECT_EQ(Value(start, "storage[0].maxfilesize"), "157286400");
        EXPECT_EQ(RECORD_VVR_Stop(), 0);
    }
    // Only the first start after the set-up drops the first second.
    std::vector<std::string> drops;
    // The log still holds the starts of the four cases, in order, because the loop does not reset
    // the simulator.
    for (const std::string& line : MediaSimReadLog())
        if (line.rfind("QMRBB_Start ", 0) == 0) drops.push_back(Value(line, "initdropms"));
    EXPECT_EQ(drops, std::vector<std::string>({"1000", "0", "0", "0"}));
    // Forgets that a start has taken place, so the next one counts as the first again and drops
    // 1000 ms.
    RECORD_VVR_ClearStarted();
    ASSERT_EQ(Start(1), 0);
    EXPECT_EQ(Value(LastCall("QMRBB_Start"), "initdropms"), "1000");
    RECORD_VVR_Stop();
}

TEST_F(RecordPipeline, CardKindsAndBackEndShapeTheStorageEntry)
{
    // The type value is a sum of bits: 15 is 8 + 4 + 2 + 1, and turning events off takes away the
    // 2, leaving 13. Mode 2 differs from mode 0 in the repair flag, mode 3 in having no file name
    // callback.
    const struct {
        const char* name;
        const char* mode;
        int evtEnable;
        const char* rtype;
        const char* repairmode;
        const char* nameOperation;
    } cases[] = {
        {"card file manager", "0", 1, "15", "0", "set"},
        {"events off", "0", 0, "13", "0", "set"},
        {"preallocated list, repair mode", "2", 1, "15", "1", "set"},
        {"preallocated list without names", "3", 1, "15", "0", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is in the environment before both the storage set-up in UseRecord and the start
        // itself.
        setenv("KLV_VFLIST_MODE", c.mode, 1);
        KDCAPTURE_INFO record = recordtest::Record();
        record.sdRatio[0].evtEnable = static_cast<uint8_t>(c.evtEnable);
        UseRecord(record);
        ASSERT_EQ(Start(1), 0);
        std::string start = LastCall("QMRBB_Start");
        EXPECT_EQ(Value(start, "storage[0].rtype"), c.rtype);
        EXPECT_EQ(Value(start, "storage[0].repairmode"), c.repairmode);
        EXPECT_EQ(Value(start, "storage[0].getFileName[0]"), c.nameOperation);
        EXPECT_EQ(Value(start, "storage[0].newFileOpened"), "set");
        EXPECT_EQ(start.find("storage[1]."), std::string::npos) << "no second card";
        RECORD_VVR_Stop();
    }
    // The environment belongs to the whole process, so the last mode would otherwise carry over
    // into the tests that follow.
    unsetenv("KLV_VFLIST_MODE");
}

TEST_F(RecordPipeline, RefusedStartIsReportedAndEndsTheCommandThread)
{
    // Set by hand because no command thread runs in this process; the test can then see the
    // refused start clear it.
    recordContext.threadRun = 1;
    ASSERT_EQ(SendMediaSimCommand("fail QMRBB_Start"), 1);
    EXPECT_NE(Start(1), 0);
    IPC_MESSAGE report;
    ASSERT_TRUE(controller->WaitFor(1123, kdtest::kPatienceMs, &report));
    EXPECT_EQ(recordtest::Param(report), -1);
    EXPECT_EQ(recordContext.threadRun.load(), 0);
    SYSTEM_MESSAGE exit;
    memset(&exit, 0, sizeof(exit));
    // Besides the report to the controller, the refusal leaves a message on the internal queue. It
    // carries 1091, the number the controller otherwise gets when a recording has stopped.
    ASSERT_GT(SystemMessageReceive(&exit, RECORD_MSG_TYPE_SYSTEM, 1), 0);
    EXPECT_EQ(exit.param1, 1091);
}

// ---- callbacks ----

TEST_F(RecordPipeline, MotionFromTheThresholdOnAsksOncePerSecond)
{
    // Puts the motion settings in force, with a threshold of 6: a value of 5 is ignored and 6
    // already asks.
    RECORD_VVR_Set_MD_Param(Info()->motion);
    Info()->recordStatus = 1;
    Info()->recordMode = 1;
    RECORD_VVR_Motion_Callback(handle, 0, 5);
    EXPECT_FALSE(controller->WaitFor(1106, 300)) << "below the threshold";
    // Two motions in the same calendar second ask once.
    for (int attempt = 0; attempt < 5; attempt++) {
        controller->Clear();
        // Forgets the time of the last request; otherwise a repeated attempt within the same
        // second would be held back by the limit under test.
        recordContext.motionTime = 0;
        time_t second = Clock_GetSystemTime();
        RECORD_VVR_Motion_Callback(handle, 0, 6);
        RECORD_VVR_Motion_Callback(handle, 0, 50);
        // If the clock moved on between the two callbacks, two requests would be correct, so the
        // attempt says nothing and is repeated.
        if (Clock_GetSystemTime() != second) continue;
        EXPECT_TRUE(controller->WaitFor(1106));
        EXPECT_FALSE(controller->WaitForCount(1106, 2, 300));
        break;
    }
    // Not while an event runs, nor while driving.
    const struct {
        uint32_t mode;
        uint32_t event;
    } skips[] = {{1, 2}, {0, 0}};
    for (const auto& s : skips) {
        controller->Clear();
        // With the last request forgotten, silence can only come from the mode or the running
        // event, not from the limit of one per second.
        recordContext.motionTime = 0;
        Info()->recordMode = s.mode;
        Info()->eventStatus = s.event;
        RECORD_VVR_Motion_Callback(handle, 0, 50);
        EXPECT_FALSE(controller->WaitFor(1106, 300)) << "mode " << s.mode << " event " << s.event;
    }
}

TEST_F(RecordPipeline, PassingStopErrorsAreReportedFromTheFifthOn)
{
    auto errors = [&](int error, int times) {
        for (int i = 0; i < times; i++) RECORD_VVR_StopCallback(handle, error, "stop");
    };
    // Four errors stay silent, then the fifth and the sixth are each reported, which makes two
    // messages. Error 0 starts the count again, so four more add none. Error 28 is not held back
    // and is reported the first time.
    errors(67, 4);
    EXPECT_FALSE(controller->WaitFor(1113, 300));
    errors(67, 2);
    ASSERT_TRUE(controller->WaitForCount(1113, 2));
    errors(0, 1);
    errors(67, 4);
    EXPECT_FALSE(controller->WaitForCount(1113, 3, 300)) << "error 0 cleared the count";
    errors(28, 1);
    IPC_MESSAGE last;
    memset(&last, 0, sizeof(last));
    ASSERT_TRUE(controller->WaitForCount(1113, 3));
    // Keeps the last matching message in order of arrival, which is the report of error 28.
    for (const auto& r : controller->Messages())
        if (r.message.id == 1113) last = r.message;
    EXPECT_EQ(recordtest::Param(last), 28);
    EXPECT_EQ(Info()->offReason, 11);
}

TEST_F(RecordPipeline, AnalysisRecordsByType)
{
    // Type 5 has to fail before the framework is called, so the number of control calls must not
    // move.
    int before = Calls("QMRBB_AdasControl");
    EXPECT_NE(RECORD_VVR_SetAdasStartStop(5), 0);
    EXPECT_EQ(Calls("QMRBB_AdasControl"), before) << "a bad type changes nothing";
    EXPECT_EQ(RECORD_VVR_SetAdasStartStop(1), 0);
    EXPECT_EQ(Value(LastCall("QMRBB_AdasControl"), "lane.enable"), "1");
    EXPECT_EQ(Value(LastCall("QMRBB_AdasControl"), "stopngo.enable"), "0");
    // Type 1 turns on the lane analysis alone, type 3 also hands over the weight file for stopngo,
    // and 0 turns everything checked here off, motion detection included.
    EXPECT_EQ(RECORD_VVR_SetAdasStartStop(3), 0);
    EXPECT_EQ(Value(LastCall("QMRBB_AdasControl"), "stopngo.weightPath"), "/mnt/blackbox/adas/weight.dat");
    EXPECT_EQ(RECORD_VVR_SetAdasStartStop(0), 0);
    std::string off = LastCall("QMRBB_AdasControl");
    EXPECT_EQ(Value(off, "lane.enable"), "0");
    EXPECT_EQ(Value(off, "stopngo.enable"), "0");
    EXPECT_EQ(Value(off, "md[0].enable"), "0");
    // The motion settings go in before the start, since the control call made by
    // RECORD_VVR_MD_Start carries their threshold and option.
    RECORD_VVR_Set_MD_Param(Info()->motion);
    RECORD_VVR_MD_Start();
    EXPECT_EQ(Value(LastCall("QMRBB_AdasControl"), "md[0].enable"), "1");
    EXPECT_EQ(Value(LastCall("QMRBB_AdasControl"), "md[0].threshold"), "6");
    EXPECT_EQ(Value(LastCall("QMRBB_AdasControl"), "md[0].option"), "10");
}

}  // namespace
