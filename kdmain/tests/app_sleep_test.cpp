// The parking sleep in process on a fresh board: the real battery and
// accelerometer devices stepped by the sleep cycle's own pauses, the board's
// suspend woken by the causes a person gives with `kdhw wake`, and what the
// cycle decides: sleep again, come up (and why), or power off. Beside it the
// core-voltage steps and the rear-camera receiver that never gets ready.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "app_loop_fixture.h"
#include "app_parkevent.h"
#include "app_sleep.h"
#include "battery.h"
#include "gsensor.h"
#include "hw_sim.h"
#include "watchdog.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppLoop;

// The low-power parking setting (sleep, wake on impact).
const int kLowPowerParking = 55;
const char* const kSuspended = "suspend: to RAM, wake-up timer 1800000 ms";

// The device clock the sleep cycle reads; each of its pauses runs the
// battery's cycles for that long, as its worker would.
int64_t sleepNow = 0;
CBattery* steppedBattery = nullptr;

int64_t SleepClock()
{
    return sleepNow;
}

void SleepPause(int ms)
{
    int64_t until = sleepNow + ms;
    while (sleepNow < until) {
        int period = steppedBattery != nullptr ? steppedBattery->GetPeriod() : ms;
        sleepNow += period > 0 ? period : 10;
        if (steppedBattery != nullptr) steppedBattery->Cycle(sleepNow);
    }
}

class KdmainSleep : public AppLoop {
protected:
    void SetUp() override
    {
        AppLoop::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        CBattery::SetHandStepped(1);
        CGsensor::SetHandStepped(1);
        ASSERT_TRUE(hw::SetIgnition(false)) << "parked";
        fs::create_directories(board.Path("/mnt/mmc/.CONFIG"));
        ASSERT_TRUE(hw::SetSupplyVolts(12.4));
        sleepNow = 100000;
        batteryDrv = new CBattery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
        steppedBattery = batteryDrv;
        batteryDrv->Enable();
        batteryDrv->ThreadStart(sleepNow);
        SleepPause(2000);
        gsensorDrv = new CGsensor(DEVICE_ID_GSENSOR, "Gsensor Driver");
        gsensorDrv->ThreadStart();
        AppSleepSetClock(SleepClock, SleepPause);
        AppSetCurrentVoltage(92);
        appContext.info.recordMode = 1;
        appContext.parkEventGsensorCount = 2;
    }
    void TearDown() override
    {
        StopWaking();
        AppSleepSetClock(nullptr, nullptr);
        delete gsensorDrv;
        gsensorDrv = nullptr;
        delete batteryDrv;
        batteryDrv = nullptr;
        steppedBattery = nullptr;
        CBattery::SetHandStepped(0);
        CGsensor::SetHandStepped(0);
        AppLoop::TearDown();
    }

    // Gives the causes one by one, each once the board has suspended once more.
    void WakeWith(std::vector<std::string> causes)
    {
        waking = true;
        size_t before = Suspends();
        waker = std::thread([this, causes, before] {
            for (size_t i = 0; i < causes.size() && waking; i++) {
                while (waking && Suspends() <= before + i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (waking) hw::WriteWake(causes[i]);
            }
        });
    }
    void StopWaking()
    {
        waking = false;
        if (waker.joinable()) waker.join();
    }
    size_t Suspends() const { return Count(kSuspended); }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& line : board.JournalLines()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // The first count of the interrupt line that ends in `name`.
    int Interrupts(const std::string& name) const
    {
        std::istringstream lines(board.ReadFile("/proc/interrupts"));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, std::regex(R"(^\s*\d+:\s+(\d+)\s.*\s)" + name + "$"))) return std::stoi(m[1]);
        }
        return -1;
    }

    std::atomic<bool> waking{false};
    std::thread waker;
};

}  // namespace

