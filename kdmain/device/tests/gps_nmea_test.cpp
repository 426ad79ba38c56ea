// The GPS receiver's decoding: sentences located in a read chunk, the
// checksum, the assembler's bounds, the RMC, GSA and GSV decoders, the fix
// rules and the statistics the rest of the unit reads. The device is stepped
// by hand: each test hands it read chunks as the port would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_message.h"
#include "device_test_support.h"
#include "gps.h"
#include "harness.h"
#include "hw_gps.h"
#include "test_main.h"

namespace {

using hw::NmeaSentence;

// A body without "$" and checksum: Decode parses it as it stands, and NmeaSentence frames it for
// Feed. Its time of 12:35:19 and its western longitude differ from what Rmc() writes, so a test
// can tell which of the two sentences the device holds.
const std::string kFix = "GPRMC,123519.00,A,3723.2475,N,12158.3416,W,022.4,084.4,010524,,,A";
// The 3 after "A" reports a 3D fix, and the empty fields are unused satellite slots. The last
// three numbers are the PDOP, HDOP and VDOP, so the HDOP read back is 1.3.
const std::string kGsa3D = "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";

// Latitude and longitude are ddmm.mmmm and dddmm.mmmm text, and the date is ddmmyy. The
// hemispheres are fixed to N and E and the time to 10:15:00, so sentences built here differ just
// in what the caller passes.
std::string Rmc(const std::string& lat, const std::string& lon, const std::string& knots,
                const std::string& date = "010524", const std::string& status = "A")
{
    return NmeaSentence("GPRMC,101500.00," + status + "," + lat + ",N," + lon + ",E," + knots + ",45.0," + date + ",,,A");
}

// A sentence decoded by the RMC decoder alone.
GPS_GPRMC Decode(const std::string& body)
{
    // Both records start zeroed, so a body that ParseGPSMsg refuses (any result but 0) comes back
    // as all zeros, and a field the decoder skips reads as 0 instead of stack garbage.
    GPS_MESG message;
    memset(&message, 0, sizeof message);
    GPS_GPRMC rmc;
    memset(&rmc, 0, sizeof rmc);
    if (CGps::ParseGPSMsg(body.c_str(), &message) == 0) CGps::NmeaGPRMC(&rmc, &message);
    return rmc;
}

// Steps one receiver by hand: Feed hands over a chunk, the device posts to the sink, and PostedIds
// takes those posts out. A test thus sees the effect of each chunk without a port or a waiting
// worker.
class GpsDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        // Hand stepping and the assembler belong to the class, not to one object, so they outlast
        // a test. They are set before the receiver is built, and a sentence left half assembled by
        // an earlier test cannot run into this one.
        CGps::SetHandStepped(1);
        CGps::ResetAssembler();
        gps = new CGps(3, "GPS Driver");
        // Drops whatever was posted up to here, so the first PostedIds() of a test holds just what
        // its own chunks caused.
        sink.Drain();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed; gps is then still null, and
        // deleting null does nothing. The receiver goes before the board and the sink, which are
        // members and live until the fixture is destroyed.
        delete gps;
        CGps::SetHandStepped(0);
    }
    // One read chunk; 1 after an RMC.
    int Feed(const std::string& chunk)
    {
        // GpsProcess takes a writable buffer, so the chunk is copied. The terminator lies behind
        // the text and is not counted in the length passed.
        std::vector<char> copy(chunk.begin(), chunk.end());
        copy.push_back('\0');
        return gps->GpsProcess(1, copy.data(), static_cast<int>(chunk.size()));
    }
    std::vector<int> PostedIds()
    {
        // Drain empties the sink, so each call reports the posts since the previous look, in order
        // and unfiltered; an unexpected extra post makes the comparison fail.
        std::vector<int> ids;
        for (const devtest::Post& p : sink.Drain()) ids.push_back(p.id);
        return ids;
    }
    // The receiver connected (state 1) without a fix.
    void Connected()
    {
        // Mode 1 in a GSA means no fix. Four such chunks in a row bring the state from 0 to 1, and
        // fewer would not.
        for (int i = 0; i < 4; i++) Feed(NmeaSentence("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99"));
        ASSERT_EQ(gps->GpsStatus(), 1);
    }
    GPS_SENSITIVITY Sense()
    {
        GPS_SENSITIVITY s;
        gps->GetGPSSensitivity(&s);
        return s;
    }

    // Members are built in this order and destroyed in reverse, so the board folder is there
    // before the sink and outlasts it.
    kdtest::BoardFolder board;
    devtest::PostSink sink;
    CGps* gps = nullptr;
};

