// The unit's outputs on the board folder: the watchdog's feeding read from
// the journal, the LCD's duty cycle, panel commands and daylight decision,
// the status lights' patterns per status mode with the security light's event
// flash, and the power-hold line.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "harness.h"
#include "lcd.h"
#include "led.h"
#include "powerctrl.h"
#include "watchdog.h"

namespace {

// Fixture behind the tests here. A test builds a driver on its own board folder, drives it by
// calls or by its worker, and checks two things: what a node holds now (Node) and which values
// were written to it, in order (Writes). A node keeps only its last value, so repeated feeds or a
// pair of commands can be told apart only in the journal.
class Outputs : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no driver runs against a folder
    // that could not be built.
    void SetUp() override { ASSERT_TRUE(board.Ok()) << board.Error(); }
    // The hand-stepped switch is static and outlives the test object. Left at 1 it would reach
    // later tests, and WatchdogFeedsEveryTwoSeconds needs a worker that runs by itself. TearDown
    // also runs after a failed assertion in the body.
    void TearDown() override { CDriverBase::SetAllHandStepped(0); }
    std::string Node(const std::string& path)
    {
        std::string text = board.ReadFile(path);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    // The "node:" journal lines for one node, as their values, since `from`.
    std::vector<std::string> Writes(const std::string& node, size_t from = 0)
    {
        // `from` is an index into the journal's lines, not into the returned values, so it has to
        // come from Mark().
        std::vector<std::string> values;
        std::vector<std::string> lines = board.JournalLines();
        for (size_t i = from; i < lines.size(); i++) {
            size_t at = lines[i].find("node: " + node + " = ");
            // The 9 is the length of "node: " (6) plus " = " (3), so the value starts right after
            // the equals sign, wherever in the line the match was found.
            if (at != std::string::npos) values.push_back(lines[i].substr(at + node.size() + 9));
        }
        return values;
    }
    // Taken just before an action, this makes Writes return only what that action and later ones
    // caused, leaving out the constructor's own writes.
    size_t Mark() { return board.JournalLines().size(); }
    kdtest::BoardFolder board;
};

const std::string kInterval = WATCHDOG_NODE_INTERVAL;
const std::string kRefresh = WATCHDOG_NODE_REFRESH;

// Runs in real time, because hand-stepping stays off and the worker does the feeding. Four feeds
// take about 4 s: one at the start, one at once after it, then two a period apart.
TEST_F(Outputs, WatchdogFeedsEveryTwoSeconds)
{
    CWatchdog watchdog(DEVICE_ID_WATCHDOG, "Watchdog Driver");
    ASSERT_TRUE(board.WaitForJournal("node: " + kRefresh + " = 1"));
    ASSERT_TRUE(kdtest::WaitUntil([&] { return Writes(kRefresh).size() >= 4; }));
    watchdog.Exit();
    EXPECT_EQ(Writes(kInterval), (std::vector<std::string>{"20"}));
    // The journal's times of the refresh writes: one at the start, then every 2 s.
    std::vector<double> times;
    // Captures minutes and seconds but not the hour, so the times restart at 0 on each full hour.
    std::regex stamp("^\\S+ \\d\\d:(\\d\\d):(\\d\\d\\.\\d+) .*node: " + kRefresh + " = 1");
    for (const std::string& line : board.JournalLines()) {
        std::smatch m;
        if (std::regex_search(line, m, stamp)) times.push_back(std::stoi(m[1]) * 60 + std::stod(m[2]));
    }
    // Three feeds are the least that give both kinds of gap: the short first one and one full
    // period.
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(watchdog.GetPeriod(), 2000);
    for (size_t i = 1; i < times.size(); i++) {
        double gap = times[i] - times[i - 1];
        // Undoes the restart at the full hour: 59:59.5 is 3599.5 and 00:01.5 is 1.5, a gap of
        // -3598, which becomes 2 s.
        if (gap < 0) gap += 3600;
        // The first cycle feeds at once after the start's feed, sooner than a
        // period. A busy machine may wake the worker late, never early; late
        // or not, each feed comes long before the 20 s the watchdog waits.
        if (i == 1)
            EXPECT_LT(gap, 1.9) << i;
        else
            EXPECT_TRUE(gap > 1.9 && gap < 20.0) << i << ": " << gap;
    }
}

// Steps the watchdog by hand with made-up times in ms, so the number of feeds per call is exact
// and nothing has to be waited for.
TEST_F(Outputs, WatchdogStopStartAndRefreshTime)
{
    CDriverBase::SetAllHandStepped(1);
    CWatchdog watchdog(DEVICE_ID_WATCHDOG, "Watchdog Driver");
    size_t mark = Mark();
    watchdog.Disable();
    watchdog.Cycle(0);
    EXPECT_EQ(Writes(kRefresh, mark).size(), 1u) << "feeding does not depend on the enabled flag";
    watchdog.WatchdogStop();
    mark = Mark();
    watchdog.Cycle(2000);
    watchdog.Cycle(4000);
    EXPECT_TRUE(Writes(kRefresh, mark).empty());
    watchdog.WatchdogStart();
    watchdog.Cycle(6000);
    // The mark dates from before the two stopped cycles, so this single write covers them,
    // WatchdogStart and the cycle at 6000 together.
    EXPECT_EQ(Writes(kRefresh, mark).size(), 1u);
    mark = Mark();
    watchdog.SetWatchdogRefreshTime(5);
    EXPECT_EQ(Writes(kInterval, mark), (std::vector<std::string>{"5"}));
    EXPECT_EQ(Writes(kRefresh, mark).size(), 1u) << "and feeds once";
    EXPECT_EQ(Node(kInterval), "5");
}

TEST_F(Outputs, LcdDutyAndPanelCommands)
{
    CDriverBase::SetAllHandStepped(1);
    CLcd lcd(DEVICE_ID_LCD, "Lcd Driver");
    EXPECT_EQ(Node("/sys/class/pwm/pwmchip0/pwm8/period"), "1000000");
    EXPECT_EQ(Node("/sys/class/pwm/pwmchip0/pwm8/enable"), "1");
    EXPECT_EQ(Writes(LCD_COMMAND_NODE), (std::vector<std::string>{"17", "41"}));
    // The duty is inverted: (100 - level) * 10000 of the 1000000 period, so 73 gives 27 * 10000 =
    // 270000. Out-of-range levels, negative ones included, are stored as 100 and not clamped to
    // the nearer end. The row with 73 must stay last, since the check after TurnOn expects that
    // level back.
    struct {
        int level;
        const char* duty;
        int stored;
    } duties[] = {{100, "0", 100}, {0, "1000000", 0}, {150, "0", 100}, {-3, "0", 100}, {50, "500000", 50}, {73, "270000", 73}};
    for (const auto& d : duties) {
        lcd.SetBrightness(d.level);
        EXPECT_EQ(Node(LCD_PWM_DUTY), d.duty) << d.level;
        EXPECT_EQ(lcd.GetBrightness(), d.stored) << d.level;
    }
    size_t mark = Mark();
    lcd.TurnOff();
    EXPECT_EQ(Writes(LCD_COMMAND_NODE, mark), (std::vector<std::string>{"40", "16"}));
    // The duty equals the whole period, the same as level 0 in the table above.
    EXPECT_EQ(Node(LCD_PWM_DUTY), "1000000");
    EXPECT_EQ(lcd.IsTurnOff(), 1);
    mark = Mark();
    lcd.TurnOff();
    EXPECT_TRUE(Writes(LCD_COMMAND_NODE, mark).empty()) << "already off: no commands";
    lcd.TurnOn();
    // The mark was set before the second TurnOff, so the list also proves that no off command came
    // in between.
    EXPECT_EQ(Writes(LCD_COMMAND_NODE, mark), (std::vector<std::string>{"17", "41"}));
    EXPECT_EQ(lcd.GetBrightness(), 73) << "the level before the panel went off";
    // With the first field 0 the second field is the level used: (100 - 70) * 10000 = 300000. The
    // third, 20, plays no part.
    lcd.SetAutoBrightness(AUTO_BRIGHTNESS{0, 70, 20});
    EXPECT_EQ(Node(LCD_PWM_DUTY), "300000") << "automatic off: the level at once";
    for (const std::string& line : board.JournalLines()) EXPECT_EQ(line.find("run:"), std::string::npos) << line;
}


// Settable time behind WallNow, which the GPS test hands to the LCD driver in place of the real
// clock. It is shared by the whole process, so a test must set it before use.
time_t wallNow = 0;
time_t WallNow()
{
    return wallNow;
}

// Checks both ends of the daylight window to the second. Both ends belong to the day: on 16 July
// 19:52:00 still gives 90 and 19:52:01 gives 20, while 05:22:59 gives 20 and 05:23:00 gives 90.
// The rows for 15 July end at 19:57 instead, so the window depends on the date. The rows are not
// in time order; a decision rests on the time passed to CycleAt.
TEST_F(Outputs, LcdDaylightBoundaries)
{
    CDriverBase::SetAllHandStepped(1);
    CLcd lcd(DEVICE_ID_LCD, "Lcd Driver");
    lcd.SetAutoBrightness(AUTO_BRIGHTNESS{1, 90, 20});
    struct {
        time_t when;
        int level;
    } cases[] = {
        {devtest::LocalTime(2030, 7, 16, 19, 52, 0), 90},  {devtest::LocalTime(2030, 7, 16, 19, 52, 1), 20},  {devtest::LocalTime(2030, 7, 16, 5, 22, 59), 20},
        {devtest::LocalTime(2030, 7, 16, 5, 23, 0), 90},   {devtest::LocalTime(2030, 7, 15, 19, 57, 0), 90},  {devtest::LocalTime(2030, 7, 15, 19, 57, 1), 20},
        {devtest::LocalTime(2030, 1, 1, 7, 47, 0), 90},    {devtest::LocalTime(2030, 1, 1, 7, 46, 59), 20},   {devtest::LocalTime(2030, 12, 31, 17, 15, 0), 90},
        {devtest::LocalTime(2030, 12, 31, 17, 15, 1), 20},
    };
    for (const auto& c : cases) {
        lcd.CycleAt(c.when);
        EXPECT_EQ(lcd.GetBrightness(), c.level) << ctime(&c.when);
    }
    int start = 0, stop = 0;
    // The month counts from 0 here, so 6 is July, while LocalTime above takes 7 for it. The
    // results are seconds since midnight: 19380 is 05:23:00 and 71520 is 19:52:00, the same limits
    // as in the table.
    CLcd::DaylightWindow(6, 16, &start, &stop);
    EXPECT_EQ(start, 19380);
    EXPECT_EQ(stop, 71520);

    // The panel off: the automatic backlight leaves it alone.
    lcd.TurnOff();
    // Noon lies inside the window, so with the panel on this call would set 90.
    lcd.CycleAt(devtest::LocalTime(2030, 7, 16, 12, 0, 0));
    EXPECT_EQ(lcd.GetBrightness(), 0);
}

TEST_F(Outputs, LcdGpsGoneBadDimsAfterTenSeconds)
{
    CDriverBase::SetAllHandStepped(1);
    CLcd lcd(DEVICE_ID_LCD, "Lcd Driver");
    // SetAutoBrightnessGPS takes no time argument, so the moment of the GPS change has to come
    // from this clock. It must be replaced, and wallNow set, before the state changes.
    lcd.SetWallClock(WallNow);
    lcd.SetAutoBrightness(AUTO_BRIGHTNESS{1, 90, 20});
    time_t noon = devtest::LocalTime(2030, 7, 16, 12, 0, 0);
    wallNow = noon;
    lcd.SetAutoBrightnessGPS(2);
    lcd.CycleAt(noon);
    EXPECT_EQ(lcd.GetBrightness(), 90);
    lcd.SetAutoBrightnessGPS(1);   // previous 2, current 1, at noon
    for (int s = 1; s <= 9; s++) {
        lcd.CycleAt(noon + s);
        EXPECT_EQ(lcd.GetBrightness(), 90) << s;
    }
    // Noon is daylight, so the drop to 20 can come only from the GPS state. The loop before it
    // pins the limit: 9 s is too early, 10 s is enough.
    lcd.CycleAt(noon + 10);
    EXPECT_EQ(lcd.GetBrightness(), 20);
}

// Lights A (gpio 205) and B (gpio 204) after each 500 ms step.
struct LedStep {
    int a, b;
};

TEST_F(Outputs, StatusLightPatterns)
{
    CDriverBase::SetAllHandStepped(1);
    // The record mode can change a pattern: in status mode 9, A stays on while B blinks with
    // record mode 0, but A and B alternate with 1. Three steps are listed where the pattern's
    // return to its first state is checked too.
    struct Case {
        int mode;
        int recordMode;
        std::vector<LedStep> steps;
    } cases[] = {
        {0, 0, {{0, 0}, {0, 0}}},
        {3, 0, {{1, 1}, {1, 1}}},
        {2, 0, {{0, 0}, {1, 1}, {0, 0}}},
        {5, 0, {{1, 1}, {1, 1}}},
        {6, 1, {{0, 0}, {1, 0}, {0, 0}}},
        {9, 0, {{1, 0}, {1, 1}, {1, 0}}},
        {9, 1, {{1, 0}, {0, 1}, {1, 0}}},
        {15, 0, {{1, 0}, {1, 0}}},
        {15, 1, {{0, 0}, {1, 0}}},
        {20, 0, {{1, 0}, {1, 0}}},
        {22, 0, {{0, 0}, {0, 1}, {0, 0}}},
        {27, 0, {{0, 0}, {1, 1}}},
        {28, 0, {{0, 1}, {1, 0}, {0, 1}}},
        {18, 0, {{1, 0}, {1, 0}}},
        {-4, 0, {{1, 0}}},
    };
    for (const Case& c : cases) {
        // A new driver per case starts the pattern from its first step, so no case depends on the
        // one before.
        CLed led(DEVICE_ID_LED, "Led Driver");
        led.Enable();
        led.SetRecordMode(c.recordMode);
        led.SetStatusMode(c.mode);
        for (size_t s = 0; s < c.steps.size(); s++) {
            // Five passes make one 500 ms step, so a pass stands for 100 ms. The time argument
            // stays 0, which shows that steps are counted in passes and not taken from the clock.
            for (int pass = 0; pass < 5; pass++) led.Cycle(0);
            EXPECT_EQ(Node("/sys/class/gpio/gpio205/value"), std::to_string(c.steps[s].a)) << c.mode << " step " << s;
            EXPECT_EQ(Node("/sys/class/gpio/gpio204/value"), std::to_string(c.steps[s].b)) << c.mode << " step " << s;
        }
    }
}

TEST_F(Outputs, EventFlashOfTheSecurityLight)
{
    CDriverBase::SetAllHandStepped(1);
    const std::string mode = LED_DIMMING_MODE;
    const std::string speed = LED_DIMMING_SPEED;
    // With record mode 1 the speed is 700 during and after the flash, so there only the mode node
    // tells the two apart.
    struct Case {
        int recordMode;
        const char* flashSpeed;
        const char* backSpeed;
    } cases[] = {{0, "3000", "1500"}, {1, "700", "700"}};
    for (const Case& c : cases) {
        CLed led(DEVICE_ID_LED, "Led Driver");
        led.Enable();
        led.SetSecurityMode(1);
        led.SetRecordMode(c.recordMode);
        EXPECT_EQ(Node(mode), "5");
        EXPECT_EQ(Node(speed), c.backSpeed);
        led.SetStatusMode(8);   // an impact event
        for (int pass = 0; pass < 5; pass++) led.Cycle(0);
        EXPECT_EQ(led.GetStatusMode(), 9) << "one step, then the continuing event";
        EXPECT_EQ(Node(mode), "10");
        EXPECT_EQ(Node(speed), c.flashSpeed);
        // These bring the total to 34 passes and the next two to 36. The flash therefore ends on
        // pass 35 or 36, which fits 30 passes of 100 ms counted from the step at pass 5.
        for (int pass = 0; pass < 29; pass++) led.Cycle(0);
        EXPECT_EQ(Node(mode), "10") << "still within 3 s";
        for (int pass = 0; pass < 2; pass++) led.Cycle(0);
        EXPECT_EQ(Node(mode), "5") << "the setting is back after 3 s";
        EXPECT_EQ(Node(speed), c.backSpeed);
    }
    // With the security light off the event does not touch it.
    CLed led(DEVICE_ID_LED, "Led Driver");
    led.Enable();
    led.SetSecurityMode(0);
    EXPECT_EQ(Node(mode), "7");
    EXPECT_EQ(Node(speed), "3000");
    size_t mark = Mark();
    led.SetStatusMode(8);
    // 40 passes outlast the whole flash, so both its start and its return to the setting would
    // show up in the journal. They are also eight steps, and B is on at the even steps of mode 9.
    for (int pass = 0; pass < 40; pass++) led.Cycle(0);
    EXPECT_TRUE(Writes(mode, mark).empty());
    EXPECT_EQ(Node("/sys/class/gpio/gpio204/value"), "1") << "the lights blink as for 9";
    // Every node was written directly (the kept-open mode node from its start), never through a shell.
    for (const std::string& line : board.JournalLines()) EXPECT_EQ(line.find("run:"), std::string::npos) << line;
}

TEST_F(Outputs, PowerHoldAtTheFirstPowerCall)
{
    EXPECT_EQ(Node("/sys/class/gpio/gpio363/value"), "");
    DeviceDrvSensorOff();   // the first use creates the device, which asserts the hold
    EXPECT_EQ(Node("/sys/class/gpio/gpio363/value"), "1");
    EXPECT_EQ(Node("/sys/class/gpio/gpio363/direction"), "out");
    EXPECT_TRUE(board.WaitForJournal("gpio: 363 = 1"));
    DeviceDrvPowerOn();
    EXPECT_EQ(Node("/sys/class/gpio/gpio363/value"), "1");
    // powerDrv is global and created on first use. Without the delete and the null, a later test
    // in this process would reuse this device, and its first power call would not assert the hold
    // on the new board folder.
    delete powerDrv;
    powerDrv = nullptr;
}

}  // namespace

