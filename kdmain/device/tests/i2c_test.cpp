// I2C access: one combined transfer per call, the failure lines and the byte trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device_test_support.h"
#include "i2c.h"

namespace {

// Takes a plain function pointer, so a lambda handed in cannot capture anything and must build its
// own bus and device. Everything printed during run() ends up in the returned string, including
// the text of an assertion that fails inside it.
std::string Captured(void (*run)())
{
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(I2cAccess, RegisterReadIsAWriteOfTheRegisterThenARead)
{
    devtest::FakeBus bus;
    bus.Chip(0x26).reads[0x02] = {0x11, 0x22, 0x33};
    CI2C i2c("/dev/i2c-3", 0x26);
    unsigned char buf[3] = {0, 0, 0};
    EXPECT_EQ(i2c.Read(0x02, buf, 3), 0);
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(buf[2], 0x33);
    unsigned char data[2] = {0xAA, 0x55};
    EXPECT_EQ(i2c.Write(0x20, data, 1), 0);
    // Each call gives one log entry: the register and the read share "R 26 02" rather than showing
    // as two transfers. The write was given length 1, so 0xAA appears and the 0x55 behind it must
    // not.
    EXPECT_EQ(bus.Log(), (std::vector<std::string>{"R 26 02", "W 26 20=aa"}));
}

TEST(I2cAccess, FailuresGiveMinusOneAndTheirLines)
{
    struct {
        bool nodeMissing;
        void (*call)(CI2C*);
        const char* line;
    } cases[] = {
        {true, [](CI2C* i) { unsigned char b[6]; EXPECT_EQ(i->Read(0x10, b, 6), -1); }, "Read - 60 device can't open"},
        {true, [](CI2C* i) { unsigned char b[1] = {1}; EXPECT_EQ(i->Write2(b, 1), -1); },
         "Write - 60 device can't open"},
        {false, [](CI2C* i) { unsigned char b[6]; EXPECT_EQ(i->Read(0x10, b, 6), -1); },
         "Read - 60 addr 10 read error(-1)"},
        {false, [](CI2C* i) { unsigned char b[2]; EXPECT_EQ(i->Read2(b, 2), -1); }, "Read - 60 read error(-1)"},
        {false, [](CI2C* i) { unsigned char b[1] = {1}; EXPECT_EQ(i->Write(0x21, b, 1), -1); },
         "Write - 60 addr 21 read error(-1)"},
        {false, [](CI2C* i) { unsigned char b[1] = {1}; EXPECT_EQ(i->Write2(b, 1), -1); }, "Write - 60 read error(-1)"},
    };
    for (const auto& c : cases) {
        devtest::FakeBus bus;   // no chip at 0x30 (printed as 60, the write address)
        // Splits the two ways to fail: with the node missing the open fails, otherwise the open
        // works and the transfer finds no chip to answer.
        bus.nodeMissing = c.nodeMissing;
        testing::internal::CaptureStdout();
        {
            CI2C i2c("/dev/i2c-9", 0x30);
            c.call(&i2c);
        }
        std::string out = testing::internal::GetCapturedStdout();
        // Looks for the line anywhere in the output, so other prints around it do not matter.
        EXPECT_NE(out.find(std::string("[/dev/i2c-9] ") + c.line), std::string::npos) << c.line << "\n" << out;
    }
}

TEST(I2cAccess, ByteTraceAtLevelThreeShowsEachDataByte)
{
    // Set before the device is constructed, and removed after the capture so that later tests run
    // without the trace.
    setenv("BB_DEBUG_I2C", "3", 1);
    std::string out = Captured([] {
        devtest::FakeBus bus;
        bus.Chip(0x51);
        CI2C i2c("/dev/i2c-2", 0x51);
        unsigned char one[1] = {0x7F};
        EXPECT_EQ(i2c.Write2(one, 1), 0);
        EXPECT_EQ(bus.Log(), (std::vector<std::string>{"X 51 7f"})) << "exactly the one byte, no register";
    });
    unsetenv("BB_DEBUG_I2C");
    // The device prints the write address: 0x51 shifted left by one is a2.
    EXPECT_NE(out.find("a2 - Write. length - 1, data(0):7f\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("data(1)"), std::string::npos) << out;
}
