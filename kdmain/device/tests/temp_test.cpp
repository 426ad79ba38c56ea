// The temperature device: the averaged reading of the thermal zone, and the
// overheat policy's events 230-233 with their waiting times, the drive-start
// grace and an unreadable node. Cycles are stepped by hand, one period at a
// time, on a board folder whose thermal node the test writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_message.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "harness.h"
#include "hw_sim_devices.h"
#include "temp.h"
#include "test_main.h"

namespace {

// The device's time in milliseconds. It is a namespace variable because SetClock is given a plain
// function, which can't carry state.
int64_t now = 0;
int64_t Clock()
{
    return now;
}

struct Seen {
    int cycle;   // cycles since the temperature was set
    int id;
};

// Gives each test a fresh board folder, message sink and CTemp. Nothing waits in real time: a test
// moves now forward by the device's period and calls Cycle itself.
class Temperature : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        // Set before the device is created and started, since the tests step its cycles
        // themselves.
        CDriverBase::SetAllHandStepped(1);
        now = 100000;
        device = new CTemp(DEVICE_ID_TEMP, "Temp Driver", nullptr, nullptr, nullptr);
        device->SetClock(Clock);
        device->ThreadStart();
        device->Enable();
        device->SetEventGenerate(1);
        device->SetRecordMode(1);   // parked: no drive-start grace
    }
    void TearDown() override
    {
        delete device;
        CDriverBase::SetAllHandStepped(0);
    }
    // Cycles at `celsius` until `cycles` have run; the temperature events seen.
    std::vector<Seen> Run(double celsius, int cycles)
    {
        hw::SetTemperature(celsius);
        std::vector<Seen> seen;
        for (int i = 1; i <= cycles; i++) {
            // The period is asked for in each round because it changes from 20 ms to 1000 ms once
            // the average is valid.
            now += device->GetPeriod();
            device->Cycle(now);
            // Draining after each cycle ties an event to the cycle that posted it. Cycles count
            // from 1 and start again with each call of Run.
            for (const devtest::Post& p : sink.Drain())
                if (p.id >= 230 && p.id <= 233) seen.push_back({i, p.id});
        }
        return seen;
    }
    // A ring full of one temperature, without running the policy on the way.
    void Settle(double celsius)
    {
        device->Disable();
        // Eleven cycles are what a new device needs for a valid average. What Run returns is
        // dropped, so the caller's cycle counts start with the policy enabled.
        Run(celsius, 11);
        device->Enable();
    }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    CTemp* device = nullptr;
};

TEST_F(Temperature, TheAverageIsValidAfterElevenReadingsAndMovesOverTenSeconds)
{
    hw::SetTemperature(50);
    for (int i = 0; i < 10; i++) {
        device->Cycle(now += device->GetPeriod());
        EXPECT_EQ(device->IsTempValid(), 0) << i;
        EXPECT_EQ(device->GetPeriod(), 20);
    }
    device->Cycle(now += 20);
    EXPECT_EQ(device->IsTempValid(), 1) << "about 220 ms after the start";
    EXPECT_EQ(device->GetTemp(), 50);
    EXPECT_EQ(device->GetPeriod(), 1000);
    // The ring holds ten readings: five at 50 and five at 70 average 60, and five more at 70 push
    // out the last at 50.
    Run(70, 5);
    EXPECT_EQ(device->GetTemp(), 60) << "five of ten readings at 70";
    Run(70, 5);
    EXPECT_EQ(device->GetTemp(), 70);
}

TEST_F(Temperature, EventsWithTheirTimings)
{
    struct Step {
        double celsius;
        int cycles;
        std::vector<Seen> expected;
    };
    // With one cycle a second, an event comes one cycle after its wait has passed, counted from
    // the cycle that enters the band: a 60 s wait entered in cycle 1 fires in cycle 62. From 99
    // down to 59 the average drops 4 a cycle and gets below 60 only in cycle 10, so 231 comes in
    // cycle 71. A single reading of 0 among 90s pulls the average to 81 until it leaves the ring
    // ten cycles later, so 232 comes in the 16th cycle after it.
    struct Case {
        const char* what;
        TEMP_INFO info;
        std::vector<Step> steps;
    } cases[] = {
        {"too hot: LCD off and power off in the 62nd cycle",
         {60, 98, 80, 85, 80, 75, 60000, 60000, 60000},
         {{99, 61, {}}, {99, 1, {{1, 232}, {1, 230}}}}},
        {"exactly at the power-off limit only the LCD rule applies",
         {60, 98, 80, 85, 80, 75, 60000, 60000, 60000},
         {{98, 61, {}}, {98, 1, {{1, 232}}}, {98, 200, {}}}},
        {"cooled down after a power-off: 231 after the wait",
         {60, 98, 80, 85, 80, 75, 60000, 60000, 60000},
         {{99, 62, {{62, 232}, {62, 230}}}, {59, 71, {{71, 231}}}}},
        {"LCD off, then back on below the LCD-on limit",
         {60, 98, 80, 85, 80, 75, 60000, 5000, 60000},
         {{90, 7, {{7, 232}}}, {79, 16, {{16, 233}}}}},
        {"an LCD-off limit of 0 switches its rule off",
         {60, 98, 80, 0, 80, 75, 60000, 5000, 60000},
         {{90, 200, {}}}},
        {"leaving the band restarts its count",
         {60, 98, 80, 85, 80, 75, 60000, 5000, 60000},
         {{90, 5, {}}, {0, 1, {}}, {90, 15, {}}, {90, 1, {{1, 232}}}}},
        {"short waits",
         {60, 98, 80, 85, 80, 75, 2000, 2000, 60000},
         {{100, 4, {{4, 232}, {4, 230}}}}},
    };
    for (const Case& c : cases) {
        // A new device for each case, so that no step, count or reading carries over. TearDown
        // deletes the last one.
        delete device;
        device = new CTemp(DEVICE_ID_TEMP, "Temp Driver", nullptr, nullptr, nullptr);
        device->SetClock(Clock);
        device->ThreadStart();
        device->SetOperationTemp(c.info);
        device->SetEventGenerate(1);
        device->SetRecordMode(1);
        // Discards what was posted before the case's first cycle.
        sink.Drain();
        bool first = true;
        for (const Step& s : c.steps) {
            // Only the first step starts from a full ring; the later ones depend on the average
            // sliding from the previous temperature.
            if (first) Settle(s.celsius);
            first = false;
            std::vector<Seen> seen = Run(s.celsius, s.cycles);
            // Must stop the test on a mismatch, because the loop below indexes expected by the
            // size of seen.
            ASSERT_EQ(seen.size(), s.expected.size()) << c.what << " at " << s.celsius;
            for (size_t i = 0; i < seen.size(); i++) {
                EXPECT_EQ(seen[i].id, s.expected[i].id) << c.what;
                EXPECT_EQ(seen[i].cycle, s.expected[i].cycle) << c.what << " id " << seen[i].id;
            }
        }
    }
}

