// The simulated GPS receiver's output: a drive generated from a route file
// (its positions, speeds, courses, fix states and times), refusals of bad
// route lines, NMEA logs cut into seconds, and the paced play into a port.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board.h"
#include "harness.h"
#include "hw_gps.h"

namespace {

// The comma fields of a sentence without its "$" and checksum.
std::vector<std::string> Fields(const std::string& sentence)
{
    std::vector<std::string> fields;
    // Index 0 holds the '$', and the checksum starts at the '*': in "$GPGSV,1,1,00*79" the star is
    // at 13, so the 12 characters from index 1 remain, "GPGSV,1,1,00".
    std::string body = sentence.substr(1, sentence.find('*') - 1);
    size_t start = 0;
    for (;;) {
        size_t comma = body.find(',', start);
        // Empty fields are kept, so an index in the result is the field's place in the sentence:
        // "GPRMC,,V" gives "GPRMC", "" and "V", the name at 0.
        fields.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

bool ChecksumFits(const std::string& sentence)
{
    size_t star = sentence.find('*');
    // Two checksum digits follow the star, which puts the line end at star + 3.
    if (sentence[0] != '$' || star == std::string::npos || sentence.compare(star + 3, 2, "\r\n") != 0) return false;
    unsigned sum = 0;
    // An NMEA checksum is the XOR of the characters between '$' and '*', both left out.
    for (size_t i = 1; i < star; i++) sum ^= static_cast<unsigned char>(sentence[i]);
    unsigned given = 0;
    sscanf(sentence.c_str() + star + 1, "%2X", &given);
    return sum == given;
}

TEST(GpsFeed, ARouteBecomesSecondsOfSentencesAsAReceiverSendsThem)
{
    const std::string route =
        "start 2024-05-01 12:00:00\n"
        "point 37.5 127.0       # start\n"
        "nofix 2\n"
        "wait 1\n"
        "point 37.501798 127.0 72  # 200 m north in 10 s\n"
        "tunnel 3\n"
        "point 37.501798 127.0025 90\n"
        "silence 2\n";
    std::vector<hw::NmeaSecond> seconds;
    std::string error;
    ASSERT_TRUE(hw::RouteToNmea(route, 0, &seconds, &error)) << error;
    // In order: 2 s of nofix, 1 s of wait, 200 m at 72 km/h (20 m/s) in 10 s, about 221 m east at
    // 90 km/h (25 m/s) rounded up to 9 s, and 2 s of silence. The tunnel adds nothing, because its
    // 3 s lie inside the eastward leg.
    ASSERT_EQ(seconds.size(), 2u + 1 + 10 + 9 + 2);
    for (const hw::NmeaSecond& s : seconds)
        for (const std::string& sentence : s.sentences) EXPECT_TRUE(ChecksumFits(sentence)) << sentence;

    // Before the first fix the receiver knows no time.
    EXPECT_EQ(seconds[0].sentences[0], "$GPRMC,,V,,,,,,,,,,N*53\r\n");
    // Field 2 of a GSA sentence is the fix mode: 1 for no fix, 3 for a 3D fix.
    std::vector<std::string> gsa = Fields(seconds[0].sentences[2]);
    EXPECT_EQ(gsa[2], "1");

    // A fix standing, then driving north at 72 km/h.
    std::vector<std::string> rmc = Fields(seconds[2].sentences[0]);
    // The two seconds without a fix still use up time, so the first fix comes at start + 2 s.
    EXPECT_EQ(rmc[1], "120002.00");
    EXPECT_EQ(rmc[2], "A");
    EXPECT_EQ(rmc[9], "010524");
    // An assertion that ends the test, since the lines below index into these sentences.
    ASSERT_EQ(seconds[3].sentences.size(), 6u) << "RMC, GGA, GSA and three GSV";
    rmc = Fields(seconds[3].sentences[0]);
    // NMEA writes a latitude as degrees and minutes run together: 37.5 degrees is 37 degrees 30
    // minutes, "3730".
    EXPECT_EQ(rmc[3].substr(0, 4), "3730");
    EXPECT_EQ(rmc[4], "N");
    EXPECT_EQ(rmc[6], "E");
    // RMC gives the speed in knots, and a knot is 1.852 km/h, so 72 km/h is sent as about 38.88.
    EXPECT_NEAR(std::stod(rmc[7]) * 1.852, 72.0, 0.01);
    EXPECT_NEAR(std::stod(rmc[8]), 0.0, 0.01);
    EXPECT_EQ(Fields(seconds[3].sentences[2])[2], "3");
    EXPECT_EQ(Fields(seconds[3].sentences[3])[0], "GPGSV");
    // The northward leg fills indices 3 to 12, so this is its last second. Dropping the two degree
    // digits leaves the minutes, 30.10788, and 30.10788 / 60 + 37 is 37.501798.
    rmc = Fields(seconds[12].sentences[0]);
    EXPECT_NEAR(std::stod(rmc[3].substr(2)) / 60.0 + 37, 37.501798, 1e-6) << "the end of the leg";

    // The tunnel: three seconds with time but without a fix, moving on east.
    for (int i = 13; i < 16; i++) {
        // Indices 13 to 15 are the first three seconds of the eastward leg. Time must stay present
        // while the position is empty, unlike the seconds before the first fix.
        rmc = Fields(seconds[i].sentences[0]);
        EXPECT_EQ(rmc[2], "V") << i;
        EXPECT_FALSE(rmc[1].empty()) << i;
        EXPECT_TRUE(rmc[3].empty()) << i;
    }
    rmc = Fields(seconds[16].sentences[0]);
    EXPECT_EQ(rmc[2], "A");
    EXPECT_NEAR(std::stod(rmc[8]), 90.0, 0.1) << "heading east";
    // A silent second keeps its entry with no sentences in it, so that the pacing of a play still
    // counts it.
    EXPECT_TRUE(seconds[22].sentences.empty() && seconds[23].sentences.empty()) << "silence";
}

TEST(GpsFeed, BadRouteLinesAreRefusedWithTheirNumber)
{
    struct Case {
        std::string route;
        const char* error;
    } cases[] = {
        {"point 37.5 127.0\nfly 3\n", "line 2: unknown word \"fly\""},
        {"point 91 127.0\n", "line 1: point needs a latitude and a longitude"},
        {"point 37.5 127.0\npoint 37.6 127.0\n", "line 2: point needs a speed"},
        {"point 37.5 127.0\npoint 37.6 127.0 -5\n", "line 2: point needs a speed"},
        {"wait 3\n", "line 1: a first point must come before wait"},
        {"point 37.5 127.0\nwait x\n", "line 2: wait needs a number of seconds"},
        {"point 37.5 127.0\nwait 1\nstart 2024-05-01 12:00:00\n", "line 3: start must come before the drive"},
        {"start 2024-05-01\n", "line 1: start needs"},
        {"point 37.5 127.0 60 extra\n", "line 1: unexpected \"extra\""},
        {"# nothing\n", "the route has no drive"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so an error left by an earlier line cannot satisfy a later check.
        std::vector<hw::NmeaSecond> seconds;
        std::string error;
        EXPECT_FALSE(hw::RouteToNmea(c.route, 0, &seconds, &error)) << c.route;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.route << " -> " << error;
    }
}

TEST(GpsFeed, AnNmeaLogIsCutIntoSecondsAtEachRmc)
{
    // The input mixes CRLF, bare LF and an empty line, and begins before any RMC. The leading GSV
    // must form a second of its own, each line must come out ending in CRLF, and the "*00"
    // checksums must pass through as they are.
    std::vector<hw::NmeaSecond> seconds =
        hw::SplitNmea("$GPGSV,1,1,00*79\r\n$GPRMC,1*00\n$GPGGA,1*00\r\n\r\n$GPRMC,2*00\r\n$GPGSA,A,3*00\n");
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_EQ(seconds[0].sentences, std::vector<std::string>{"$GPGSV,1,1,00*79\r\n"});
    EXPECT_EQ(seconds[1].sentences, (std::vector<std::string>{"$GPRMC,1*00\r\n", "$GPGGA,1*00\r\n"}));
    EXPECT_EQ(seconds[2].sentences, (std::vector<std::string>{"$GPRMC,2*00\r\n", "$GPGSA,A,3*00\r\n"}));
}

TEST(GpsFeed, PlayingWithoutAPortStopsAtOnce)
{
    hw::SerialFeed port("/dev/ttyS4");
    // Three seconds at rate 1.0 leave room to tell a player that gives up at once from one that
    // paces through the list; the limit below is half a second.
    std::vector<hw::NmeaSecond> seconds(3);
    seconds[0].sentences.push_back("$GPRMC,,V,,,,,,,,,,N*53\r\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(hw::PlayNmea(port, seconds, 1.0)) << "nothing is connected";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// A program on the PC reaches the unit's port through the port's socket in
// the board folder even when the folder's path is longer than a socket
// address holds (107 characters).
TEST(GpsFeed, AFeedReachesThePortOnABoardFolderOfAnyLength)
{
    {
        const size_t rootLength = 250;
        kdtest::BoardFolder board(kdtest::BoardFolder::DefaultBinDir(), rootLength);
        ASSERT_TRUE(board.Ok()) << board.Error();
        int unit = BoardOpenSerial("/dev/ttyS4", O_RDWR | O_NOCTTY);
        ASSERT_GE(unit, 0) << rootLength << ": " << strerror(errno);
        struct termios line;
        ASSERT_EQ(tcgetattr(unit, &line), 0);
        // Raw mode turns off echo, line buffering and CR/LF translation, any of which would alter
        // the bytes compared below. It is set before the feed connects and sends.
        cfmakeraw(&line);
        ASSERT_EQ(tcsetattr(unit, TCSANOW, &line), 0);
        hw::SerialFeed port("/dev/ttyS4");
        ASSERT_TRUE(port.Connect(5000)) << "a board folder of " << board.Root().size() << " characters";
        const std::string sentence = "$GPRMC,,V,,,,,,,,,,N*53\r\n";
        ASSERT_TRUE(port.Send(sentence));
        std::string heard;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The sentence may arrive in pieces, so reading goes on until its full length is there or
        // ten seconds have passed.
        while (heard.size() < sentence.size() && std::chrono::steady_clock::now() < until) {
            struct pollfd ready = {unit, POLLIN, 0};
            // A short poll that times out returns here, so the deadline is checked again about
            // every 100 ms.
            if (poll(&ready, 1, 100) <= 0) continue;
            char bytes[256];
            ssize_t n = read(unit, bytes, sizeof bytes);
            if (n > 0) heard.append(bytes, static_cast<size_t>(n));
        }
        EXPECT_EQ(heard, sentence) << rootLength;
        close(unit);
    }
}

}  // namespace