namespace {

TEST_F(Outputs, WifiOverCurrentCutsTheModuleOnlyWhileEnabled)
{
    CDriverBase::SetAllHandStepped(1);
    CWifi wifi(20, "Wifi Driver");
    wifi.ThreadStart();
    EXPECT_EQ(Node("/sys/class/gpio/gpio366/value"), "1");
    EXPECT_EQ(wifi.IsPower(), 1);
    ASSERT_TRUE(board.WriteFile("/sys/class/gpio/gpio0/value", "0\n"));   // the over-current input trips (active low)
    wifi.Cycle(0);
    EXPECT_EQ(wifi.IsPower(), 1) << "a disabled device ignores the line";
    wifi.Enable();
    // The input is unchanged since the ignored cycle, so only Enable makes the difference.
    wifi.Cycle(1000);
    EXPECT_EQ(wifi.IsPower(), 0);
    EXPECT_EQ(Node("/sys/class/gpio/gpio366/value"), "0");
    // The over-current input still reads 0 and no cycle follows, so this checks only that the call
    // itself raises the line.
    wifi.Power(true);
    EXPECT_EQ(Node("/sys/class/gpio/gpio366/value"), "1") << "on again only when asked";

    CGear gear(21, "Gear Driver");
    EXPECT_EQ(gear.GetGearStatus(), 0);
    EXPECT_EQ(gear.SetGearStatusRaw(3), 3);
    EXPECT_EQ(gear.GetGearStatusRaw(), 3);
    // Exit has to come before Enable here, because the refusal applies to a device already
    // stopped.
    gear.Exit();
    gear.Enable();
    EXPECT_EQ(gear.IsEnable(), 0) << "refused once stopped";
}

}  // namespace
