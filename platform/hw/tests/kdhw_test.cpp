// kdhw on a board: its help shows every command it carries out, a word it
// cannot read refuses the command and changes nothing, a bare "kdhw gps"
// prints what the unit sent to the receiver, a drive without a start of its
// own starts at the board's time in UTC whatever the unit's zone, and a
// looped drive goes on in time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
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
    // Runs kdhw on the board: its exit status; standard output in `output`, standard error in `errors`.
    int Kdhw(const std::vector<std::string>& args, std::string* output = nullptr, std::string* errors = nullptr)
    {
        kdtest::Program kdhw(board, "kdhw", args);
        kdhw.SeparateOutput();
        EXPECT_TRUE(kdhw.Start()) << kdhw.Error();
        EXPECT_TRUE(kdhw.Wait()) << kdhw.Log();
        if (output) *output = kdhw.Output();
        if (errors) *errors = kdhw.Log();
        return kdhw.ExitStatus();
    }

    kdtest::BoardFolder board{""};
};

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// Every entry of the board folder with its kind, and a file's size and change
// time: any write shows (a folder's own changes show in its entries). The
// board's register of processes (the harness's entry for each program it
// starts) is left out.
std::map<std::string, std::string> Stamps(const std::string& top)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> stamps;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::string rel = fs::relative(it->path(), top).string();
        if (rel.rfind("sim/processes", 0) == 0) continue;
        struct stat s;
        if (lstat(it->path().c_str(), &s) != 0) continue;
        stamps[rel] = std::to_string(s.st_mode);
        if (!S_ISDIR(s.st_mode))
            stamps[rel] += " " + std::to_string(s.st_size) + " " + std::to_string(s.st_mtim.tv_sec) + "." +
                           std::to_string(s.st_mtim.tv_nsec);
    }
    return stamps;
}

// The entries that differ between two stamps of a folder, one a line.
std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string changes;
    for (const auto& [rel, stamp] : before) {
        auto found = after.find(rel);
        if (found == after.end()) changes += rel + ": gone\n";
        else if (found->second != stamp) changes += rel + ": changed\n";
    }
    for (const auto& [rel, stamp] : after)
        if (!before.count(rel)) changes += rel + ": new\n";
    return changes;
}

}  // namespace