TEST_F(Temperature, EventEnableAndTheResetOfAPowerOffStep)
{
    device->SetOperationTemp(TEMP_INFO{60, 98, 80, 85, 80, 75, 3000, 3000, 60000});
    Settle(99);
    EXPECT_EQ(Run(99, 5).size(), 2u);   // 232 and 230
    EXPECT_EQ(device->GetStep(), TEMP_STEP_POWER_OFF);
    // Turning the events on again withholds the power-off: cooling then brings 233, not 231.
    device->SetEventGenerate(1);
    // Each reading at 50 lowers the average by 4.9, so it falls below 80 in the fourth cycle and
    // the 3 s wait fits into the ten.
    std::vector<Seen> seen = Run(50, 10);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 233);
    EXPECT_EQ(device->GetStep(), TEMP_STEP_NORMAL);

    // Events off: too hot only withholds (step 3), no 230.
    device->SetEventGenerate(0);
    // The ring is still full of 50s, so the average passes 98 only in the tenth cycle; thirty
    // cycles leave ample room for the wait.
    seen = Run(99, 30);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 232);
    EXPECT_EQ(device->GetStep(), TEMP_STEP_POWER_OFF_WITHHELD);
}

TEST_F(Temperature, NoEventInTheFirst540SecondsOfADriveRecording)
{
    device->SetOperationTemp(TEMP_INFO{60, 98, 80, 85, 80, 75, 3000, 3000, 60000});
    Settle(99);
    EXPECT_EQ(Run(99, 5).size(), 2u);
    EXPECT_EQ(device->GetStep(), TEMP_STEP_POWER_OFF);
    device->SetRecordMode(0);
    // At one cycle a second, 539 cycles end just before the 540th second, which is cycle 1 of the
    // next Run.
    EXPECT_TRUE(Run(99, 539).empty()) << "whatever the temperature";
    EXPECT_EQ(device->GetStep(), TEMP_STEP_NORMAL) << "back to normal without a 231";
    std::vector<Seen> seen = Run(99, 10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 232);
    EXPECT_EQ(seen[0].cycle, 5) << "the grace ends in the 540th second, then the 3 s wait";
}

TEST_F(Temperature, AnUnreadableNodeReadsAsCool)
{
    device->SetOperationTemp(TEMP_INFO{60, 98, 80, 85, 80, 75, 1000, 1000, 60000});
    struct Case {
        const char* text;   // "" removes the node
        // The node holds thousandths of a degree, and the fraction is cut off: 45500 reads as 45
        // and 999 as 0. A negative value reads as 0 too.
        int reading;
    } cases[] = {{"", 0}, {"garbage\n", 0}, {"999\n", 0}, {"-5000\n", 0}, {"45500\n", 45}, {"150000", 150}};
    for (const Case& c : cases) {
        ASSERT_TRUE(hw::SetTemperatureText(c.text)) << c.text;
        EXPECT_EQ(device->Get_V5_Internal_Thermal_Read(0), c.reading) << c.text;
    }
    ASSERT_TRUE(hw::SetTemperatureText(""));
    std::vector<Seen> seen;
    // The waits are only 1 s here, so a wrong event would have time to show within the 100 cycles.
    for (int i = 0; i < 100; i++) {
        device->Cycle(now += device->GetPeriod());
        for (const devtest::Post& p : sink.Drain())
            if (p.id >= 230 && p.id <= 233) seen.push_back({i, p.id});
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(device->IsTempValid(), 1);
    EXPECT_EQ(device->GetTemp(), 0);
}

}  // namespace
