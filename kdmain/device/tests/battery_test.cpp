// The battery and power inputs: conversion and correction, the supply type,
// the averaged and rounded voltage, the ignition, supply-lost and low-voltage
// events and their timings. Cycles are stepped by hand, one period at a time,
// on a board folder whose nodes the test writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_message.h"
#include "battery.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "gsensor.h"
#include "harness.h"
#include "hw_sim.h"
#include "test_main.h"

namespace {

float fakeLimit = 12.0f;
int fakeRearCamera = 0;

float FakeLimit(int type)
{
    return type == 24 ? fakeLimit * 2 : fakeLimit;
}

int FakeRearCamera()
{
    return fakeRearCamera;
}

const BATTERY_SETTINGS fakeSettings = {FakeLimit, FakeRearCamera};

// The corrected millivolts of an ADC count as the device computes them.
int Corrected(CBattery* battery, int count)
{
    return battery->VoltageConvert(CBattery::Adc2Voltage(count));
}

class BatteryDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        fakeLimit = 12.0f;
        fakeRearCamera = 0;
        CBattery::SetSettings(&fakeSettings);
        CBattery::SetHandStepped(1);
        CGsensor::SetHandStepped(1);
        hw::SetAccelChip("none");
    }
    void TearDown() override
    {
        delete others;
        delete gsensorDrv;
        gsensorDrv = nullptr;
        delete device;
        batteryDrv = nullptr;
        CBattery::SetSettings(nullptr);
        CBattery::SetHandStepped(0);
        CGsensor::SetHandStepped(0);
    }

    // The device as the manager creates it and the worker starts it.
    void Create()
    {
        device = new CBattery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
        batteryDrv = device;
        gsensorDrv = new CGsensor(DEVICE_ID_GSENSOR, "Gsensor Driver");
        others = new devtest::ControllerDevices();
        device->Enable();
        device->ThreadStart(now);
    }
    // Cycles for `ms` of device time, one period apart; the posts they made.
    std::vector<devtest::Post> Run(int ms)
    {
        std::vector<devtest::Post> posts;
        int64_t until = now + ms;
        while (now < until) {
            now += device->GetPeriod();
            device->Cycle(now);
            for (const devtest::Post& p : sink.Drain()) posts.push_back(p);
        }
        return posts;
    }
    std::vector<devtest::Post> Cycles(int count)
    {
        std::vector<devtest::Post> posts;
        for (int i = 0; i < count; i++) {
            now += device->GetPeriod();
            device->Cycle(now);
            for (const devtest::Post& p : sink.Drain()) posts.push_back(p);
        }
        return posts;
    }
    static size_t Count(const std::vector<devtest::Post>& posts, int id)
    {
        size_t n = 0;
        for (const devtest::Post& p : posts) n += p.id == id ? 1 : 0;
        return n;
    }
    void Ignition(bool on) { ASSERT_TRUE(hw::SetIgnition(on)); }
    void Adc(int count) { ASSERT_TRUE(hw::SetSupplyAdcCount(count)); }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    CBattery* device = nullptr;
    devtest::ControllerDevices* others = nullptr;
    int64_t now = 5000;
};

}  // namespace

TEST(BatteryConversion, AdcCountsToMillivolts)
{
    struct {
        int adc;
        int mv;
    } cases[] = {{630, 6000}, {1080, 9000}, {1081, 9007}, {1915, 14964}, {1916, 15007}, {645, 6100}, {4095, 31148}};
    for (const auto& c : cases) EXPECT_EQ(CBattery::Adc2Voltage(c.adc), c.mv) << c.adc;
}

TEST(BatteryConversion, CorrectionForTheInputPath)
{
    struct {
        int raw;
        int rear;
        int mv;
    } cases[] = {
        {12000, 1, 11700}, {12000, 0, 11600}, {350, 0, 50},     {399, 0, 99},     {400, 0, 0},
        {25000, 0, 24300}, {25000, 1, 24400}, {18000, 0, 17300}, {17999, 0, 17599}, {100, 1, 0},
    };
    CBattery::SetSettings(&fakeSettings);
    CBattery::SetHandStepped(1);
    CBattery battery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
    for (const auto& c : cases) {
        fakeRearCamera = c.rear;
        EXPECT_EQ(battery.VoltageConvert(c.raw), c.mv) << c.raw << " rear " << c.rear;
    }
    CBattery::SetHandStepped(0);
    CBattery::SetSettings(nullptr);
}

