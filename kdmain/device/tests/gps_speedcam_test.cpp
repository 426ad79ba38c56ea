// The speed-camera alert engines. The second engine runs over the stand-in
// check library with a one-camera database: a car approaches the camera
// fix by fix, and each case checks the prompts it asked for and the popup
// messages it posted, in order. The first engine: its direction rule, its
// loader, and that this system leaves it idle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app_message.h"
#include "device_test_support.h"
#include "gps.h"
#include "harness.h"
#include "pelora.h"
#include "test_main.h"

namespace {

// Metres along a meridian for one degree of latitude on a sphere of radius 6371 km, about 111195.
// A point 280 m south of the camera therefore lies 0.00252 degrees below 37.5.
const double kMetresPerDegree = 6371000.0 * M_PI / 180.0;

// A fix `metres` south of the camera, heading north.
GPS_GPRMC Approach(double metres, int kmh)
{
    GPS_GPRMC r;
    memset(&r, 0, sizeof r);
    r.valid = 1;
    // The longitude is the camera's own, so the whole distance lies in the latitude. A float near
    // 37.5 moves in steps of 2^-18 degree, about 0.42 m, so a distance in a case has to stay clear
    // of the limit it probes by more than that.
    r.latitudeDegree = static_cast<float>(37.5 - metres / kMetresPerDegree);
    r.longitudeDegree = 127.0f;
    r.north = 1;
    r.east = 1;
    // The same speed goes into three fields that have to agree. The knots are cut to a whole
    // number: 60 km/h gives 32.
    r.speedKmh = static_cast<uint32_t>(kmh);
    r.speed = static_cast<float>(kmh);
    r.speedKnots = static_cast<int32_t>(kmh / 1.852);
    r.course = 0.0f;
    r.day = 1;
    r.month = 5;
    r.year = 24;
    return r;
}

// What a step does before its position is handed over. kNoFix turns the fix flag to 0, while
// kLibraryGone and kMobileOff first release the library or switch mobile alerts off and then still
// send a good fix.
enum Action { kFix, kNoFix, kLibraryGone, kMobileOff };

struct Step {
    double metres;
    int kmh;
    Action action;
};

// One drive towards one camera. The type and limit go into the database line and mobile into the
// alert switch. The prompts and posts are those of all steps joined together, so an entry does not
// tell which step caused it.
struct Case {
    const char* what;
    const char* code;   // "KR" metres, "US" feet
    int type;
    int limit;
    int mobile;
    std::vector<Step> steps;
    std::vector<int> prompts;
    std::vector<int> posts;
};

const int kShow = APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW;
const int kUpdate = APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE;
const int kRemove = APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR;

class SpeedCamEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        // Hand stepping and the two environment variables belong to the process, not to one CGps,
        // so TearDown has to undo them for the tests that follow.
        CGps::SetHandStepped(1);
        setenv("BB_DEBUG_PELORA", "3", 1);
        setenv("BB_DEBUG_SPEEDCAM", "3", 1);
    }
    void TearDown() override
    {
        unsetenv("BB_DEBUG_PELORA");
        unsetenv("BB_DEBUG_SPEEDCAM");
        CGps::SetHandStepped(0);
    }
    // Reads the prompts back from captured log text, in the order they were logged. The pattern
    // takes both PeLoraPlayWav and PeLoraPlayWav2 lines and keeps the number after the arrow, not
    // the org_id before it.
    static std::vector<int> PromptsIn(const std::string& log)
    {
        std::vector<int> ids;
        std::regex said("PeLoraPlayWav2?\\. org_id:[0-9]+ => id:([0-9]+)");
        for (auto m = std::sregex_iterator(log.begin(), log.end(), said); m != std::sregex_iterator(); ++m)
            ids.push_back(atoi((*m)[1].str().c_str()));
        return ids;
    }
    // Empties the sink, so a second call returns just what was posted since the first. Ids from
    // SHOW to BLINK are kept; a BLINK that no case lists would therefore fail the comparison.
    std::vector<int> PopupPosts(std::vector<SPEEDCAM_INFO>* records = nullptr)
    {
        std::vector<int> ids;
        for (const devtest::Post& p : sink.Drain()) {
            if (p.id < kShow || p.id > APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK) continue;
            ids.push_back(p.id);
            // Posts whose data has another size add an id but no record, so the two lists can
            // differ in length. The copy avoids reading a struct from bytes that may not be
            // aligned for it.
            if (records != nullptr && p.data.size() == sizeof(SPEEDCAM_INFO)) {
                SPEEDCAM_INFO info;
                memcpy(&info, p.data.data(), sizeof info);
                records->push_back(info);
            }
        }
        return ids;
    }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
};