// The whole cycle for each wake-up a parked unit meets: how many times it
// suspends, what it powers off with or why it comes up, whom it wakes, and
// the board's files and journal on the way.
TEST_F(KdmainSleep, EachWakeUpEndsInSleepAgainComingUpOrPowerOff)
{
    const struct {
        const char* name;
        int sleepMode;   // the low-power parking setting
        double volts;
        std::vector<std::string> causes;
        int command;     // POWER_OFF.command after the cycle
        int mode, type;  // the wake mode and type the controller loop reads
        int acc, gsensor;   // interrupts the suspends counted
        bool parkEventSaved;
    } cases[] = {
        {"timer: battery fine, sleeps again; then the ignition", 1, 12.4, {"timer", "acc"}, 0, 0, 2, 1, 0, true},
        {"timer: battery below the cut-off", 0, 11.5, {"timer"}, 8, 1, 1, 0, 0, false},
        {"impact with low-power parking on", 1, 12.4, {"impact"}, 0, 1, 3, 0, 1, false},
        {"impact with it off: a battery check, then sleep", 0, 12.4, {"impact", "acc"}, 0, 0, 2, 1, 1, true},
        {"DC lost", 1, 12.4, {"dc"}, 4, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(board.Path(PARK_EVENT_PATH));
        ASSERT_TRUE(hw::SetIgnition(false));
        ASSERT_TRUE(hw::SetSupplyVolts(c.volts));
        SleepPause(2000);
        SaveSettingValue(kLowPowerParking, c.sleepMode);
        appContext.sleepWakeupMode = 0;
        appContext.sleepWakeupType = 0;
        size_t suspendsBefore = Suspends();
        size_t voltageSteps = Count("run: echo 84AC > /sys/class/axp/axp_reg");
        size_t wakeups = Count("run: echo wakeup > /sys/devices/platform/nvp6158c/state");
        int acc = Interrupts("acc"), gsensor = Interrupts("gsensor");
        Drain();

        WakeWith(c.causes);
        POWER_OFF out = {-1, -1};
        Logged([&] { AppPowerOnWaitThread(&out); });
        StopWaking();

        EXPECT_EQ(out.command, c.command) << log;
        EXPECT_EQ(out.subtype, 0);
        EXPECT_EQ(Suspends() - suspendsBefore, c.causes.size()) << board.Journal();
        EXPECT_EQ(Count("run: echo 84AC > /sys/class/axp/axp_reg") - voltageSteps, c.causes.size())
            << "0.94 V before each suspend";
        EXPECT_EQ(Interrupts("acc") - acc, c.acc);
        EXPECT_EQ(Interrupts("gsensor") - gsensor, c.gsensor);
        if (c.command == 0) {
            EXPECT_EQ(appContext.sleepWakeupMode, c.mode);
            EXPECT_EQ(appContext.sleepWakeupType, c.type);
        }
        EXPECT_EQ(fs::exists(board.Path(PARK_EVENT_PATH)), c.parkEventSaved);
        EXPECT_EQ(AppGetCurrentVoltage(), 94);
        // Only the last wake-up, which ends the cycle, wakes the recorder, the
        // screen and the rear receiver; a sleep-again leaves them asleep.
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDCAPTURE), std::vector<int>{IPC_MSG_ID_KDCAPTURE_EXIT_SLEEP});
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), std::vector<int>{IPC_MSG_ID_KDSCREEN_EXIT_SLEEP});
        EXPECT_EQ(Count("run: echo wakeup > /sys/devices/platform/nvp6158c/state") - wakeups, 1u);
        EXPECT_EQ(board.ReadFile("/sys/devices/platform/nvp6158c/state"), "ready\n") << "awake for the next sleep";
        size_t skipped = 0;
        for (size_t at = log.find("AHD RX wakeup skip"); at != std::string::npos; at = log.find("AHD RX wakeup skip", at + 1))
            skipped++;
        EXPECT_EQ(skipped, c.causes.size() - 1) << log;
    }
    EXPECT_EQ(board.ReadFile("/sys/class/axp/axp_reg"), "1801\n") << "the wake-up write comes last";
    EXPECT_TRUE(board.WaitForJournal("run: /etc/init.d/S01app restart", 0));
}