TEST_F(BatteryDevice, SupplyTypeFromThreeStartReadings)
{
    CBattery probe(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
    int first24 = 0;
    for (int a = 2000; a < 4095 && first24 == 0; a++)
        if (Corrected(&probe, a) > 17999) first24 = a;
    ASSERT_GT(first24, 0);
    struct {
        int adc;
        int type;
    } cases[] = {{first24, 24}, {first24 - 1, 12}, {1640, 12}};
    for (const auto& c : cases) {
        Adc(c.adc);
        CBattery battery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
        battery.ThreadStart(0);
        EXPECT_EQ(battery.GetVoltageType(), c.type) << c.adc << ": " << Corrected(&battery, c.adc) << " mV";
        EXPECT_EQ(battery.GetReady(), 1);
    }
}

TEST_F(BatteryDevice, VoltageIsTheAverageRoundedToATenthOfAVolt)
{
    Create();
    // The counts closest to the rounding boundary on each side: a corrected
    // value ending in 50 mV, and the highest ending below 50 that a count gives.
    int down = 0, up = 0, below = -1;
    for (int a = 1100; a < 2400; a++) {
        int rest = Corrected(device, a) % 100;
        if (rest == 50 && up == 0) up = a;
        if (rest < 50 && rest > below) {
            below = rest;
            down = a;
        }
    }
    ASSERT_TRUE(down && up);
    ASSERT_GE(below, 48);
    for (int a : {down, up}) {
        Adc(a);
        DeviceDrvStartWithRecord(0, 1);
        Run(2000);
        int mv = Corrected(device, a);
        float expected = static_cast<float>(mv / 100 + (mv % 100 >= 50 ? 1 : 0)) * 100 / 1000.0f;
        EXPECT_FLOAT_EQ(device->GetVoltage(), expected) << a << ": " << mv << " mV";
    }
}

// The ring holds zeros until the first reading: they must not make the first
// average (12.6 V would read about 8 V for a moment).
TEST_F(BatteryDevice, FirstAverageComesFromRealReadingsOnly)
{
    ASSERT_EQ(hw::AdcCountForVolts(12.6, false), 1640);
    Adc(1640);
    Create();
    float first = 0;
    for (int i = 0; i < 200 && first == 0; i++) {
        Cycles(1);
        first = device->GetVoltage();
    }
    EXPECT_FLOAT_EQ(first, 12.6f);
}

// The controller reads the ACC state once the device is ready, to choose
// drive or park recording: it is the reading taken when the worker started,
// whether the manager's Enable came before the worker's start or after it.
TEST_F(BatteryDevice, IgnitionAtTheWorkerStartIsTheFirstDecision)
{
    const struct {
        bool ignition;
        bool enableFirst;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ignition ") + (c.ignition ? "on" : "off") +
                     (c.enableFirst ? ", enabled before the worker started" : ", enabled after"));
        Ignition(c.ignition);
        device = new CBattery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
        batteryDrv = device;
        if (c.enableFirst) device->Enable();
        device->ThreadStart(now);
        if (!c.enableFirst) device->Enable();
        ASSERT_EQ(device->GetReady(), 1);
        EXPECT_EQ(device->GetACC(), c.ignition ? 1 : 0) << "what the controller sees when the device is ready";
        EXPECT_EQ(device->GetAccStatusRaw(), c.ignition ? 1 : 0);
        std::vector<devtest::Post> posts = Run(5000);
        EXPECT_EQ(Count(posts, APP_MSG_ID_UI_BATTERY_ACC_OUT) + Count(posts, APP_MSG_ID_UI_BATTERY_ACC_IN), 0u)
            << "the ignition did not change";
        EXPECT_EQ(device->GetACC(), c.ignition ? 1 : 0);
        delete device;
        device = nullptr;
        batteryDrv = nullptr;
    }
}

TEST_F(BatteryDevice, IgnitionOffAndOnTimings)
{
    Create();
    DeviceDrvStartWithRecord(0, 1);
    Run(3000);   // averaging settles: the worker runs every 50 ms
    ASSERT_EQ(device->GetPeriod(), 50);

    struct {
        int offCycles;   // of 50 ms
        size_t posts;
    } glitches[] = {{20, 0}, {21, 1}};
    for (const auto& g : glitches) {
        DeviceDrvStartWithRecord(0, 1);
        Run(500);
        Ignition(false);
        std::vector<devtest::Post> posts = Cycles(g.offCycles);
        Ignition(true);
        posts = Cycles(40);
        (void)posts;
        EXPECT_EQ(sink.With(APP_MSG_ID_UI_BATTERY_ACC_OUT).size(), g.posts) << g.offCycles * 50 << " ms off";
    }
    EXPECT_EQ(device->GetACC(), 0) << "the ignition-off event set the ACC state";

    // Parked with the ignition off; it must stay on for more than 9 s.
    Ignition(false);
    DeviceDrvStartWithRecord(1, 0);
    Run(1000);
    Ignition(true);
    EXPECT_EQ(Count(Run(9000), APP_MSG_ID_UI_BATTERY_ACC_IN), 0u);
    EXPECT_EQ(Count(Run(100), APP_MSG_ID_UI_BATTERY_ACC_IN), 1u);
    EXPECT_EQ(device->GetACC(), 1);
    EXPECT_EQ(Count(Run(20000), APP_MSG_ID_UI_BATTERY_ACC_IN), 0u) << "one event; the ACC check is off after it";

    // An ignition-on glitch shorter than that posts nothing.
    Ignition(false);
    DeviceDrvStartWithRecord(1, 0);
    device->SetACC(0);
    DeviceDrvStartWithRecord(1, 0);
    Run(1000);
    Ignition(true);
    Run(5000);
    Ignition(false);
    EXPECT_EQ(Count(Run(12000), APP_MSG_ID_UI_BATTERY_ACC_IN), 0u);
}

