// The accelerometer: the chip probe, the sample encodings, the impact trigger,
// the record-mode sensitivity, the forced and analysed notices (312) and the
// wake-on-motion set-up. Cycles are stepped by hand on a 10 ms clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "app_message.h"
#include "battery.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "gsensor.h"
#include "harness.h"
#include "hw_sim.h"
#include "park_analysis.h"
#include "test_main.h"

namespace {

// The settings the device reads, as a test sets them.
int fakeGaps[2][3] = {{100, 100, 100}, {100, 100, 100}};
int fakeDriveOn = 1;

// Row 0 holds the drive gaps and row 1 the park gaps; any non-zero mode picks row 1. The chip is
// ignored, so a gap that differs between chips was changed by the device itself.
int FakeSensitivity(int mode, int chip, int* x, int* y, int* z)
{
    *x = fakeGaps[mode ? 1 : 0][0];
    *y = fakeGaps[mode ? 1 : 0][1];
    *z = fakeGaps[mode ? 1 : 0][2];
    return 2;
}

int FakeDriveMode(int which)
{
    return fakeDriveOn;
}

// Handed over by address, so it lives at file scope and outlasts each device that uses it.
const GSENSOR_SETTINGS fakeSettings = {FakeSensitivity, FakeDriveMode};

// One reading in counts, 256 to 1 g. At rest z carries gravity, which is why kRest is 256 there
// and not 0.
struct Sample {
    int x, y, z;
};
const Sample kRest = {0, 0, 256};

// An accelerometer on a scripted bus (an MXC6655XA: plain big-endian samples),
// switched on as the controller does at a recording start.
class GsensorDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(sink.Ok());
        // Tests overwrite these file-level values, so each one starts again from a gap of 100 and
        // drive events on.
        fakeGaps[0][0] = fakeGaps[0][1] = fakeGaps[0][2] = 100;
        fakeGaps[1][0] = fakeGaps[1][1] = fakeGaps[1][2] = 100;
        fakeDriveOn = 1;
        devtest::FakeChip& chip = bus.Chip(0x15);
        // Register 0x0F identifies the chip to the probe, and 0x03 returns the samples. Each read
        // of 0x03 takes one entry from the queue; with the queue empty the chip reports rest, so a
        // read beyond the script cannot look like a knock.
        chip.answer = [this](int reg, unsigned len) -> std::vector<unsigned char> {
            if (reg == 0x0F) return {0x05};
            if (reg != 0x03) return {};
            Sample s = kRest;
            if (!queue.empty()) {
                s = queue.front();
                queue.pop_front();
            }
            return devtest::Mxc6655Bytes(s.x, s.y, s.z);
        };
        CGsensor::SetHandStepped(1);
        CBattery::SetHandStepped(1);
        CGsensor::SetSettings(&fakeSettings);
        // The settings and hand stepping are in place before the device exists, and the bus is
        // scripted before ThreadStart, after which the chip type is already known. The globals
        // have to point at this test's devices while it runs, as DeviceDrvStartWithRecord is given
        // none.
        device = new CGsensor(DEVICE_ID_GSENSOR, "Gsensor Driver");
        gsensorDrv = device;
        batteryDrv = new CBattery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
        others = new devtest::ControllerDevices();
        device->ThreadStart();
        ASSERT_EQ(device->GetChipType(), GSENSOR_CHIP_MXC6655XA);
    }
    // Both globals are cleared, so neither keeps pointing at a deleted device. The settings go
    // back to null after the device that reads them is gone, and both hand-stepping switches are
    // turned off for later tests.
    void TearDown() override
    {
        delete others;
        delete batteryDrv;
        batteryDrv = nullptr;
        gsensorDrv = nullptr;
        delete device;
        CGsensor::SetSettings(nullptr);
        CGsensor::SetHandStepped(0);
        CBattery::SetHandStepped(0);
    }

    // Runs `count` cycles 10 ms apart, each reading `s`; returns the times (ms) of new 285 posts.
    std::vector<int64_t> Run(int count, Sample s)
    {
        // Each cycle gets exactly one queued sample. The clock moves before the cycle and the sink
        // is drained after it, so a post is stamped with the time of the cycle that made it.
        // Improve notices are not returned but pile up in the member, which a test clears before
        // it counts again.
        std::vector<int64_t> posts;
        for (int i = 0; i < count; i++) {
            queue.push_back(s);
            now += 10;
            device->Cycle(now);
            for (const devtest::Post& p : sink.Drain()) {
                if (p.id == APP_MSG_ID_UI_GSENSOR) posts.push_back(now);
                if (p.id == APP_MSG_ID_UI_GSENSOR_IMPROVE) improve.push_back(p);
            }
        }
        return posts;
    }
    // A shaking: the x axis swings by +-`amplitude` from sample to sample.
    std::vector<int64_t> Shake(int count, int amplitude)
    {
        std::vector<int64_t> posts;
        for (int i = 0; i < count; i++) {
            // Even steps are negative, so a shaking starts at -amplitude. Neighbouring samples lie
            // twice the amplitude apart: 150 gives a gap of 300.
            std::vector<int64_t> p = Run(1, {i % 2 ? amplitude : -amplitude, 0, 256});
            posts.insert(posts.end(), p.begin(), p.end());
        }
        return posts;
    }

    devtest::PostSink sink;
    devtest::FakeBus bus;
    std::deque<Sample> queue;
    CGsensor* device = nullptr;
    devtest::ControllerDevices* others = nullptr;
    std::vector<devtest::Post> improve;
    // Milliseconds of the hand-driven clock. It carries on from one Run to the next, so 101 cycles
    // move it by 1010.
    int64_t now = 10000;
};

}  // namespace

