// Suspend to RAM acted out on the board folder: the write of "mem" blocks
// until a wake source shows, the interrupt line of the source counts one
// more, and the wake-up timer passes on the board's clock. Beside it the
// NAND driver's two boot-area requests.
#include "board.h"
#include "board_test_util.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

class BoardSuspendTest : public BoardTest {
protected:
    // The first count of the interrupt line that ends in `name`.
    int Interrupts(const std::string& name)
    {
        std::istringstream lines(board.ReadFile("/proc/interrupts"));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, std::regex(R"(^\s*\d+:\s+(\d+)\s.*\s)" + name + "$"))) return std::stoi(m[1]);
        }
        return -1;
    }
    void IgnitionOff() { ASSERT_TRUE(board.WriteFile("/sys/devices/platform/soc/gpiokey/acc_raw", "1\n")); }
};

}  // namespace

TEST_F(BoardSuspendTest, SuspendBlocksUntilAWakeSourceShows)
{
    const struct {
        const char* name;
        std::function<void(kdtest::BoardFolder&)> wake;
        const char* cause;
        int gsensor;
        int acc;
    } cases[] = {
        {"ignition on", [](kdtest::BoardFolder& b) { b.WriteFile("/sys/devices/platform/soc/gpiokey/acc_raw", "0\n"); },
         "acc", 0, 1},
        {"a knock", [](kdtest::BoardFolder& b) { b.WriteFile("/sim/accel.knock", "3 0 0\n"); }, "gsensor", 1, 0},
        {"kdhw wake impact", [](kdtest::BoardFolder& b) { b.WriteFile("/sim/wake", "impact\n"); }, "impact", 1, 0},
        {"kdhw wake dc", [](kdtest::BoardFolder& b) { b.WriteFile("/sim/wake", "dc\n"); }, "dc", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IgnitionOff();
        fs::remove(board.Path("/sim/accel.knock"));
        int gsensor = Interrupts("gsensor"), acc = Interrupts("acc");
        ASSERT_GE(gsensor, 0);
        ASSERT_GE(acc, 0);
        auto suspended = std::async(std::launch::async, [] { return BoardSystem("echo mem > /sys/power/state"); });
        EXPECT_EQ(suspended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "woke by itself";
        c.wake(board);
        ASSERT_EQ(suspended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(suspended.get(), 0);
        std::string cause = std::string(c.cause) == "gsensor" ? "impact" : c.cause;
        EXPECT_TRUE(board.WaitForJournal("suspend: woken by " + cause, 0)) << board.Journal();
        EXPECT_EQ(Interrupts("gsensor"), gsensor + c.gsensor);
        EXPECT_EQ(Interrupts("acc"), acc + c.acc);
        EXPECT_FALSE(fs::exists(board.Path("/sim/wake"))) << "the wake line is taken";
    }
    EXPECT_EQ(board.ReadFile("/sys/devices/platform/gpadc_iio/gp1data"), "0\n") << "DC lost reads as no supply";
}

// The 30-minute timer passes at once when the board's clock is moved past
// it (`kdhw wake timer`); the clock is where the timer left it.
TEST_F(BoardSuspendTest, WakeUpTimerPassesOnTheBoardsClock)
{
    IgnitionOff();
    ASSERT_TRUE(board.WriteFile("/sys/power/sunxi_debug/time_to_wakeup_ms", "1800000\n"));
    ASSERT_TRUE(board.WriteFile("/sim/rtc.conf", "# the clock chip\nchip=S35390A\noffset=-60\npod=0\n"));
    time_t before = BoardWallTime();
    auto suspended = std::async(std::launch::async, [] { return BoardSuspend(); });
    EXPECT_EQ(suspended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_TRUE(board.WriteFile("/sim/wake", "timer\n"));
    ASSERT_EQ(suspended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(suspended.get(), 1);
    long long slept = static_cast<long long>(BoardWallTime() - before);
    EXPECT_GE(slept, 1800);
    EXPECT_LE(slept, 1805);
    std::smatch chip;
    std::string conf = board.ReadFile("/sim/rtc.conf");
    ASSERT_TRUE(std::regex_search(conf, chip, std::regex("\noffset=(-?\\d+)\n"))) << conf;
    EXPECT_NEAR(std::stoll(chip[1]) + 60, slept, 1) << "the clock chip kept time while the unit slept";
    EXPECT_NE(conf.find("chip=S35390A\n"), std::string::npos);
    EXPECT_TRUE(board.WaitForJournal("suspend: to RAM, wake-up timer 1800000 ms", 0));
    EXPECT_TRUE(board.WaitForJournal("suspend: woken by timer", 0));

    // A short timer passes by itself in real time.
    ASSERT_TRUE(board.WriteFile("/sys/power/sunxi_debug/time_to_wakeup_ms", "300\n"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BoardSuspend(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

// The rear receiver holds the state the controller writes, but "wakeup"
// brings it up: it reads ready for the next sleep.
TEST_F(BoardSuspendTest, RearReceiverReadsReadyAfterItsWakeUp)
{
    const struct {
        const char* written;
        const char* reads;
    } cases[] = {{"sleep", "sleep\n"}, {"wakeup", "ready\n"}, {"busy", "busy\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(BoardSystem(std::string("echo ") + c.written + " > /sys/devices/platform/nvp6158c/state"), 0);
        std::string state;
        EXPECT_EQ(BoardPopen("cat /sys/devices/platform/nvp6158c/state", &state), 0);
        EXPECT_EQ(state, c.reads);
    }
}

// Each request writes its own pre-sized boot area of the NAND; a request the
// driver does not know, a missing device and an area too small fail.
TEST_F(BoardSuspendTest, NandBootAreaRequestsWriteTheirOwnAreas)
{
    const std::string boot0(1000, 'b');
    const std::string uboot(70000, 'u');
    EXPECT_EQ(BoardNandBootWrite("/dev/nanda", BOARD_NAND_WRITE_BOOT0, boot0.data(), boot0.size()), 0);
    EXPECT_EQ(BoardNandBootWrite("/dev/nanda", BOARD_NAND_WRITE_UBOOT, uboot.data(), uboot.size()), 0);
    EXPECT_EQ(Slurp(board.Path("/dev/nanda-boot0")).substr(0, boot0.size()), boot0);
    EXPECT_EQ(Slurp(board.Path("/dev/nanda-uboot")).substr(0, uboot.size()), uboot);
    EXPECT_EQ(Slurp(board.Path("/dev/nanda")).find_first_not_of('\0'), std::string::npos) << "the partition is untouched";

    const std::string big(300 * 1024, 'x');
    errno = 0;
    EXPECT_EQ(BoardNandBootWrite("/dev/nanda", BOARD_NAND_WRITE_BOOT0, big.data(), big.size()), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(BoardNandBootWrite("/dev/nanda", 0x1234, boot0.data(), boot0.size()), -1);
    fs::remove(board.Path("/dev/nanda"));
    EXPECT_EQ(BoardNandBootWrite("/dev/nanda", BOARD_NAND_WRITE_BOOT0, boot0.data(), boot0.size()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(board.WaitForJournal(R"(nand: request 0x767F on /dev/nanda: wrote 1000 bytes to /dev/nanda-boot0)", 0));
}