// A limit prompt is the unit's first index plus 18 plus the tens above 10: for 60 that is 214 + 18
// + 5 = 237 in metres and 152 + 18 + 5 = 175 in feet. In the feet case 290 m is 951 ft and
// ignored, 232 m is 761 ft and starts the alarm, and 8 m is 26 ft and counts as passed.
TEST_F(SpeedCamEngine, TheSecondEngineAlarmsPopsUpAndPassesAsTheCarApproaches)
{
    // Prompt indexes: metres from 214, feet from 152 (on, pass, ..., speed_10 at +18).
    const Case cases[] = {
        {"fixed camera first seen at 280 m", "KR", 0, 60, 0, {{280, 60, kFix}, {200, 60, kFix}, {8, 60, kFix}},
         {214, 227, 237, 215}, {kShow, kUpdate, kRemove}},
        {"fixed camera first seen at 100 m", "KR", 0, 60, 0, {{100, 60, kFix}, {60, 60, kFix}, {8, 60, kFix}},
         {226, 237, 215}, {kShow, kUpdate, kRemove}},
        {"temporary camera: prompts but no popup", "KR", 1, 60, 0, {{280, 60, kFix}, {200, 60, kFix}, {8, 60, kFix}},
         {214, 219, 215}, {kRemove, kRemove, kRemove}},
        {"mobile camera, then mobile alerts off", "KR", 2, 60, 1,
         {{280, 60, kFix}, {200, 60, kFix}, {150, 60, kMobileOff}}, {214, 218, 215}, {kRemove, kRemove, kRemove}},
        {"mobile camera with mobile alerts off", "KR", 2, 60, 0, {{280, 60, kFix}, {200, 60, kFix}}, {}, {}},
        {"red light: no limit prompt, popup with the next fix", "KR", 4, 50, 0, {{280, 60, kFix}, {200, 60, kFix}},
         {214, 221}, {kRemove, kShow}},
        {"a limit of 45 has no prompt", "KR", 0, 45, 0, {{280, 60, kFix}}, {214, 227}, {kShow}},
        {"feet: beyond 900 ft ignored, 750 ft and more first alarm, 30 ft passed", "US", 0, 60, 0,
         {{290, 60, kFix}, {232, 60, kFix}, {8, 60, kFix}}, {152, 165, 175, 153}, {kShow, kRemove}},
        {"9 km/h removes the popup, no second alarm", "KR", 0, 60, 0,
         {{280, 60, kFix}, {270, 9, kFix}, {260, 60, kFix}}, {214, 227, 237}, {kShow, kRemove, kShow}},
        {"three checks without a fix remove the popup", "KR", 0, 60, 0,
         {{280, 60, kFix}, {0, 0, kNoFix}, {0, 0, kNoFix}, {0, 0, kNoFix}}, {214, 227, 237}, {kShow, kRemove}},
        {"a library failure clears the alarm and posts nothing", "KR", 0, 60, 0,
         {{280, 60, kFix}, {200, 60, kLibraryGone}}, {214, 227, 237}, {kShow}},
    };
    for (const Case& c : cases) {
        char camera[128];
        // The position has to match the one Approach measures from, 37.5 and 127.0.
        snprintf(camera, sizeof camera, "37.5 127.0 %d %d 0\n", c.type, c.limit);
        ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_e.bin", std::string("KDSPEEDCAM 1\ncode ") + c.code +
                                                                         "\nversion 7\n" + camera));
        // The database is read during construction, so the file must be in place by now. A new
        // engine per case keeps one case's alarm stage out of the next.
        CGps* gps = new CGps(3, "GPS Driver");
        ASSERT_EQ(gps->PeloraIsOpen(), 1) << c.what;
        gps->SetPeloraSetting(1, 500, 3, 0);
        gps->SetPeloraMobileCamEnable(c.mobile);
        // Drops whatever the settings calls posted, so the lists hold the results of the steps
        // alone.
        sink.Drain();
        testing::internal::CaptureStdout();
        for (const Step& s : c.steps) {
            if (s.action == kLibraryGone) pelora_release();
            if (s.action == kMobileOff) gps->SetPeloraMobileCamEnable(0);
            // The record says valid = 1 even for kNoFix; the second argument is what tells the
            // engine that the fix is lost.
            gps->PeloraReadGps(Approach(s.metres, s.kmh), s.action == kNoFix ? 0 : 1);
        }
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(PromptsIn(log), c.prompts) << c.what;
        EXPECT_EQ(PopupPosts(), c.posts) << c.what;
        // The failed check resets the stage to 0 but posts no removal, which is why this case
        // expects a single kShow.
        if (c.steps.back().action == kLibraryGone) {
            EXPECT_NE(log.find("speedcam check failed(-1)"), std::string::npos) << log;
            EXPECT_EQ(gps->PeloraAlarmStage(), 0);
        }
        delete gps;
    }
}