// A sample stays in the window for about a second, and its gap counts that long. After 101 rest
// samples the first knock has left, so the second one posts; after 50 it is still there, the gap
// never fell back, and the second is held. On z the gap is measured from gravity: 400 - 256 = 144,
// over the trigger of 100.
TEST_F(GsensorDevice, TriggerTable)
{
    struct {
        const char* name;
        std::vector<std::pair<int, Sample>> steps;   // cycles, sample
        size_t posts;
    } cases[] = {
        {"a knock posts once; the rest of its second is Cancel", {{1, {200, 0, 256}}, {150, kRest}}, 1},
        {"a gap equal to the trigger is over", {{1, {100, 0, 256}}, {150, kRest}}, 1},
        {"a gap one below the trigger is not", {{1, {99, 0, 256}}, {150, kRest}}, 0},
        {"y and z axes trigger too", {{1, {0, -100, 256}}, {150, kRest}, {1, {0, 0, 400}}, {150, kRest}}, 2},
        {"a second knock after the gaps fell back posts again within 3 s",
         {{1, {200, 0, 256}}, {101, kRest}, {1, {-200, 0, 256}}, {50, kRest}}, 2},
        {"a second knock while the first is in the window is held", {{1, {200, 0, 256}}, {50, kRest},
                                                                       {1, {-200, 0, 256}}, {50, kRest}}, 1},
    };
    for (const auto& c : cases) {
        // The pair (0, 1) starts drive recording; the park tests below pass (1, 0).
        DeviceDrvStartWithRecord(0, 1);
        Run(101, kRest);   // the window fills
        size_t posts = 0;
        for (const auto& step : c.steps) posts += Run(step.first, step.second).size();
        EXPECT_EQ(posts, c.posts) << c.name;
        // Lets the last knock leave the window before recording stops. The count has been compared
        // by now, so nothing posted here belongs to a row.
        Run(120, kRest);
        DeviceDrvStopWithRecord();
    }
}

