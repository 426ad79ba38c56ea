// kdhw on a board: its help shows every command it carries out, a bare
// "kdhw gps" prints what the unit sent to the receiver, and a drive without a
// start of its own starts at the board's time in UTC whatever the unit's zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "board.h"
#include "harness.h"
#include "settings_store.h"

namespace {

const int kTimeZoneIndex = 146;
const int kSummerTime = 147;

class KdhwOnBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(board.InstallProgram(KD_BIN_DIR "/kdhw")) << KD_BIN_DIR "/kdhw is not built";
    }
    // Runs kdhw on the board: its exit status; standard output in `output`.
    int Kdhw(const std::vector<std::string>& args, std::string* output = nullptr)
    {
        kdtest::Program kdhw(board, "kdhw", args);
        kdhw.SeparateOutput();
        EXPECT_TRUE(kdhw.Start()) << kdhw.Error();
        EXPECT_TRUE(kdhw.Wait(20000)) << kdhw.Log();
        if (output) *output = kdhw.Output();
        return kdhw.ExitStatus();
    }

    kdtest::BoardFolder board{""};
};

}  // namespace

TEST_F(KdhwOnBoard, EveryCommandItCarriesOutIsInItsHelp)
{
    std::string help;
    ASSERT_EQ(Kdhw({"-h"}, &help), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"volts", "12.2"}, {"adc", "1640"},       {"acc", "off"},           {"card", "remove"},
        {"card", "insert"}, {"knock", "1", "0", "0"}, {"tilt", "5", "0", "10"}, {"chip", "BMA253"},
        {"temp", "50"},    {"rtc", "pod"},         {"mixer", "ok"},          {"outputs"},
        {"touch", "10", "10", "10"}, {"press", "100", "100", "10"}, {"wake", "timer"}, {"rear", "plug"},
        {"gps"},
    };
    for (const std::vector<std::string>& command : commands) {
        std::string words;
        for (const std::string& w : command) words += (words.empty() ? "" : " ") + w;
        SCOPED_TRACE("kdhw " + words);
        EXPECT_EQ(Kdhw(command), 0) << "carried out";
        // Its line in the help: the command word, and a form without more words when it takes none.
        std::string form = command.size() == 1 ? "kdhw " + command[0] + " {2,}[a-z]" : "kdhw " + command[0] + " ";
        EXPECT_TRUE(std::regex_search(help, std::regex(form))) << help;
    }
}

TEST_F(KdhwOnBoard, BareGpsPrintsWhatTheUnitSentToTheReceiver)
{
    const struct {
        const char* sent;   // sim/ttyS4.out, nullptr when the port never sent anything
        size_t size;
        const char* printed;
    } cases[] = {
        {nullptr, 0, "the unit has sent nothing to the GPS receiver\n"},
        {"\xB5\x62\x06\x04", 4, "unit sent 4 bytes: B5 62 06 04\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        if (c.sent) {
            ASSERT_TRUE(board.WriteFile("/sim/ttyS4.out", std::string(c.sent, c.size)));
        }
        std::string output;
        EXPECT_EQ(Kdhw({"gps"}, &output), 0);
        EXPECT_EQ(output, c.printed);
    }
}

// The unit keeps local time on its clock, its zone ahead of UTC: the drive's
// first fix carries the board's time less the zone.
TEST_F(KdhwOnBoard, ADriveWithoutAStartBeginsAtTheBoardsTimeInUtc)
{
    const struct {
        int zoneIndex;
        int summer;
        int zoneSeconds;
    } cases[] = {
        {24, 0, 0},
        {6, 0, 9 * 3600},
        {6, 1, 10 * 3600},
        {13, 0, 5 * 3600 + 1800},
        {34, 0, -5 * 3600},
    };
    ASSERT_TRUE(board.WriteFile("/sim/route.txt", "point 37.5 127.0\nwait 2\n"));
    const time_t boardTime = 1714564800;   // 2024-05-01 12:00:00 on the board's clock
    for (const auto& c : cases) {
        SCOPED_TRACE("zone " + std::to_string(c.zoneSeconds) + " s");
        SaveSettingValue(kTimeZoneIndex, c.zoneIndex);
        SaveSettingValue(kSummerTime, c.summer);
        ASSERT_EQ(SettingSave(1), 1);
        ASSERT_EQ(BoardSetWallTime(boardTime), 1);
        std::string nmea;
        ASSERT_EQ(Kdhw({"gps", "nmea", board.Path("/sim/route.txt")}, &nmea), 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(nmea, m, std::regex(R"(\$GPRMC,(\d\d)(\d\d)(\d\d)\.00,A,[^*]*,(\d\d)(\d\d)(\d\d),)")))
            << nmea;
        struct tm t = {};
        t.tm_hour = std::stoi(m[1]);
        t.tm_min = std::stoi(m[2]);
        t.tm_sec = std::stoi(m[3]);
        t.tm_mday = std::stoi(m[4]);
        t.tm_mon = std::stoi(m[5]) - 1;
        t.tm_year = 100 + std::stoi(m[6]);
        long long sent = static_cast<long long>(timegm(&t));
        EXPECT_LE(std::llabs(sent - (boardTime - c.zoneSeconds)), 5) << nmea.substr(0, nmea.find('\n'));
    }
}