// Locating does not check the checksum's value: the characters of "GPRMC,1,A" XOR to 3B, yet the
// first row with 4F is found. Comparing the value is left to ProcessGps, tested below.
TEST(GpsSentences, OnlyASentenceWithItsWholeChecksumInTheChunkIsLocated)
{
    struct Case {
        std::string chunk;
        const char* tag;
        int found;
        // Counts from "$" through the second checksum digit: "$GPRMC,1,A*4F" is 13 characters.
        // Leading noise such as "xx" and the trailing line end are left out.
        int length;
    } cases[] = {
        {"$GPRMC,1,A*4F\r\n", "$GPRMC", 1, 13},
        {"xx$GPGSA,A,3*2F", "$GPGSA", 1, 13},
        {"$GPRMC,1,A*4", "$GPRMC", 0, 0},          // one checksum character
        {"$GPRMC,1,A*", "$GPRMC", 0, 0},           // none
        {"$GPRMC,1,A,4F\r\n", "$GPRMC", 0, 0},     // no "*"
        {"$GPGSV,1*", "$GPRMC", 0, 0},             // another sentence
        {"$GPRMC", "$GPRMC", 0, 0},                // the tag alone
        {"", "$GPRMC", 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.chunk.begin(), c.chunk.end());
        text.push_back('\0');
        GPS_STR_INFO info;
        EXPECT_EQ(CGps::FindString(text.data(), static_cast<int>(c.chunk.size()), c.tag, &info), c.found) << c.chunk;
        // Checked on a miss too: info is not initialised here, so FindString has to set the length
        // to 0 itself when it finds nothing.
        EXPECT_EQ(info.length, c.length) << c.chunk;
        // The start pointer is read only after a hit; on a miss this test expects nothing of it.
        if (c.found) {
            EXPECT_EQ(info.start[0], '$');
        }
    }
}

// The assembler keeps to its buffers: longer bodies, fields or field counts
// than the message holds drop the sentence.
TEST(GpsSentences, TheAssemblerDropsWhatWouldOverrunItsBuffers)
{
    // The tag counts as the first field. body(13, 19) is 5 + 12 * 20 = 245 characters; a comma and
    // 8 more make 254 in 14 fields, the longest body accepted here, and 9 more make 255.
    auto body = [](int fields, int fieldLength) {
        std::string b = "GPTXT";
        for (int i = 1; i < fields; i++) b += "," + std::string(fieldLength, 'a');
        return b;
    };
    struct Case {
        const char* what;
        std::string sentence;
        // The last result of ProcessGps: 0 once a sentence is complete, -1 while it is not or when
        // it was dropped.
        int complete;
        int count;
    } cases[] = {
        {"a body of 254 characters", NmeaSentence(body(13, 19) + "," + std::string(8, 'b')), 0, 14},
        {"a body of 255 characters", NmeaSentence(body(13, 19) + "," + std::string(9, 'b')), -1, 0},
        {"a field of 19 characters", NmeaSentence(body(2, 19)), 0, 2},
        {"a field of 20 characters", NmeaSentence(body(2, 20)), -1, 0},
        {"50 fields", NmeaSentence(body(50, 1)), 0, 50},
        {"51 fields", NmeaSentence(body(51, 1)), -1, 0},
        {"an empty body", "$*00", -1, 1},
        {"no comma", NmeaSentence("GPTXT"), -1, 0},
        {"a wrong checksum", "$GPTXT,1*00", -1, 0},
        {"a checksum that is not hexadecimal", "$GPTXT,1*G1", -1, 0},
    };
    for (const Case& c : cases) {
        // The assembler keeps its state between characters and calls, so a sentence dropped in one
        // row would otherwise affect the next.
        CGps::ResetAssembler();
        GPS_MESG message;
        memset(&message, 0, sizeof message);
        int result = -1;
        for (char ch : c.sentence) {
            result = CGps::ProcessGps(ch, &message);
            // Stops at the character that completes the sentence; a further one would overwrite
            // the 0 with its own result.
            if (result == 0) break;
        }
        EXPECT_EQ(result, c.complete) << c.what;
        EXPECT_EQ(message.count, c.count) << c.what;
    }
}