// The hold is counted in whole seconds, not in elapsed time. A post at 20990 falls in second 20,
// so the next is due when second 23 begins, 2010 ms later; from 20000 it takes the full 3000 ms.
// Each row shakes for 1000 cycles, just under 10 s, which leaves room for four posts.
TEST_F(GsensorDevice, ShakingRepeatsOnWholeSecondsOfTheMonotonicClock)
{
    struct {
        int64_t start;      // ms of the first shaken cycle
        std::vector<int64_t> posts;
    } cases[] = {
        {20000, {20000, 23000, 26000, 29000}},
        {20990, {20990, 23000, 26000, 29000}},   // the first hold is cut to 2.01 s by the second boundary
    };
    for (const auto& c : cases) {
        DeviceDrvStartWithRecord(0, 1);
        Run(101, kRest);
        // Run adds 10 before its first cycle, so this places the first shaken sample exactly at
        // the start time.
        now = c.start - 10;
        std::vector<int64_t> posts = Shake(1000, 150);
        EXPECT_EQ(posts, c.posts) << "start " << c.start;
        Run(120, kRest);
        DeviceDrvStopWithRecord();
    }
}

// Judging needs 100 earlier samples in the window. Shaking by 200 is far over the trigger of 100,
// so the silence of the first 100 cycles can come only from the window not being full.
TEST_F(GsensorDevice, NothingIsJudgedInTheFirstHundredSamplesAfterEnabling)
{
    DeviceDrvStartWithRecord(0, 1);
    std::vector<int64_t> posts = Shake(100, 200);
    EXPECT_TRUE(posts.empty());
    posts = Shake(1, 200);
    EXPECT_EQ(posts.size(), 1u) << "the 101st sample is the first judged";

    // Disabling empties the window: after a new Enable another 100 samples pass.
    device->Disable();
    // Had these five cycles or the older samples stayed in the window, judging would begin before
    // the hundredth sample after Enable, and the shaking below would post.
    Run(5, kRest);
    device->Enable();
    EXPECT_TRUE(Shake(100, 200).empty());
}

// Events need all three gaps to be non-zero: one zero on y or x switches them off and the loaded
// gaps read 0. The drive switch matters in mode 0 alone, as the last two rows show with the switch
// off: mode 0 is off, mode 1 stays on.
TEST_F(GsensorDevice, RecordModeLoadsTheGapsAndSwitchesEventsOff)
{
    struct {
        int mode;
        int gaps[3];
        int driveOn;
        int on;
    } cases[] = {
        {0, {120, 130, 140}, 1, 1}, {1, {60, 70, 80}, 1, 1}, {0, {120, 0, 140}, 1, 0},
        {1, {0, 70, 80}, 1, 0},     {0, {120, 130, 140}, 0, 0}, {1, {60, 70, 80}, 0, 1},
    };
    for (const auto& c : cases) {
        // The fake settings are changed first, because SetRecordMode is the call that reads them.
        for (int a = 0; a < 3; a++) fakeGaps[c.mode][a] = c.gaps[a];
        fakeDriveOn = c.driveOn;
        device->SetRecordMode(c.mode);
        int x, y, z;
        device->GetTriggerGap(&x, &y, &z);
        EXPECT_EQ(device->IsEventOn(), c.on) << "mode " << c.mode;
        EXPECT_EQ(x, c.on ? c.gaps[0] : 0);
        EXPECT_EQ(z, c.on ? c.gaps[2] : 0);
    }
    // With events off a knock posts nothing.
    fakeGaps[0][1] = 0;
    // The drive start loads the mode 0 row again, now with a zero y gap, and fakeDriveOn is still
    // 0 from the last row. The knock moves all three axes by 256 or more, so its size cannot be
    // the reason for the silence.
    DeviceDrvStartWithRecord(0, 1);
    Run(101, kRest);
    EXPECT_TRUE(Run(1, {400, 400, 0}).empty());
}