TEST_F(BatteryDevice, SupplyLostTimings)
{
    // With the supercap not yet charged: the first decision of "out" posts.
    Create();
    DeviceDrvStartWithRecord(0, 1);
    Run(2000);
    Adc(0);
    std::vector<devtest::Post> posts = Cycles(3);
    EXPECT_EQ(Count(posts, APP_MSG_ID_UI_BATTERY_DC_OUT), 1u) << "the DC ring needs three low readings";
    EXPECT_EQ(device->IsEnable(), 0) << "the event disables the device";
    Ignition(false);
    EXPECT_TRUE(Run(5000).empty()) << "no events until the controller enables it again";
    Ignition(true);

    // Charged, driving: a gap shorter than 100 ms posts nothing and logs the discharge.
    Adc(1640);
    DeviceDrvStartWithRecord(0, 1);
    Run(121000);
    ASSERT_EQ(device->GetSupercapFull(), 1);
    Adc(0);
    posts = Cycles(11);   // 50 ms, then 10 ms cycles: out for 80 ms
    Adc(1640);
    testing::internal::CaptureStdout();
    std::vector<devtest::Post> more = Cycles(5);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(posts, APP_MSG_ID_UI_BATTERY_DC_OUT) + Count(more, APP_MSG_ID_UI_BATTERY_DC_OUT), 0u);
    EXPECT_NE(out.find("Supercap is discharged. Try to charge again."), std::string::npos) << out;
    EXPECT_EQ(device->GetSupercapFull(), 0);

    // Charged again, driving: out for more than 99 ms posts.
    Run(121000);
    ASSERT_EQ(device->GetSupercapFull(), 1);
    Adc(0);
    posts = Cycles(40);
    EXPECT_EQ(Count(posts, APP_MSG_ID_UI_BATTERY_DC_OUT), 1u);

    // Charged, parked: at once.
    Adc(1640);
    DeviceDrvStartWithRecord(1, 0);
    Run(121000);
    ASSERT_EQ(device->GetSupercapFull(), 1);
    Adc(0);
    posts = Cycles(3);
    EXPECT_EQ(Count(posts, APP_MSG_ID_UI_BATTERY_DC_OUT), 1u);
}

TEST_F(BatteryDevice, LowVoltageWhileParkedOnceArmed)
{
    struct {
        double volts;
        int armed;
        size_t posts;
    } cases[] = {{12.0, 1, 1}, {11.5, 1, 1}, {12.1, 1, 0}, {11.5, 0, 0}};
    for (const auto& c : cases) {
        Adc(hw::AdcCountForVolts(c.volts, false));
        Ignition(true);
        Create();
        DeviceDrvStartWithRecord(0, 1);
        Run(2000);
        Ignition(false);   // the car is parked: the controller switches to park recording
        ASSERT_EQ(Count(Run(2000), APP_MSG_ID_UI_BATTERY_ACC_OUT), 1u);
        DeviceDrvStartWithRecord(1, 0);
        device->SetLowVoltageEventGenerate(c.armed);
        testing::internal::CaptureStdout();
        std::vector<devtest::Post> first = Run(60000);
        std::string out = testing::internal::GetCapturedStdout();
        std::vector<devtest::Post> later = Run(60000);
        EXPECT_EQ(Count(first, APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE), 0u) << c.volts << ": not before 60 s";
        EXPECT_EQ(Count(later, APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE), c.posts) << c.volts << " armed " << c.armed;
        EXPECT_EQ(out.find("[EVENT] Low Voltage Detected") != std::string::npos, c.posts == 1) << c.volts;
        if (c.posts) {
            EXPECT_EQ(device->IsEnable(), 0);
        }
        delete others;
        others = nullptr;
        delete gsensorDrv;
        gsensorDrv = nullptr;
        delete device;
        device = nullptr;
        batteryDrv = nullptr;
    }
}