TEST_F(KdhwOnBoard, AWordItCannotReadRefusesTheCommandWithItsUsageAndChangesNothing)
{
    ASSERT_TRUE(board.WriteFile("/sim/route.txt", "point 37.5 127.0\nwait 2\n"));
    const std::string route = board.Path("/sim/route.txt");
    // Each command's usage line, and words of it that the command cannot read.
    const struct {
        const char* usage;   // after "usage: kdhw "
        std::vector<std::vector<std::string>> commands;
    } cases[] = {
        {"volts V [--rear]",
         {{"volts", "abc"}, {"volts", "12,6"}, {"volts", "12.6V"}, {"volts", ""}, {"volts", " 12"}, {"volts", "nan"},
          {"volts", "inf"}, {"volts", "-3"}, {"volts", "0.5"}, {"volts", "40"}, {"volts"},
          {"volts", "12.6", "--front"}, {"volts", "12.6", "--rear", "2"}}},
        {"adc COUNT",
         {{"adc", "x"}, {"adc", "1640.5"}, {"adc", "-1"}, {"adc", "4096"}, {"adc", "99999999999999999999"}, {"adc"}}},
        {"acc on|off", {{"acc", "maybe"}, {"acc", "On"}, {"acc", ""}, {"acc"}, {"acc", "on", "off"}}},
        {"card insert [KEY=VALUE...]",
         {{"card", "insert", "size_mb=abc"}, {"card", "insert", "size_mb=0"}, {"card", "insert", "size_mb"},
          {"card", "insert", "fs=ntfs"}, {"card", "insert", "read_only=2"}, {"card", "insert", "busy=yes"},
          {"card", "insert", "cluster_kb=3"}, {"card", "insert", "free_mb=-2"},
          {"card", "insert", "partition_type=0x100"}, {"card", "insert", "delay_ms=-5"},
          {"card", "insert", "colour=red"}, {"card", "insert", "fs=exfat", "size_mb=8k"}, {"card", "eject"}}},
        {"card remove", {{"card", "remove", "now"}, {"card"}}},
        {"knock X Y Z [MS] [ring|pulse|swing]",
         {{"knock", "x", "0", "0"}, {"knock", "1", "0"}, {"knock", "1", "0", "0g"}, {"knock", "1e3", "0", "0"},
          {"knock", "1", "0", "0", "fast"}, {"knock", "1", "0", "0", "-5"}, {"knock", "1", "0", "0", "0"},
          {"knock", "1", "0", "0", "50", "bounce"}, {"knock", "1", "0", "0", "50", "tilt"},
          {"knock", "1", "0", "0", "ring", "50"}, {"knock", "1", "0", "0", "50", "ring", "x"}}},
        {"tilt DEGX DEGY [MS]",
         {{"tilt", "x", "0"}, {"tilt", "5"}, {"tilt", "5", "0", "soon"}, {"tilt", "95", "0"}}},
        {"chip NAME [needed|never]",
         {{"chip", "BMA999"}, {"chip", "da280"}, {"chip", "DA280", "sometimes"}, {"chip"}}},
        {"temp C | none",
         {{"temp", "hot"}, {"temp", "50C"}, {"temp", "1e9"}, {"temp"}}},
        {"rtc pod | S35390A | none | time 'YYYY-MM-DD HH:MM:SS'",
         {{"rtc", "S35390"}, {"rtc", "time", "tomorrow"}, {"rtc", "time", "2031-02-30 05:06:07"},
          {"rtc", "time", "2031-03-04 05:06:07 x"}, {"rtc", "time", "2031-03-04 25:06:07"}, {"rtc", "time"}, {"rtc"}}},
        {"mixer missing|fail CONTROL | ok",
         {{"mixer", "missing", "no such control"}, {"mixer", "break", "ADC volume"}, {"mixer", "fail"},
          {"mixer", "ok", "now"}}},
        {"outputs", {{"outputs", "all"}}},
        {"touch X Y [MS]",
         {{"touch", "x", "10"}, {"touch", "800", "10"}, {"touch", "10", "480"}, {"touch", "10", "-1"},
          {"touch", "10", "10", "0"}, {"touch", "10"}}},
        {"press RAWX RAWY [MS]",
         {{"press", "4096", "0"}, {"press", "a", "b"}, {"press", "1", "2", "3", "4"}}},
        {"wake acc|impact|dc|timer", {{"wake", "soon"}, {"wake", "acc", "dc"}, {"wake"}}},
        {"gps play NMEA_FILE [--rate N] [--loop]", {{"gps", "drive", route}, {"gps", "play"}}},
        {"gps route ROUTE_FILE [--rate N] [--loop]",
         {{"gps", "route", route, "--rate", "x"}, {"gps", "route", route, "--rate", "0"},
          {"gps", "route", route, "--rate", "2x"}, {"gps", "route", route, "--rate"},
          {"gps", "route", route, "--fast"}}},
        {"gps nmea ROUTE_FILE", {{"gps", "nmea", route, "--loop"}}},
        {"rear plug [WIDTH] | unplug | resolution WIDTH | code HEX  [--input N]",
         {{"rear", "plug", "wide"}, {"rear", "plug", "1000"}, {"rear", "plug", "--input", "3"},
          {"rear", "plug", "--input", "x"}, {"rear", "plug", "--input"}, {"rear", "code", "zz"},
          {"rear", "code", "100"}, {"rear", "resolution"}, {"rear", "unplug", "1920"}, {"rear", "eject"}}},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args : c.commands) {
            SCOPED_TRACE("kdhw " + Joined(args));
            const std::map<std::string, std::string> before = Stamps(board.Root());
            std::string output, errors;
            EXPECT_EQ(Kdhw(args, &output, &errors), 2);
            EXPECT_NE(errors.find("usage: kdhw " + std::string(c.usage) + "\n"), std::string::npos) << errors;
            EXPECT_EQ(errors.find("kdhw -h"), std::string::npos) << "only the command's own usage\n" << errors;
            EXPECT_EQ(output, "");
            EXPECT_EQ(Changes(before, Stamps(board.Root())), "") << "the board changed";
        }
    }
}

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
        SCOPED_TRACE("kdhw " + Joined(command));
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

// Each round of a looped drive goes on from where the last one ended: the
// unit's clock, set from the receiver, never runs back.
TEST_F(KdhwOnBoard, ALoopedDriveGoesOnInTimeRoundAfterRound)
{
    ASSERT_TRUE(board.WriteFile("/sim/route.txt", "start 2024-05-01 12:00:00\npoint 37.5 127.0\nwait 3\n"));
    int unit = BoardOpenSerial("/dev/ttyS4", O_RDWR | O_NOCTTY);
    ASSERT_GE(unit, 0) << strerror(errno);
    struct termios line;
    ASSERT_EQ(tcgetattr(unit, &line), 0);
    cfmakeraw(&line);
    ASSERT_EQ(tcsetattr(unit, TCSANOW, &line), 0);

    kdtest::Program kdhw(board, "kdhw", {"gps", "route", board.Path("/sim/route.txt"), "--rate", "20", "--loop"});
    ASSERT_TRUE(kdhw.Start()) << kdhw.Error();
    std::string heard;
    std::vector<int> times;   // seconds of the day of each fix, in order
    const std::regex rmc(R"(\$GPRMC,(\d\d)(\d\d)(\d\d)\.00,A,)");
    kdtest::WaitUntil([&] {
        struct pollfd ready = {unit, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) return false;
        char bytes[4096];
        ssize_t n = read(unit, bytes, sizeof bytes);
        if (n > 0) heard.append(bytes, static_cast<size_t>(n));
        times.clear();
        for (std::sregex_iterator m(heard.begin(), heard.end(), rmc), end; m != end; ++m)
            times.push_back(std::stoi((*m)[1]) * 3600 + std::stoi((*m)[2]) * 60 + std::stoi((*m)[3]));
        return times.size() >= 10;
    });
    kdhw.Stop();
    close(unit);
    ASSERT_GE(times.size(), 10u) << "three rounds and more\n" << heard << kdhw.Log();
    EXPECT_EQ(times[0], 12 * 3600);
    for (size_t i = 1; i < times.size(); i++) EXPECT_EQ(times[i], times[i - 1] + 1) << "fix " << i;
}