// The first byte mostly repeats the forced kind, but 0 is sent as 1, 9 is sent as 6, and 5 goes
// out as 1 with level 2. The strength follows the level: 30, 70 and 100 for levels 1, 2 and 3.
TEST_F(GsensorDevice, ForcedNoticeTable)
{
    struct {
        int kind;
        unsigned char bytes[4];   // kind, level, confidence, strength value
    } cases[] = {
        {0, {1, 1, 50, 30}},  {1, {1, 1, 50, 30}},   {2, {2, 2, 60, 70}},  {3, {3, 3, 70, 100}},
        {4, {4, 3, 10, 100}}, {5, {1, 2, 10, 70}},   {6, {6, 3, 10, 100}}, {9, {6, 3, 10, 100}},
    };
    device->SetAIV2Enable(1);
    DeviceDrvStartWithRecord(1, 0);
    Run(101, kRest);
    for (const auto& c : cases) {
        // Run only appends to this list, so without the clear the count of one would fail from the
        // second row on.
        improve.clear();
        device->ForceAIGsensorEvent(c.kind);
        Run(2, kRest);
        ASSERT_EQ(improve.size(), 1u) << "kind " << c.kind;
        EXPECT_EQ(improve[0].param1, 5);
        ASSERT_GE(improve[0].data.size(), 4u);
        for (int b = 0; b < 4; b++) EXPECT_EQ(improve[0].data[b], c.bytes[b]) << "kind " << c.kind << " byte " << b;
    }

    // In drive mode the forced kind waits for the next park cycle.
    improve.clear();
    DeviceDrvStartWithRecord(0, 1);
    Run(101, kRest);
    device->ForceAIGsensorEvent(3);
    Run(50, kRest);
    EXPECT_TRUE(improve.empty());
    DeviceDrvStartWithRecord(1, 0);
    Run(101, kRest);
    // The kind is used up when it is sent: 101 park cycles ran, yet there is one notice. It also
    // survived the change from drive to park recording.
    ASSERT_EQ(improve.size(), 1u);
    EXPECT_EQ(improve[0].data[0], 3);
}

// Pushes the car hard enough for the analysis to report an event by itself, then compares the
// posted bytes with the notice block the analysis left in AI_Notice.
TEST_F(GsensorDevice, AnalysedImpactIsPostedAs312WithTheNoticeMapped)
{
    device->SetAIV2Enable(1);
    DeviceDrvStartWithRecord(1, 0);
    Run(101 + 1 + 500, kRest);   // window, analysis reset, calibration
    // 384 counts are 1.5 g, held for 300 cycles or 3 s. The calibration has to finish at rest
    // first, or the push would become part of it.
    Run(300, {384, 0, 256});     // a sustained push of 1.5 g on x
    signed char notice[AI_NOTICE_SIZE] = {0};
    for (int i = 0; i < 1500 && improve.empty(); i++) {
        Run(1, kRest);
        // Keeps the latest block whose level is not 1, since the shared block may be rewritten by
        // a later cycle. The copy comes before the loop looks at improve again, so the cycle that
        // posts is covered too. If nothing is ever copied, the level stays 0 and the assertion
        // below fails.
        if (AI_Notice[AI_NOTICE_LEVEL] != 1) memcpy(notice, AI_Notice, sizeof(notice));
    }
    ASSERT_EQ(improve.size(), 1u);
    ASSERT_GE(notice[AI_NOTICE_LEVEL], 2) << "the analysis reported an event";
    // Analysis levels 2, 3 and 4 are sent as 1, 2 and 3. The final check for 3 therefore means
    // that the analysis gave level 4.
    const int levelToStrength[5] = {0, 0, 1, 2, 3};
    EXPECT_EQ(improve[0].param1, 5);
    ASSERT_EQ(improve[0].data.size(), 7u) << "the receive takes the whole block: four bytes and the empty text";
    // The block holds signed chars and the post unsigned ones; without the cast a value above 127
    // would compare as negative.
    EXPECT_EQ(improve[0].data[0], static_cast<unsigned char>(notice[AI_NOTICE_DIRECTION]));
    EXPECT_EQ(improve[0].data[1], levelToStrength[notice[AI_NOTICE_LEVEL]]);
    EXPECT_EQ(improve[0].data[2], static_cast<unsigned char>(notice[AI_NOTICE_CONFIDENCE]));
    EXPECT_EQ(improve[0].data[3], static_cast<unsigned char>(notice[AI_NOTICE_STRENGTH]));
    EXPECT_EQ(improve[0].data[3], 100) << "1.5 g is past 0.7 g";
    EXPECT_EQ(improve[0].data[1], 3);
}