// The battery watch after a wake-up: the cut-off (less 0.2 V with
// low-power parking off) against the voltage, the ignition during the watch.
TEST_F(KdmainSleep, BatteryWatchComparesTheCutOffAndSeesTheIgnition)
{
    const struct {
        int sleepMode;
        double volts;
        bool ignition;
        int result;
        const char* line;
    } cases[] = {
        {0, 12.4, false, 1, "ret:1, dc:1, acc:0, type:12V, volt:12.4V(124), cutoff:11.8V(118)"},
        {0, 11.8, false, 1, "ret:1, dc:1, acc:0, type:12V, volt:11.8V(118), cutoff:11.8V(118)"},
        {0, 11.7, false, 6, "ret:6"},
        {1, 11.9, false, 6, "cutoff:12.0V(120)"},
        {1, 12.4, true, 2, "Set Sleep Mode:0, Type:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SaveSettingValue(kLowPowerParking, c.sleepMode);
        ASSERT_TRUE(hw::SetSupplyVolts(c.volts));
        ASSERT_TRUE(hw::SetIgnition(c.ignition));
        // As after a wake-up: the battery device starts its averaging again.
        batteryDrv->Disable();
        batteryDrv->Enable();
        int64_t start = sleepNow;
        int result = 0;
        Logged([&] { result = AppSleepMonitorVoltage(); });
        EXPECT_EQ(result, c.result) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        if (c.ignition) {
            EXPECT_LT(sleepNow - start, 1000) << "the ignition ends the watch at once";
        } else {
            EXPECT_GE(sleepNow - start, 5000) << "five seconds of watching";
        }
    }
}

// A unit that cannot suspend (DC lost or the ignition on at the last moment)
// does not write "mem"; the wake-up step decides at once.
TEST_F(KdmainSleep, NoSuspendWithoutDCOrWithTheIgnitionOn)
{
    const struct {
        const char* name;
        std::function<void()> put;
        int wake;
    } cases[] = {
        {"DC lost", [] { hw::SetSupplyAdcCount(0); }, 5},
        {"ignition on", [] { hw::SetIgnition(true); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hw::SetSupplyVolts(12.4));
        ASSERT_TRUE(hw::SetIgnition(false));
        c.put();
        size_t before = Suspends();
        int entered = -1, woke = -1;
        Logged([&] {
            entered = AppEnterSleep();
            woke = AppExitSleep();
        });
        EXPECT_EQ(entered, 1) << log;
        EXPECT_NE(log.find("[V526 Enter Sleep] DC or ACC Error"), std::string::npos) << log;
        EXPECT_EQ(Suspends(), before) << "suspended anyway";
        EXPECT_EQ(woke, c.wake) << log;
    }
}

// The core voltage comes down to 0.92 V once a recording runs steadily.
TEST_F(KdmainSleep, CoreVoltageStepsDownOnlyWhileRecordingSteadily)
{
    const struct {
        int eventStatus, recordStatus, current;
        int result, after;
        const char* line;
        bool written;
    } cases[] = {
        {3, 1, 94, 0, 94, "[SYS VOLTAGE] record status is event. skip", false},
        {0, 0, 94, 0, 94, "[SYS VOLTAGE] record status is stopped. skip", false},
        {0, 1, 94, 1, 92, "[SYS VOLTAGE] DOWN 0.94V => 0.92V", true},
        {0, 1, 92, 1, 92, "[SYS VOLTAGE] DOWN done:0.92V", false},
        {0, 1, 93, 0, 93, "[SYS VOLTAGE] target voltage DOWN error:93/92", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        appContext.info.eventStatus = static_cast<uint8_t>(c.eventStatus);
        appContext.info.recordStatus = static_cast<uint8_t>(c.recordStatus);
        AppSetCurrentVoltage(c.current);
        size_t writes = Count("run: echo 84AA > /sys/class/axp/axp_reg");
        int result = -1;
        Logged([&] { result = AppSysVoltageControl(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(AppGetCurrentVoltage(), c.after);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(Count("run: echo 84AA > /sys/class/axp/axp_reg") - writes, c.written ? 1u : 0u);
    }
    Logged([] { AppSysVoltage(91); });
    EXPECT_NE(log.find("[SYS VOLTAGE] target voltage error:91/92"), std::string::npos) << log;
}

// A rear receiver that never says ready: after 500 reads the watchdog is no
// longer fed and the unit is left to it; the simulated one ends the process
// with the watchdog's status once its interval has passed.
TEST_F(KdmainSleep, RearReceiverNeverReadyEndsThroughTheWatchdog)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    ASSERT_TRUE(board.WriteFile("/sys/devices/platform/nvp6158c/state", "busy\n"));
    watchdogDrv = new CWatchdog(DEVICE_ID_WATCHDOG, "Watchdog Driver");
    // The feeding thread sets its 20-second interval, then feeds, when it
    // starts; the sleep comes long after that on the unit, so wait for the
    // first feed here too (the interval is written whole by then).
    kdtest::WaitUntil([this] { return board.ReadFile("/sys/devices/platform/pmic-watchdog/refresh") == "1"; });
    ASSERT_EQ(board.ReadFile("/sys/devices/platform/pmic-watchdog/interval"), "20");
    EXPECT_EXIT(
        {
            AppEnterSleep();
            _exit(0);
        },
        testing::ExitedWithCode(BOARD_EXIT_WATCHDOG), "");
    delete watchdogDrv;
    watchdogDrv = nullptr;
    EXPECT_TRUE(board.WaitForJournal("watchdog: expired: rear-camera receiver never ready", 0)) << board.Journal();
    EXPECT_EQ(Count("run: cat /sys/devices/platform/nvp6158c/state"), 501u) << "500 tries and the last read";
    EXPECT_EQ(Suspends(), 0u);
    EXPECT_EQ(board.ReadFile("/sys/devices/platform/pmic-watchdog/interval"), "1");
}