TEST_F(SpeedCamEngine, ThePopupRecordCarriesTypeLimitSpeedAndDistanceInTheUnit)
{
    ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_e.bin", "KDSPEEDCAM 1\ncode GB\nversion 20240501\n"
                                                                 "37.5 127.0 3 80 0\n"));
    CGps gps(3, "GPS Driver");
    gps.SetPeloraSetting(1, 500, 3, 0);
    char version[12];
    gps.PeloraDBVersion(version);
    EXPECT_EQ(std::string(version, 8), "20240501");
    EXPECT_EQ(gps.PeloraDistanceUnit(), 2) << "GB: yards";
    sink.Drain();
    gps.PeloraReadGps(Approach(200, 72), 1);
    gps.PeloraReadGps(Approach(100, 75), 1);
    std::vector<SPEEDCAM_INFO> records;
    // Three posts come from two fixes: the first removes and shows, the second updates. The
    // removal carries no record, hence two records below.
    EXPECT_EQ(PopupPosts(&records), (std::vector<int>{kRemove, kShow, kUpdate}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, 3);
    EXPECT_EQ(records[0].speedLimit, 80);
    EXPECT_EQ(records[0].speed, 72);
    EXPECT_EQ(records[0].overSpeed, 0);
    // Yards are cut, not rounded: 200 m is 218.7 and gives 218, 100 m is 109.4 and gives 109.
    EXPECT_EQ(records[0].distance, static_cast<int>(200 * 1.093613f));
    EXPECT_EQ(records[1].distance, static_cast<int>(100 * 1.093613f));
    gps.SetPeloraReset();
    EXPECT_EQ(PopupPosts(), std::vector<int>{kRemove}) << "a reset during an alarm removes the popup";
}