// Raw output bytes of each chip decode to the sample the chip's layout gives.
TEST(GsensorSamples, EncodingOfEachChip)
{
    // Apart from the ADXL345, a count is the signed 16-bit value divided by 64: the BMA253 bytes
    // C0 7F are 0x7FC0, or 511. Most chips also have their axes turned. For the BMA253 the third
    // pair becomes x, the first y and the second z; the ADXL345 does the same but negates y, so
    // its 0x0200 gives -512.
    struct {
        const char* chip;
        unsigned address;
        unsigned char idReg, idValue, dataReg;
        std::vector<unsigned char> bytes;
        ACC expected;
    } cases[] = {
        {"ADXL345", 0x53, 0x00, 0xE5, 0x32, {0x00, 0x02, 0xFF, 0x01, 0x10, 0xFF}, {-240, -512, 511}},
        {"BMA250E", 0x18, 0x00, 0xF9, 0x02, {0xC0, 0x7F, 0x00, 0x80, 0x40, 0xFF}, {-3, 511, -512}},
        {"BMA253", 0x18, 0x00, 0xFA, 0x02, {0xC0, 0x7F, 0x00, 0x80, 0x40, 0xFF}, {-3, 511, -512}},
        {"DA280", 0x26, 0x01, 0x13, 0x02, {0x00, 0x40, 0xFC, 0xFF, 0x00, 0x80}, {-512, -1, 256}},
        {"DA280S", 0x27, 0x01, 0x13, 0x02, {0x00, 0x40, 0xFC, 0xFF, 0x00, 0x80}, {-512, -1, 256}},
        {"MC3416P", 0x4C, 0x18, 0xA0, 0x0D, {0x40, 0x7F, 0x00, 0xC0, 0xC0, 0x00, 0x00}, {3, 509, -256}},
        {"MXC6655XA", 0x15, 0x0F, 0x05, 0x03, {0x80, 0x00, 0x7F, 0xC0, 0x04, 0x00, 0x19}, {-512, 511, 16}},
    };
    CGsensor::SetHandStepped(1);
    for (const auto& c : cases) {
        // A new bus for each row, so a chip from an earlier row cannot answer the probe first.
        devtest::FakeBus bus;
        bus.Chip(c.address).reads[c.idReg] = {c.idValue};
        bus.Chip(c.address).reads[c.dataReg] = c.bytes;
        CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
        ASSERT_EQ(device.Gsensor_Init(), 1) << c.chip;
        ACC sample;
        ASSERT_EQ(device.Gsensor_Read(&sample), 1) << c.chip;
        EXPECT_EQ(sample.x, c.expected.x) << c.chip;
        EXPECT_EQ(sample.y, c.expected.y) << c.chip;
        EXPECT_EQ(sample.z, c.expected.z) << c.chip;
        float gx, gy, gz;
        // The g values come from the last cycle, not from Gsensor_Read. The scripted registers
        // repeat, so the cycle sees the same sample: -240 counts are -0.9375 g.
        device.Cycle(100);
        device.GetGValueFloat(&gx, &gy, &gz);
        EXPECT_FLOAT_EQ(gx, c.expected.x / 256.0f) << c.chip;
    }
    CGsensor::SetHandStepped(0);
}

