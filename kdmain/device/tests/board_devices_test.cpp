// The devices with their own threads on a simulated board: what a test or a
// person writes into the board folder reaches them as the controller's posts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app_message.h"
#include "battery.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "gsensor.h"
#include "harness.h"
#include "hw_sim.h"
#include "sdcard.h"
#include "test_main.h"

namespace {

// Ignores the mode and chip it is given, so each axis gets a gap of 100 whatever sensitivity or
// sensor the accelerometer asks about.
int DriveGaps(int mode, int chip, int* x, int* y, int* z)
{
    *x = *y = *z = 100;
    return 2;
}

int DriveOn(int which)
{
    return 1;
}

const GSENSOR_SETTINGS gapsOf100 = {DriveGaps, DriveOn};

// A limit of 0 V for either supply type keeps readings such as the 13.2 V used below above the
// low-voltage limit.
float NoLimit(int type)
{
    return 0.0f;
}

// The answer picks the voltage correction: battery_test.cpp expects a raw 12000 mV to become 11600
// without a rear camera and 11700 with one.
int NoRearCamera()
{
    return 0;
}

const BATTERY_SETTINGS batterySettings = {NoLimit, NoRearCamera};

// SetUp creates no device, because each test has to write its card, chip or supply into the board
// first. The workers run in real time, so results are waited for instead of being stepped by hand.
class BoardDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
    }
    void TearDown() override
    {
        // The devices go while the sink and the board still exist, and the settings are cleared
        // last because a running worker may still use them. In the card tests others is null, and
        // deleting null does nothing.
        delete others;
        delete gsensorDrv;
        delete batteryDrv;
        gsensorDrv = nullptr;
        batteryDrv = nullptr;
        CGsensor::SetSettings(nullptr);
        CBattery::SetSettings(nullptr);
    }
    // The accelerometer and battery with their threads, and the devices a recording start switches.
    void CreateDevices()
    {
        // The settings are installed before either device exists, so neither worker can start
        // without them.
        CGsensor::SetSettings(&gapsOf100);
        CBattery::SetSettings(&batterySettings);
        batteryDrv = new CBattery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
        batteryDrv->Enable();
        gsensorDrv = new CGsensor(DEVICE_ID_GSENSOR, "Gsensor Driver");
        gsensorDrv->Enable();
        others = new devtest::ControllerDevices();
    }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    devtest::ControllerDevices* others = nullptr;
};

}  // namespace

TEST_F(BoardDevices, CardWrittenIntoTheBoardIsFoundAndReported)
{
    hw::CardModel model;
    model.sizeMb = 60000;
    ASSERT_TRUE(hw::InsertCard(0, model, false));
    CSDcard card(DEVICE_ID_SDCARD, "SDcard Driver", "KP4410");
    card.Enable();
    devtest::Post report;
    ASSERT_TRUE(sink.WaitFor(APP_MSG_ID_UI_SD_STATUS, kdtest::kPatienceMs, &report));
    // The size is checked before the copy, since memcpy from a shorter block would read past the
    // end of the vector.
    ASSERT_EQ(report.data.size(), sizeof(SDCARD_MASSAGE));
    SDCARD_MASSAGE record;
    memcpy(&record, report.data.data(), sizeof(record));
    EXPECT_EQ(record.sd1Status, 1);
    EXPECT_EQ(record.sd1Size, 60000);
    EXPECT_EQ(record.sd2Status, -1);
    EXPECT_NE(board.ReadFile("/proc/mounts").find("/dev/mmcblk0p1 /mnt/mmc vfat"), std::string::npos);

    ASSERT_TRUE(hw::RemoveCard(0));
    devtest::Post removed;
    // Nothing here calls Drain, so each WaitFor searches from the first post of the test. That
    // works because each wait asks for a different id.
    ASSERT_TRUE(sink.WaitFor(APP_MSG_ID_SYSTEM_SD_REMOVE, kdtest::kPatienceMs, &removed));
    EXPECT_EQ(removed.param1, 0);
    ASSERT_TRUE(hw::InsertCard(0, model));
    ASSERT_TRUE(sink.WaitFor(APP_MSG_ID_UI_SD_RE_INSERT));
    EXPECT_EQ(CSDcard::SDReady(0), 1);
    card.Exit();
}