TEST_F(SpeedCamEngine, AMalformedDatabaseLeavesTheEngineOff)
{
    ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_e.bin", "KDSPEEDCAM 1\ncode KR\nversion 1\n37.5 127.0 9 60 0\n"));
    // Both captures have to start before the constructor, since that is where the database is
    // opened and rejected.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CGps gps(3, "GPS Driver");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gps.PeloraIsOpen(), 0);
    EXPECT_NE(out.find("[PELORA] DB Open Fail! Init(0, 0)"), std::string::npos) << out;
    EXPECT_NE(err.find("line 4: type must be 0-6"), std::string::npos) << err;
    // The array starts uninitialised, so the check holds only if the call clears all twelve bytes.
    char version[12];
    gps.PeloraDBVersion(version);
    EXPECT_EQ(std::string(version, 12), std::string(12, '\0'));
    sink.Drain();
    gps.PeloraReadGps(Approach(280, 60), 1);
    EXPECT_TRUE(PopupPosts().empty());
}

// The limit differs by side: 10 and 25 are 15 degrees apart and do not match, while 0 and 345,
// equally far apart across north, do. The loop swaps the arguments to show that their order does
// not matter.
TEST(SpeedCamFirstEngine, DirectionsMatchWithinFifteenDegreesAcrossNorth)
{
    struct Case {
        int a, b;
        bool match;
    } cases[] = {{10, 355, true}, {10, 25, false}, {10, 24, true}, {0, 344, false}, {0, 345, true},
                 {180, 180, true}, {90, 270, false}, {359, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(CGps::SpeedCamDirectionMatch(c.a, c.b), c.match) << c.a << " " << c.b;
        EXPECT_EQ(CGps::SpeedCamDirectionMatch(c.b, c.a), c.match) << c.b << " " << c.a;
    }
}

TEST_F(SpeedCamEngine, TheFirstEngineLoadsItsInvertedTableAndStaysIdle)
{
    // The table is stored with each byte complemented, so '3' (0x33) is written as 0xCC.
    auto inverted = [](const std::string& text) {
        std::string bytes = text;
        for (char& b : bytes) b = static_cast<char>(~b);
        return bytes;
    };
    // The leading count decides: surplus records are dropped and the load still succeeds, while
    // too few fail it and leave a count of 0.
    struct Case {
        const char* what;
        std::string text;
        int loaded;
        int count;
        const char* logged;
    } cases[] = {
        {"three records", "3 37.5 127.0 T 60 0 37.6 127.1 S 80 90 37.7 127.2 C 30 180", 1, 3, "speedcam_data_load end(1)"},
        {"four records for three", "3 37.5 127.0 T 60 0 37.6 127.1 S 80 90 37.7 127.2 C 30 180 37.8 127.3 A 50 270", 1, 3,
         "index overflow"},
        {"two records for three", "3 37.5 127.0 T 60 0 37.6 127.1 S 80 90", 0, 0, "index error:1/3"},
        {"no count", "", 0, 0, "speedcam data load count : 0"},
    };
    // One engine serves all rows, so the failing rows also show that records from an earlier load
    // are gone.
    CGps gps(3, "GPS Driver");
    for (const Case& c : cases) {
        ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam.bin", inverted(c.text)));
        testing::internal::CaptureStdout();
        EXPECT_EQ(gps.SpeedCamDataLoad("/mnt/userdata/speedcam.bin"), c.loaded) << c.what;
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(gps.SpeedCamCount(), c.count) << c.what;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(gps.SpeedCamDataLoad("/mnt/userdata/none.bin"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("/mnt/userdata/none.bin Open Fail"), std::string::npos);

    // As this system wires it: nothing loads it, its settings and enable stay 0.
    CGps idle(3, "GPS Driver");
    char version[12];
    idle.SpeedCamDBVersion(version);
    EXPECT_EQ(std::string(version, 12), std::string(12, '\0'));
    // These setters are given non-zero values, yet the enable reads back 0, and neither a fix at
    // 100 m nor a reset posts anything.
    idle.SetSpeedCamSetting(1, 500, 3);
    idle.SetSpeedCamEnable(1);
    EXPECT_EQ(idle.GetSpeedCamEnable(), 0);
    sink.Drain();
    idle.SpeedCamReadGps(Approach(100, 60), 1);
    idle.SetSpeedCamReset();
    EXPECT_TRUE(PopupPosts().empty());
}

}  // namespace