// The chips of the simulated board: each is found in probe order, and the
// sample it is given comes back through its own encoding.
TEST(GsensorProbe, ProbeTableOnTheBoardsChips)
{
    // The reset column makes the chip need a soft reset or never complete one. The BMA250E row
    // expects the BMA253 attempt to fail with f9 before its own chip is found, and the DA280S is
    // reported under the DA280 type.
    struct {
        const char* chip;
        const char* reset;
        int found;
        int type;
        const char* line;
    } cases[] = {
        {"DA280S", "", 1, GSENSOR_CHIP_DA280, "DA280S is detected(Auto)."},
        {"BMA253", "", 1, GSENSOR_CHIP_BMA253, "BMA253 is detected(Auto)."},
        {"BMA253", "needed", 1, GSENSOR_CHIP_BMA253, "BMA253 softreset ok(0)"},
        {"DA280", "", 1, GSENSOR_CHIP_DA280, "DA280 is detected(Auto)."},
        {"MC3416P", "", 1, GSENSOR_CHIP_MC3416P, "MC3416P is detected(Auto)."},
        {"MXC6655XA", "", 1, GSENSOR_CHIP_MXC6655XA, "XC6655XA is detected(Auto)."},
        {"BMA250E", "", 1, GSENSOR_CHIP_BMA250E, "BMA253 softreset finally fail(10). data:f9"},
        {"ADXL345", "", 1, GSENSOR_CHIP_ADXL345, "ADXL345 is detected(Auto)."},
        {"DA280", "never", 0, GSENSOR_CHIP_NONE, "DA280 softreset finally fail(10). data:0"},
        {"none", "", 0, GSENSOR_CHIP_NONE, "[Error] Gsensor device is unknown. What???"},
    };
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    CGsensor::SetHandStepped(1);
    for (const auto& c : cases) {
        ASSERT_TRUE(hw::SetAccelChip(c.chip, c.reset, 0));   // without noise: the file's samples exactly
        // The values -512 and 511 are the ends of the ten-bit range, so a lost sign or a wrong
        // shift shows up. The first read must return the first line, which means the probe may not
        // use up any samples.
        ASSERT_TRUE(board.WriteFile("/sim/accel.samples", "100 -200 300\n-512 511 0\n"));
        CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
        testing::internal::CaptureStdout();
        int found = device.Gsensor_Init();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(found, c.found) << c.chip << " " << c.reset;
        EXPECT_EQ(device.GetChipType(), c.type) << c.chip;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.chip << " " << c.reset << "\n" << out;
        if (!found) continue;
        ACC first, second, rest;
        ASSERT_EQ(device.Gsensor_Read(&first), 1);
        ASSERT_EQ(device.Gsensor_Read(&second), 1);
        ASSERT_EQ(device.Gsensor_Read(&rest), 1);
        EXPECT_EQ(first.x, 100) << c.chip;
        EXPECT_EQ(first.y, -200) << c.chip;
        EXPECT_EQ(first.z, 300) << c.chip;
        EXPECT_EQ(second.x, -512) << c.chip;
        EXPECT_EQ(second.y, 511) << c.chip;
        EXPECT_EQ(rest.z, 256) << c.chip << ": at rest after the file";
    }
    CGsensor::SetHandStepped(0);
}