// The card device's uevent socket does not depend on the board folder's path:
// a folder 200 characters deep is listened to like any other.
TEST_F(BoardDevices, CardUeventsReachTheDeviceWhateverTheFolderPathLength)
{
    // Adds 202 characters to the parent path. They are split over two folders because Linux limits
    // one name to 255 bytes, while a Unix socket address holds just 108 bytes of path.
    std::string root = board.Parent() + "/" + std::string(100, 'l') + "/" + std::string(100, 'm');
    ASSERT_GE(root.size(), 200u);
    std::filesystem::create_directories(root + "/mnt/mmc");
    std::filesystem::create_directories(root + "/proc");
    setenv("KD_BOARD_ROOT", root.c_str(), 1);
    ASSERT_TRUE(hw::InsertCard(0, hw::CardModel(), false));
    {
        CSDcard card(DEVICE_ID_SDCARD, "SDcard Driver", "KP4410");
        card.Enable();
        devtest::Post report;
        EXPECT_TRUE(sink.WaitFor(APP_MSG_ID_UI_SD_STATUS, kdtest::kPatienceMs, &report));
        ASSERT_TRUE(hw::RemoveCard(0));
        EXPECT_TRUE(sink.WaitFor(APP_MSG_ID_SYSTEM_SD_REMOVE)) << "the removal reached the card device";
        card.Exit();
    }
    // The inner scope has already destroyed the card device, so it does not see the root change
    // under it.
    setenv("KD_BOARD_ROOT", board.Root().c_str(), 1);
}

TEST_F(BoardDevices, KnockWrittenIntoTheBoardReachesTheEnabledAccelerometer)
{
    ASSERT_TRUE(hw::SetAccelChip("DA280"));
    CreateDevices();
    DeviceDrvStartWithRecord(0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the window fills at 100 Hz
    EXPECT_TRUE(sink.With(APP_MSG_ID_UI_GSENSOR).empty()) << "no event while still";
    ASSERT_EQ(gsensorDrv->GetChipType(), GSENSOR_CHIP_DA280);
    // At 100 Hz a 40 ms knock spans about four samples.
    ASSERT_TRUE(hw::WriteKnock(1.2, 0.0, 0.0, 40));
    EXPECT_TRUE(sink.WaitFor(APP_MSG_ID_UI_GSENSOR)) << "the knock is a 285";
    // Leaves time for a second event to show up. With also counts the post that WaitFor found, so
    // a size of 1 means the knock was reported once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.With(APP_MSG_ID_UI_GSENSOR).size(), 1u);
    EXPECT_NE(board.Journal().find("accelerometer: knock 1.20 0.00 0.00 g for 40 ms"), std::string::npos);
}

TEST_F(BoardDevices, IgnitionTurnedOffInTheBoardReachesTheEnabledBattery)
{
    ASSERT_TRUE(hw::SetSupplyVolts(13.2));
    ASSERT_TRUE(hw::SetIgnition(true));
    CreateDevices();
    ASSERT_EQ(DeviceDrvBatteryWaitInit(), 1);
    DeviceDrvStartWithRecord(0, 1);
    // The voltage reads 0 until the first average is ready. The result of the wait is not checked
    // here: after a timeout the value is still 0 and the next line fails.
    kdtest::WaitUntil([] { return batteryDrv->GetVoltage() != 0.0f; });
    EXPECT_FLOAT_EQ(batteryDrv->GetVoltage(), 13.2f) << "the volts written with the board's helper";
    EXPECT_TRUE(sink.With(APP_MSG_ID_UI_BATTERY_ACC_OUT).empty());

    ASSERT_TRUE(hw::SetIgnition(false));
    // The post comes after a delay: in battery_test.cpp 20 cycles of 50 ms with the ignition off
    // post nothing and 21 post the event.
    EXPECT_TRUE(sink.WaitFor(APP_MSG_ID_UI_BATTERY_ACC_OUT)) << "ignition off is a 237";
    EXPECT_EQ(batteryDrv->GetACC(), 0);
    // Each change of the board is a journal line, as every other command's.
    EXPECT_TRUE(board.WaitForJournal(R"(supply: 13\.2 V \(ADC count \d+\)$)", 0)) << board.Journal();
    EXPECT_TRUE(board.WaitForJournal("ignition: on$", 0));
    EXPECT_TRUE(board.WaitForJournal("ignition: off$", 0));
}