TEST(GpsSentences, PositionsSpeedAndDateDecodeAsTheReceiverWroteThem)
{
    struct Case {
        const char* what;
        std::string body;
        int valid;
        // Degrees and minutes become decimal degrees: 3723.2475 is 37 + 23.2475 / 60, about
        // 37.387458. South and west turn the sign here, while the f32 pair below stays positive
        // and leaves the hemisphere to the north and east flags.
        double latDegrees, lonDegrees;   // signed
        float latFloat, lonFloat;        // unsigned f32
        // The ddmm.mmmm text read as one number without its point: 3723.2475 gives 37232475, and
        // 0123.4567 gives 1234567 because a leading zero adds nothing.
        uint32_t latDigits;
        // Knots times 1.852, cut to a whole number and held within 0 to 255: 22.4 gives 41.48 and
        // so 41, 137.69 gives 255.002 and so 255, and 140 would give 259 but stops at 255. A row
        // whose position is refused still decodes its speed.
        uint32_t kmh;
        // The fraction is cut off, not rounded: 137.69 gives 137. A negative speed gives 0.
        int32_t knots;
    } cases[] = {
        {"north-west", "GPRMC,123519,A,3723.2475,N,12158.3416,W,022.4,084.4,230394", 1, 37 + 23.2475 / 60,
         -(121 + 58.3416 / 60), 37 + 23.2475f / 60, 121 + 58.3416f / 60, 37232475, 41, 22},
        {"one-digit degrees", "GPRMC,000000,A,0123.4567,S,00512.3456,E,0,0,010524", 1, -(1 + 23.4567 / 60),
         5 + 12.3456 / 60, 1 + 23.4567f / 60, 5 + 12.3456f / 60, 1234567, 0, 0},
        {"255 km/h", "GPRMC,0,A,3723.2475,N,12158.3416,E,137.69,0,010524", 1, 37 + 23.2475 / 60, 121 + 58.3416 / 60,
         37 + 23.2475f / 60, 121 + 58.3416f / 60, 37232475, 255, 137},
        {"over 255 km/h", "GPRMC,0,A,3723.2475,N,12158.3416,E,140,0,010524", 1, 37 + 23.2475 / 60, 121 + 58.3416 / 60,
         37 + 23.2475f / 60, 121 + 58.3416f / 60, 37232475, 255, 140},
        {"254 km/h", "GPRMC,0,A,3723.2475,N,12158.3416,E,137.2,0,010524", 1, 37 + 23.2475 / 60, 121 + 58.3416 / 60,
         37 + 23.2475f / 60, 121 + 58.3416f / 60, 37232475, 254, 137},
        {"a negative speed", "GPRMC,0,A,3723.2475,N,12158.3416,E,-5,0,010524", 1, 37 + 23.2475 / 60,
         121 + 58.3416 / 60, 37 + 23.2475f / 60, 121 + 58.3416f / 60, 37232475, 0, 0},
        {"the no-fix sentence", "GPRMC,,V,,,,,,,,,,N", 0, 0, 0, 0, 0, 0, 0, 0},
        {"a fix without its position", "GPRMC,101500,A,,N,,E,22.4,84.4,010524,,,A", 0, 0, 0, 0, 0, 0, 41, 22},
        {"a latitude cut short", "GPRMC,101500,A,37,N,12158.3416,E,22.4,84.4,010524,,,A", 0, 0, 0, 0, 0, 0, 41, 22},
        {"a longitude cut short", "GPRMC,101500,A,3723.2475,N,121,E,22.4,84.4,010524,,,A", 0, 0, 0, 0, 0, 0, 41, 22},
        {"a short sentence", "GPRMC,101500,A", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GPS_GPRMC r = Decode(c.body);
        // The unary plus hands the macro a promoted copy in place of a reference to the member, so
        // a char-sized field is compared and printed as a number.
        EXPECT_EQ(+r.valid, c.valid) << c.what;
        // A tolerance of 1e-9 needs double precision: near 121 degrees neighbouring floats lie
        // about 7.6e-6 apart, so a value that went through a float would fail here.
        EXPECT_NEAR(+r.latitudeSigned, c.latDegrees, 1e-9) << c.what;
        EXPECT_NEAR(+r.longitudeSigned, c.lonDegrees, 1e-9) << c.what;
        EXPECT_FLOAT_EQ(+r.latitudeDegree, c.latFloat) << c.what;
        EXPECT_FLOAT_EQ(+r.longitudeDegree, c.lonFloat) << c.what;
        EXPECT_EQ(+r.latitudeDigits, c.latDigits) << c.what;
        EXPECT_EQ(+r.speedKmh, c.kmh) << c.what;
        // speed and speedKmh are separate fields that have to agree; the cast drops any fraction
        // before the comparison.
        EXPECT_EQ(static_cast<uint32_t>(r.speed), c.kmh) << c.what;
        EXPECT_EQ(+r.speedKnots, c.knots) << c.what;
    }
    // The seconds lose their fraction (58.75 gives 58), the date splits as ddmmyy, and the year
    // keeps its two digits. W shows up as east being 0.
    GPS_GPRMC r = Decode("GPRMC,235958.75,A,3723.2475,N,12158.3416,W,022.4,084.4,311224");
    EXPECT_EQ(std::vector<int>({r.hour, r.minute, r.second, r.day, r.month, r.year}),
              std::vector<int>({23, 59, 58, 31, 12, 24}));
    EXPECT_FLOAT_EQ(+r.course, 84.4f);
    EXPECT_EQ(+r.north, 1);
    EXPECT_EQ(+r.east, 0);
}

TEST_F(GpsDecoder, AFixCountsOnlyAfterAGsaFixAndBadSentencesChangeNothing)
{
    // The RMC itself says "A", but acceptance also needs a GSA that reports a fix. So the sentence
    // counts as seen while its position is not stored.
    Feed(NmeaSentence(kFix));
    EXPECT_TRUE(gps->IsGPSValid()) << "an RMC was seen";
    EXPECT_EQ(+gps->GetGPSRMCInfo().latitudeDigits, 0u) << "no GSA fix yet: not accepted";
    for (int i = 0; i < 3; i++) Feed(NmeaSentence(kFix));
    EXPECT_EQ(gps->GpsStatus(), 1) << "four chunks without a fix: connected";
    EXPECT_EQ(Sense().latitude, 0.0f);
    EXPECT_EQ(PostedIds(), std::vector<int>{APP_MSG_ID_UI_GPS_CONNECT});

    Feed(NmeaSentence(kGsa3D));
    Feed(NmeaSentence(kFix));
    EXPECT_EQ(gps->GpsStatus(), 2);
    GPS_GPRMC fix = gps->GetGPSRMCInfo();
    EXPECT_EQ(+fix.latitudeDigits, 37232475u);
    EXPECT_FLOAT_EQ(Sense().latitude, 37 + 23.2475f / 60);
    EXPECT_EQ(Sense().fixType, 3);
    EXPECT_FLOAT_EQ(Sense().hdop, 1.3f);

    // The same sentence with another position and a checksum that does not fit it.
    std::string forged = NmeaSentence(kFix);
    // The replacement has the same length, so only the checksum can give it away: the digits of
    // 3723 XOR to 5 and those of 4811 to C, and the old checksum no longer fits.
    forged.replace(forged.find("3723"), 4, "4811");
    Feed(forged);
    EXPECT_EQ(+gps->GetGPSRMCInfo().latitudeDigits, 37232475u);
    EXPECT_EQ(gps->GpsStatus(), 2);

    // A GSA with mode 1 takes the acceptance back, so the next RMC is refused although its
    // checksum and position are good.
    Feed(NmeaSentence("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99"));
    Feed(Rmc("4811.0000", "01131.0000", "10"));
    EXPECT_EQ(+gps->GetGPSRMCInfo().latitudeDigits, 37232475u) << "the last accepted fix stays";
    EXPECT_EQ(Sense().latitude, 0.0f) << "the snapshot says the last RMC was not accepted";
    // Covers everything since the look after CONNECT: the forged sentence and the short loss of
    // the fix posted nothing.
    EXPECT_EQ(PostedIds(), (std::vector<int>{APP_MSG_ID_UI_GPS_RECEIVE_OK, APP_MSG_ID_UI_GPS_TIME_SYNC}));
}

TEST_F(GpsDecoder, FourSilentPollsDisconnectAndThreeDoNot)
{
    Feed(NmeaSentence(kGsa3D));
    Feed(NmeaSentence(kFix));
    ASSERT_EQ(gps->GpsStatus(), 2);
    sink.Drain();
    // A first argument of 0 stands for a poll that timed out with nothing read, hence no buffer.
    // The count has to reach four in a row; the state then falls from 2 straight to 0 without
    // passing 1.
    for (int i = 0; i < 3; i++) gps->GpsProcess(0, nullptr, 0);
    EXPECT_EQ(gps->GpsStatus(), 2);
    EXPECT_TRUE(PostedIds().empty());
    gps->GpsProcess(0, nullptr, 0);
    EXPECT_EQ(gps->GpsStatus(), 0);
    EXPECT_EQ(PostedIds(), std::vector<int>{APP_MSG_ID_UI_GPS_DISCONNECT});
    EXPECT_EQ(+gps->GetGPSRMCInfo().latitudeDigits, 0u) << "the fix is forgotten";
    // Preset to 1 so that the zeros below prove the call cleared the outputs even though it
    // returns 0.
    float lat = 1, lon = 1, speed = 1;
    EXPECT_EQ(gps->GetGPSInfoFloat(&lat, &lon, &speed), 0);
    EXPECT_EQ(lat + lon + speed, 0.0f);
}

TEST_F(GpsDecoder, AnHourAt60KmhIs60KilometresAndTheFastestSpeedIsKept)
{
    Feed(NmeaSentence(kGsa3D));
    // 32.4 knots are 60.005 km/h, cut to 60. The position and the time of day repeat in all 3600
    // sentences, so the distance can come only from the speed, with each accepted RMC counted as
    // one second: 60 km/h over 3600 s is 60 km.
    for (int i = 0; i < 3600; i++) Feed(Rmc("3723.2475", "12158.3416", "32.4"));
    EXPECT_EQ(gps->GetRunningDistance(), 60);
    EXPECT_EQ(gps->GetMaxSpeed(), 60);
    // 54 knots are 100.008 km/h, cut to 100, which replaces the kept maximum of 60.
    Feed(Rmc("3723.2475", "12158.3416", "54.0"));
    EXPECT_EQ(gps->GetMaxSpeed(), 100);
    EXPECT_EQ(gps->GetCurrentSpeed(), 100);
    float lat, lon, speed;
    char north, east;
    EXPECT_EQ(gps->GetGPSInfoFloat(&lat, &lon, &speed, &north, &east), 2);
    // This getter returns the position in the receiver's ddmm.mmmm form, unlike the sensitivity
    // snapshot, which holds decimal degrees (37.387 for the same place).
    EXPECT_FLOAT_EQ(lat, 3723.2475f);
    EXPECT_FLOAT_EQ(speed, 100.0f);
    EXPECT_EQ(north, 1);
    EXPECT_EQ(east, 1);
}

TEST_F(GpsDecoder, SatelliteStatisticsKeepToTheirLimits)
{
    Connected();
    // Two satellites: the five strongest are 40, 30 and three zeros.
    Feed(NmeaSentence("GPGSV,1,1,02,07,45,120,40,11,30,200,30"));
    int count, average, max;
    gps->GpsSNRInfo(&count, &average, &max);
    // The average divides by five even with fewer satellites in view: (40 + 30 + 0 + 0 + 0) / 5 =
    // 14.
    EXPECT_EQ(std::vector<int>({count, average, max}), std::vector<int>({2, 14, 40}));
    EXPECT_EQ(gps->GpsSNR(), 14);
    GPS_SENSITIVITY s = Sense();
    EXPECT_EQ(s.satellites, 2u);
    EXPECT_EQ(s.level[0], 40u);
    EXPECT_EQ(s.number[1], 11u);

    // 26 messages of four satellites: 100 are counted, 30 are listed.
    for (int m = 1; m <= 26; m++) {
        std::string body = "GPGSV,26," + std::to_string(m) + ",104";
        for (int k = 0; k < 4; k++) {
            // Numbers run on across the messages: message 2 starts at (2 - 1) * 4 + 1 = 5, and
            // message 26 ends at 104. The level is the number modulo 50, so the highest, 49,
            // belongs to satellites 49 and 99.
            int n = (m - 1) * 4 + k + 1;
            body += "," + std::to_string(n) + ",10,100," + std::to_string(n % 50);
        }
        Feed(NmeaSentence(body));
    }
    gps->GpsSNRInfo(&count, &average, &max);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(max, 49);
    // Among the first 100 satellites the levels 49 and 48 occur twice each, so the five strongest
    // sum to 241 and the average is 48. Satellites 101 to 104 would have levels of just 1 to 4.
    EXPECT_EQ(average, (49 + 49 + 48 + 48 + 47) / 5);
    s = Sense();
    // The list stops at 30 entries while the count above goes on to 100. Entries keep the order of
    // arrival, so the last one is satellite 30 with level 30, not one of the strongest.
    EXPECT_EQ(s.satellites, 30u);
    EXPECT_EQ(s.number[29], 30u);
    EXPECT_EQ(s.level[29], 30u);
}

TEST_F(GpsDecoder, TheClockIsSetOnceFromA3DFixWithARealDate)
{
    // Mode 2 is a 2D fix: enough for state 2 and the RECEIVE_OK post, not enough to set the clock.
    Feed(NmeaSentence("GPGSA,A,2,04,05,09,,,,,,,,,,2.5,1.3,2.1"));
    Feed(Rmc("3723.2475", "12158.3416", "10", "000000"));
    EXPECT_EQ(gps->GpsStatus(), 2) << "a 2D fix is a fix";
    EXPECT_EQ(Sense().fixType, 2);
    EXPECT_EQ(PostedIds(), std::vector<int>{APP_MSG_ID_UI_GPS_RECEIVE_OK}) << "but it sets no clock";

    testing::internal::CaptureStdout();
    Feed(NmeaSentence(kGsa3D));
    Feed(Rmc("3723.2475", "12158.3416", "10", "000000"));
    Feed(Rmc("3723.2475", "12158.3416", "10", "000000"));
    std::string log = testing::internal::GetCapturedStdout();
    size_t first = log.find("GPS Time is invalid. Time Sync is cancel.");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first hit shows that the line was logged twice: a refused date
    // does not use up the one clock set, and the next chunk tries again.
    EXPECT_NE(log.find("GPS Time is invalid. Time Sync is cancel.", first + 1), std::string::npos)
        << "refused on every chunk: " << log;
    EXPECT_TRUE(PostedIds().empty());

    Feed(Rmc("3723.2475", "12158.3416", "10", "150624"));
    Feed(Rmc("3723.2475", "12158.3416", "10", "150624"));
    std::vector<devtest::Post> posts = sink.Drain();
    // Two good sentences give one post, because the first sync blocks further ones until
    // GPSTimeSyncClear.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, APP_MSG_ID_UI_GPS_TIME_SYNC);
    ASSERT_EQ(posts[0].data.size(), sizeof(GPS_GPRMC));
    GPS_GPRMC sent;
    // The post carries the whole record as raw bytes; copying them into a real GPS_GPRMC avoids
    // reading them through a pointer that may not be aligned.
    memcpy(&sent, posts[0].data.data(), sizeof sent);
    EXPECT_EQ(std::vector<int>({sent.day, sent.month, sent.year, sent.hour, sent.minute}),
              std::vector<int>({15, 6, 24, 10, 15}));

    gps->GPSTimeSyncClear();
    Feed(Rmc("3723.2475", "12158.3416", "10", "150624"));
    EXPECT_EQ(PostedIds(), std::vector<int>{APP_MSG_ID_UI_GPS_TIME_SYNC}) << "cleared: once more";
}

// Malformed sentences of every kind reach the decoders through the chunk
// path; none is accepted and nothing is read past a field.
TEST_F(GpsDecoder, MalformedSentencesAreRefusedWithoutTouchingTheFix)
{
    Feed(NmeaSentence(kGsa3D));
    Feed(NmeaSentence(kFix));
    ASSERT_EQ(+gps->GetGPSRMCInfo().latitudeDigits, 37232475u);
    // Several rows pass the assembler's limits: 30 nines exceed the 19 characters of a field, 60
    // commas make 61 fields where 50 fit, and "GPRMC,1,A," with 245 digits is a body of 255 where
    // 254 fit. The rows run without a reset, so each also meets the state the previous one left.
    const std::string bad[] = {
        "$GPRMC,,V,,,,,,,,,,N*53",
        NmeaSentence("GPRMC,101500,A,,N,,E,22.4,84.4,010524,,,A"),
        NmeaSentence("GPRMC,101500,A,3,N,1,E,22.4,84.4,010524,,,A"),
        NmeaSentence("GPRMC,101500.00,A," + std::string(30, '9') + ",N,12158.3416,E,1,1,010524"),
        NmeaSentence("GPRMC" + std::string(60, ',') + "A"),
        NmeaSentence("GPRMC,1,A," + std::string(245, '1')),
        NmeaSentence("GPGSV,1,1,99,1,2,3"),
        NmeaSentence("GPGSA,A,99999999999999999999"),
        "$GPRMC,101500,A,3723.2475,N,12158.3416,W,022.4,084.4,010524*",
        "$GPRMC*00",
    };
    for (const std::string& sentence : bad) {
        Feed(sentence);
        EXPECT_EQ(+gps->GetGPSRMCInfo().latitudeDigits, 37232475u) << sentence;
    }
    EXPECT_TRUE(gps->IsGPSValid());
}

// A position no receiver can be at is not a fix: beyond 90 degrees of
// latitude or 180 of longitude, minutes of 60 or more, or a field that is no
// ddmm.mmmm number (a sign where the hemisphere letter rules, NaN, infinity,
// exponents, overlong integer parts). Each is logged and dropped: the last
// accepted fix stays and nothing of it reaches the decoded record. The
// edges themselves are fixes.
TEST_F(GpsDecoder, ImpossiblePositionsAreLoggedAndDropped)
{
    struct Case {
        const char* what;
        const char* lat;
        const char* ns;
        const char* lon;
        const char* ew;
        bool fix;
    } cases[] = {
        {"latitude past 90 degrees", "9000.0001", "N", "12158.3416", "E", false},
        {"latitude of 91 degrees", "9100.0000", "S", "12158.3416", "E", false},
        {"longitude past 180 degrees", "3723.2475", "N", "18000.0001", "W", false},
        {"longitude of 181 degrees", "3723.2475", "N", "18100.0000", "E", false},
        {"latitude minutes of 60", "3760.0000", "N", "12158.3416", "E", false},
        {"longitude minutes of 60.5", "3723.2475", "N", "12160.5000", "W", false},
        {"a huge longitude", "3723.2475", "N", "999999999999.9999", "E", false},
        {"a huge latitude", "9999999999999.999", "S", "12158.3416", "E", false},
        {"an overlong integer part", "00000003723.2475", "N", "12158.3416", "E", false},
        {"a negative latitude", "-3723.2475", "N", "12158.3416", "E", false},
        {"a negative longitude", "3723.2475", "N", "-12158.3416", "W", false},
        {"a plus sign", "+3723.2475", "N", "12158.3416", "E", false},
        {"NaN minutes", "37nan", "N", "12158.3416", "E", false},
        {"an infinite longitude", "3723.2475", "N", "121infinity", "E", false},
        {"an exponent", "3723.2475", "N", "1215e3", "E", false},
        {"hexadecimal minutes", "370x1p4", "N", "12158.3416", "E", false},
        {"two points", "3723.24.75", "N", "12158.3416", "E", false},
        {"a blank inside", "37 23.2475", "N", "12158.3416", "E", false},
        {"decimal degrees", "37.387458", "N", "121.972360", "W", false},
        {"a latitude cut short", "37", "N", "12158.3416", "E", false},
        {"the north pole", "9000.0000", "N", "00000.0000", "E", true},
        {"the date line", "0000.0000", "S", "18000.0000", "W", true},
        {"minutes just under 60", "3759.9999", "N", "12159.9999", "W", true},
        {"a latitude of 19 characters", "3723.24750000000000", "N", "12158.3416", "E", true},
    };
    Feed(NmeaSentence(kGsa3D));
    for (const Case& c : cases) {
        std::string body = std::string("GPRMC,101500.00,A,") + c.lat + "," + c.ns + "," + c.lon + "," + c.ew +
                           ",22.4,84.4,010524,,,A";
        // Restores the known fix before each row, as an edge row that was accepted has replaced
        // it. The GSA sent once before the loop stays in force for all rows.
        Feed(NmeaSentence(kFix));
        GPS_GPRMC before = gps->GetGPSRMCInfo();
        ASSERT_EQ(+before.latitudeDigits, 37232475u) << c.what;
        testing::internal::CaptureStdout();
        Feed(NmeaSentence(body));
        std::string log = testing::internal::GetCapturedStdout();
        GPS_GPRMC current = gps->GetGPSRMCInfo();
        // Runs the decoder alone on the same body to show what reaches the record itself. It comes
        // after the capture has ended, so its output is not mixed into the log examined here.
        GPS_GPRMC decoded = Decode(body);
        if (c.fix) {
            EXPECT_EQ(log.find("impossible position"), std::string::npos) << c.what << "\n" << log;
            EXPECT_EQ(+decoded.valid, 1) << c.what;
            // The row's sentence says 10:15 and kFix says 12:35, so hour 10 proves that the record
            // was replaced.
            EXPECT_EQ(+current.hour, 10) << c.what << ": accepted";
            EXPECT_LE(fabs(current.latitudeSigned), 90.0) << c.what;
            EXPECT_LE(fabs(current.longitudeSigned), 180.0) << c.what;
            continue;
        }
        // The log repeats the four fields as they were received, not as numbers, so even text such
        // as "37nan" can be matched.
        std::string line = std::string("impossible position ") + c.lat + "," + c.ns + "," + c.lon + "," + c.ew;
        EXPECT_NE(log.find(line), std::string::npos) << c.what << "\n" << log;
        // Comparing the bytes covers the time, speed and course as well, so a refused sentence
        // that updated just those would also fail.
        EXPECT_EQ(memcmp(&current, &before, sizeof current), 0) << c.what << ": the last fix stays";
        EXPECT_EQ(Sense().latitude, 0.0f) << c.what << ": not accepted";
        EXPECT_EQ(Sense().longitude, 0.0f) << c.what;
        EXPECT_EQ(+decoded.valid, 0) << c.what;
        EXPECT_EQ(std::vector<double>({decoded.latitudeSigned, decoded.longitudeSigned, decoded.latitudeDegree,
                                       decoded.longitudeDegree, decoded.latitude, decoded.longitude}),
                  std::vector<double>(6, 0.0))
            << c.what << ": nothing of the position is decoded";
        EXPECT_EQ(std::vector<uint32_t>({decoded.latitudeDigits, decoded.longitudeDigits}), std::vector<uint32_t>(2, 0))
            << c.what;
    }
}

// The controller reads the fix while the worker decodes the next one: every
// copy it gets is one whole fix, never half of two.
TEST_F(GpsDecoder, AReaderGetsOneWholeFixWhileTheNextIsDecoded)
{
    Feed(NmeaSentence(kGsa3D));
    // The two fixes differ in latitude, longitude and speed, so a copy that mixes them matches
    // neither pattern below.
    const std::string fixes[2] = {Rmc("3723.2475", "12158.3416", "10.0"), Rmc("4811.0000", "01131.0000", "20.0")};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int i = 0; !stop; i++) Feed(fixes[i % 2]);
    });
    // The worker may start late on a busy machine: read until the first fix is
    // in, then long enough to meet many of its writes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Zero digits mean that no fix is stored yet. The deadline keeps the test from hanging if none
    // ever arrives; the check on seen then fails.
    while (gps->GetGPSRMCInfo().latitudeDigits == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    int torn = 0, seen = 0;
    for (int i = 0; i < 200000; i++) {
        GPS_GPRMC fix = gps->GetGPSRMCInfo();
        if (fix.latitudeDigits == 0) continue;
        seen++;
        // All three fields must come from the same sentence: the latitude of one with the speed of
        // the other counts as torn.
        bool first = fix.latitudeDigits == 37232475u && fix.longitudeDigits == 121583416u && fix.speedKnots == 10;
        bool second = fix.latitudeDigits == 48110000u && fix.longitudeDigits == 11310000u && fix.speedKnots == 20;
        if (!first && !second) torn++;
    }
    // The worker is stopped and joined before anything is checked, and nothing returns early
    // before this point; destroying a thread that is still joinable would end the whole program.
    stop = true;
    worker.join();
    // Without this, a run that met no fix at all would pass with zero torn copies.
    EXPECT_GT(seen, 0);
    EXPECT_EQ(torn, 0);
}

}  // namespace