// The board's chip feels what the car does: its own noise at rest, a knock
// that rings and dies away, a push of one half-sine, and a tilt that stays.
TEST(GsensorProbe, TheBoardsChipFeelsItsNoiseKnocksAndTilts)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    CGsensor::SetHandStepped(1);
    ASSERT_TRUE(hw::SetAccelChip("DA280"));
    CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
    ASSERT_EQ(device.Gsensor_Init(), 1);
    // Reads the chip directly without running cycles, so consecutive calls continue the same
    // stream of samples.
    auto read = [&](int count) {
        std::vector<ACC> samples;
        for (int i = 0; i < count; i++) {
            ACC s;
            EXPECT_EQ(device.Gsensor_Read(&s), 1);
            samples.push_back(s);
        }
        return samples;
    };
    // At rest: about 1.5 mg RMS per axis, below half a count, so the counts
    // mostly stay and now and then step by one.
    std::vector<ACC> rest = read(2000);
    double square = 0;
    int moved = 0;
    for (const ACC& s : rest) {
        // Gravity is taken off z first, and the mean over three axes gives one figure per sample.
        // The limits below, 0.0008 and 0.003 g, are about 0.2 and 0.8 counts.
        square += (s.x * s.x + s.y * s.y + (s.z - 256) * (s.z - 256)) / 3.0;
        if (s.x != 0) moved++;
        EXPECT_LE(std::abs(s.x), 3);
    }
    double rms = std::sqrt(square / rest.size()) / 256.0;
    EXPECT_GT(rms, 0.0008);
    EXPECT_LT(rms, 0.003);
    EXPECT_GT(moved, 20) << "the noise shows in the counts";

    // The peak is 1.2 g times 256, or 307 counts. Noise and rounding are allowed 3 counts either
    // way.
    struct {
        hw::AccelMotionKind kind;
        int peak;            // largest x in counts
        bool swingsBack;     // a lobe of the other sign follows
    } knocks[] = {{hw::AccelMotionKind::Ring, 307, true}, {hw::AccelMotionKind::Pulse, 307, false}};
    for (const auto& k : knocks) {
        hw::AccelMotion motion;
        motion.kind = k.kind;
        motion.x = 1.2;
        motion.ms = 50;
        ASSERT_TRUE(hw::WriteAccelMotion(motion));
        std::vector<ACC> felt = read(100);
        int largest = 0, lowest = 0;
        for (int i = 0; i < 50; i++) {
            largest = std::max(largest, felt[i].x);
            lowest = std::min(lowest, felt[i].x);
        }
        EXPECT_NEAR(largest, k.peak, 3) << hw::AccelMotionName(k.kind);
        if (k.swingsBack) {
            EXPECT_LT(lowest, -100) << "the ringing swings back";
        } else {
            EXPECT_GT(lowest, -5) << "one half-sine";
        }
        for (int i = 60; i < 100; i++) EXPECT_LE(std::abs(felt[i].x), 3) << "died away, sample " << i;
    }

    // A tilt of 5 degrees toward +x over half a second: x settles at
    // sin(5 degrees) = 0.087 g (22 counts) and stays there.
    ASSERT_TRUE(hw::WriteTilt(5, 0, 500));
    // Skips the half second in which the tilt builds up. Averaging 300 samples then recovers the
    // fraction that whole counts hide: 0.0872 x 256 = 22.3.
    read(50);
    std::vector<ACC> tilted = read(300);
    double meanX = 0;
    for (const ACC& s : tilted) meanX += s.x;
    EXPECT_NEAR(meanX / tilted.size(), 22.3, 0.5);
    EXPECT_TRUE(board.WaitForJournal("accelerometer: tilt 5.0 0.0 degrees over 500 ms", 0));
    EXPECT_TRUE(board.WaitForJournal(R"(accelerometer: knock 1\.20 0\.00 0\.00 g for 50 ms \(ring\))", 0));
    CGsensor::SetHandStepped(0);
}

// A cycle returns the pause it wants before the next one, in milliseconds: 500 while there is no
// chip, 0 once samples flow.
TEST(GsensorProbe, NoChipRetriesEveryHalfSecondUntilOneAnswers)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    ASSERT_TRUE(hw::SetAccelChip("none"));
    CGsensor::SetHandStepped(1);
    CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
    device.ThreadStart();
    testing::internal::CaptureStdout();
    EXPECT_EQ(device.Cycle(1000), 500);
    EXPECT_EQ(device.Cycle(1500), 500);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Gsensor Init Retry...(init:0)"), std::string::npos) << out;
    // They start at 1, so reading back 0 proves that the call writes them even without a chip.
    float x = 1, y = 1, z = 1;
    device.GetGValueFloat(&x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);

    ASSERT_TRUE(hw::SetAccelChip("DA280", "", 0));
    EXPECT_EQ(device.Cycle(2000), 500) << "the retry that finds it still pauses";
    EXPECT_EQ(device.GetChipType(), GSENSOR_CHIP_DA280);
    EXPECT_EQ(device.Cycle(2500), 0);
    device.GetGValueFloat(&x, &y, &z);
    EXPECT_FLOAT_EQ(z, 1.0f);
    CGsensor::SetHandStepped(0);
}

// From a setting of 40 the DA280 ends at 77 for drive (+37) and 65 for park (+25). The DA280S
// reports the same chip type but keeps 40, so the type alone cannot decide whether the offsets
// apply.
TEST(GsensorProbe, Da280OffsetsRaiseTheGapsOfTheDa280Only)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    fakeGaps[0][0] = fakeGaps[0][1] = fakeGaps[0][2] = 40;
    fakeGaps[1][0] = fakeGaps[1][1] = fakeGaps[1][2] = 40;
    fakeDriveOn = 1;
    CGsensor::SetSettings(&fakeSettings);
    CGsensor::SetHandStepped(1);
    struct {
        const char* chip;
        int drive;
        int park;
    } cases[] = {{"DA280", 77, 65}, {"DA280S", 40, 40}, {"BMA253", 40, 40}};
    for (const auto& c : cases) {
        ASSERT_TRUE(hw::SetAccelChip(c.chip));
        CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
        // The chip has to be known before SetRecordMode, since the gaps it loads depend on which
        // one was found.
        ASSERT_EQ(device.Gsensor_Init(), 1);
        int x, y, z;
        device.SetRecordMode(0);
        device.GetTriggerGap(&x, &y, &z);
        EXPECT_EQ(x, c.drive) << c.chip;
        EXPECT_EQ(z, c.drive) << c.chip;
        device.SetRecordMode(1);
        device.GetTriggerGap(&x, &y, &z);
        EXPECT_EQ(y, c.park) << c.chip;
    }
    CGsensor::SetHandStepped(0);
    CGsensor::SetSettings(nullptr);
}

// Wake-on-motion: the sleep set-up written to each chip and the wake cause read back.
TEST(GsensorWake, SleepSetUpAndWakeCause)
{
    CGsensor::SetHandStepped(1);
    {
        devtest::FakeBus bus;
        bus.Chip(0x18).reads[0x00] = {0xFA};
        bus.Chip(0x18).reads[0x09] = {0x02};
        CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
        ASSERT_EQ(device.Gsensor_Init(), 1);
        // Drops the probe's traffic, so the list below holds the sleep set-up alone. Its order is
        // checked too: registers 16 to 18 are zeroed first and written again last.
        bus.ClearLog();
        device.Gsensor_Sleep();
        EXPECT_EQ(bus.WritesTo(0x18),
                  (std::vector<std::string>{"16=00", "17=00", "18=00", "21=80", "20=02", "25=01", "26=90", "1e=02",
                                            "19=02", "1a=00", "1b=00", "21=00", "16=00", "17=07", "18=00"}));
        EXPECT_EQ(device.Gsensor_Wakeup(), 1);
        // A status of 0x01 is non-zero but is not the wake cause for this chip, which is 0x02.
        bus.Chip(0x18).reads[0x09] = {0x01};
        EXPECT_EQ(device.Gsensor_Wakeup(), 0);
    }
    {
        devtest::FakeBus bus;
        bus.Chip(0x26).reads[0x01] = {0x13};
        bus.Chip(0x26).reads[0x09] = {0x04};
        CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
        ASSERT_EQ(device.Gsensor_Init(), 1);
        bus.ClearLog();
        // One failed write is enough to stop. The log keeps the failed 16=07 and nothing after it;
        // a second attempt would have succeeded and shown up as another entry.
        bus.Chip(0x26).failWritesTo = 0x16;
        bus.Chip(0x26).failWriteTimes = 1;
        device.Gsensor_Sleep();
        EXPECT_EQ(bus.WritesTo(0x26), (std::vector<std::string>{"20=02", "21=00", "16=07"}))
            << "the DA280 set-up stops at the first failed write";
        EXPECT_EQ(device.Gsensor_Wakeup(), 1);
        bus.Chip(0x26).failReads = true;
        EXPECT_EQ(device.Gsensor_Wakeup(), 0);
    }
    {
        devtest::FakeBus bus;
        bus.Chip(0x4C).reads[0x18] = {0xA0};
        CGsensor device(DEVICE_ID_GSENSOR, "Gsensor Driver");
        ASSERT_EQ(device.Gsensor_Init(), 1);
        // Reads may fail only from here on, because the probe above needs them to identify the
        // chip.
        bus.Chip(0x4C).failReads = true;
        bus.ClearLog();
        EXPECT_EQ(device.Gsensor_Wakeup(), 0);
        size_t reads = 0;
        for (const std::string& line : bus.Log())
            if (line == "R 4c 14") reads++;
        EXPECT_EQ(reads, 5u) << "the status is read again at most five times";
    }
    CGsensor::SetHandStepped(0);
}
