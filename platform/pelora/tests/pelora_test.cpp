// The speed-camera library stand-in: its database format, refusals of
// malformed files, the nearest camera ahead, and the grid index against a
// scan of every camera.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "camera_db.h"
#include "harness.h"
#include "pelora.h"

namespace {

const double kBaseLat = 37.5;
const double kBaseLon = 127.0;
// The same sphere as in the library, so that metres given here come back as the same metres.
const double kMetresPerDegree = 6371000.0 * M_PI / 180.0;

// A point `north` and `east` metres from the base.
double Lat(double north) { return kBaseLat + north / kMetresPerDegree; }
// The cosine is taken at the base latitude. Nearest takes it at the car's latitude, which is the
// base in these tests, so the two conversions cancel out.
double Lon(double east) { return kBaseLon + east / (kMetresPerDegree * cos(kBaseLat * M_PI / 180.0)); }

std::string Header(const std::string& code = "KR")
{
    return "KDSPEEDCAM 1\ncode " + code + "\nversion 20240501\nspeed_unit 0\n";
}

// Seven decimals of a degree are about a centimetre, well below the tolerances of the tests.
std::string CameraLine(double north, double east, int type, int limit, int direction)
{
    char line[128];
    snprintf(line, sizeof line, "%.7f %.7f %d %d %d\n", Lat(north), Lon(east), type, limit, direction);
    return line;
}

// Each text breaks one rule, and the expected error names the line where the loader stops. The
// binary case gives its length explicitly, because a string made from the bare literal would end
// at the embedded NUL.
TEST(PeloraDatabase, RefusesMalformedFilesWithTheLineAtFault)
{
    const std::string camera = "37.5 127.0 0 60 0\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty file", "", "empty file"},
        {"another format", "SPEEDCAM 2\n" + camera, "line 1: not a KDSPEEDCAM 1 database"},
        {"no code", "KDSPEEDCAM 1\nversion 1\n" + camera, "no code line"},
        {"no version", "KDSPEEDCAM 1\ncode KR\n" + camera, "no version line"},
        {"latitude out of range", Header() + "91.0 127.0 0 60 0\n", "line 5: latitude"},
        {"longitude not a number", Header() + "37.5 east 0 60 0\n", "line 5: longitude"},
        {"latitude NaN", Header() + "nan 127.0 0 60 0\n", "line 5: latitude"},
        {"type 7", Header() + "37.5 127.0 7 60 0\n", "line 5: type"},
        {"limit 256", Header() + "37.5 127.0 0 256 0\n", "line 5: limit"},
        {"direction 360", Header() + "37.5 127.0 0 60 360\n", "line 5: direction"},
        {"a field missing", Header() + "37.5 127.0 0 60\n", "line 5: a camera is"},
        {"a field too many", Header() + "37.5 127.0 0 60 0 9\n", "line 5: a camera is"},
        {"key after a camera", Header() + camera + "code GB\n", "line 6: \"code\" after the first camera"},
        {"unknown key", Header() + "region north\n" + camera, "line 5: unknown key"},
        {"long code", "KDSPEEDCAM 1\ncode KORE\nversion 1\n", "line 2: code longer"},
        {"second version", Header() + "version 2\n", "line 5: second version"},
        {"speed unit 2", "KDSPEEDCAM 1\ncode KR\nversion 1\nspeed_unit 2\n", "line 4: speed_unit"},
        {"binary", Header() + std::string("37.5 127.0 0\0 60 0\n", 20), "line 5: not text"},
        {"over-long line", Header() + std::string(300, '1') + "\n", "line 5: line too long"},
    };
    for (const Case& c : cases) {
        pelora::CameraDb db;
        std::string error = db.Load(c.text.data(), c.text.size());
        // Searching backwards from position 0 can match at the start alone, so this tests a prefix
        // and leaves the rest of the message free.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        // Holds even for the key after a camera, where a valid camera had already been read when
        // the loader refused the text.
        EXPECT_EQ(db.Size(), 0u) << c.what;
    }
}

TEST(PeloraDatabase, ReadsTheHeaderAndEveryCamera)
{
    // Mixes what the loader has to tolerate: a carriage return, a comment line, a blank line,
    // leading blanks, a tab between fields and a comment after a camera.
    std::string text = "KDSPEEDCAM 1\r\n# sample\ncode GB\nversion 42\nspeed_unit 1\n\n" + CameraLine(100, 0, 0, 60, 0) +
                       CameraLine(200, 0, 4, 50, -1) + "  37.5  127.0\t3 80 90   # an average-speed zone\n";
    pelora::CameraDb db;
    EXPECT_EQ(db.Load(text.data(), text.size()), "");
    EXPECT_EQ(db.Code(), "GB");
    EXPECT_EQ(db.Version(), 42);
    EXPECT_EQ(db.SpeedUnit(), 1);
    EXPECT_EQ(db.Size(), 3u);
}

// The nearest camera ahead of a car at the base point.
TEST(PeloraCheck, AnswersTheNearestCameraAheadInTheDirectionOfTravel)
{
    // Places are in metres from the car, turned into degrees by Lat and Lon below.
    struct Camera {
        double north, east;
        int type, limit, direction;
    };
    // The type and metres are compared when a camera is expected; in the cases with count 0 they
    // are fillers.
    struct Case {
        const char* what;
        std::vector<Camera> cameras;
        double course;
        unsigned count;
        int type;
        int metres;
    } cases[] = {
        {"fixed camera 280 m ahead", {{280, 0, 0, 60, 0}}, 0, 1, 0, 280},
        {"the same camera behind", {{280, 0, 0, 60, 0}}, 180, 0, 0, 0},
        {"ahead but for the other direction", {{280, 0, 0, 60, 180}}, 0, 0, 0, 0},
        {"both directions, driving north", {{280, 0, 4, 50, -1}}, 0, 1, 4, 280},
        {"both directions, driving south", {{-280, 0, 4, 50, -1}}, 180, 1, 4, 280},
        {"direction 40 degrees off the course", {{280, 0, 0, 60, 40}}, 0, 1, 0, 280},
        {"direction 50 degrees off the course", {{280, 0, 0, 60, 50}}, 0, 0, 0, 0},
        {"beside the road ahead", {{280, 40, 0, 60, 0}}, 0, 1, 0, 283},
        {"level with the car", {{0, 300, 0, 60, 0}}, 0, 0, 0, 0},
        {"beyond the search radius", {{510, 0, 0, 60, 0}}, 0, 0, 0, 0},
        {"the nearer of two", {{450, 0, 3, 80, 0}, {150, 0, 2, 60, 0}}, 0, 2, 2, 150},
        {"course across north", {{200, -5, 0, 60, 355}}, 355, 1, 0, 200},
        {"at the camera", {{0, 0, 6, 70, 90}}, 90, 1, 6, 0},
    };
    for (const Case& c : cases) {
        std::vector<pelora::Camera> cameras;
        for (const Camera& k : c.cameras) cameras.push_back({Lat(k.north), Lon(k.east), k.type, k.limit, k.direction});
        pelora::CameraDb db;
        // Building directly skips the text format, so the coordinates are not rounded to seven
        // decimals.
        db.Build(cameras);
        pelora::Match m = db.Nearest(kBaseLat, kBaseLon, c.course);
        EXPECT_EQ(m.count, c.count) << c.what;
        // Without a match the camera is the default one and there is nothing to compare. A wrong
        // count has already been reported above.
        if (c.count == 0 || m.count == 0) continue;
        EXPECT_EQ(m.camera.type, c.type) << c.what;
        // The expected distances are whole metres: 280 north and 40 east is 282.8, written as 283.
        EXPECT_NEAR(m.metres, c.metres, 1.5) << c.what;
    }
}

// The rule of the search over every camera, for comparison with the index.
pelora::Match Scan(const std::vector<pelora::Camera>& cameras, double lat, double lon, double course)
{
    // The angle between two directions, 0 to 180. For 355 and 5: 350 + 540 is 890, 170 after fmod,
    // -10 after the subtraction, so 10. Adding 540 keeps the operand of fmod from going negative
    // even for a bearing of -180 against a course near 360.
    auto between = [](double a, double b) { return fabs(fmod(a - b + 540.0, 360.0) - 180.0); };
    pelora::Match best;
    // Larger than the radius, so the first camera that passes is stored.
    double bestMetres = 1e9;
    for (const pelora::Camera& c : cameras) {
        double north = (c.latitude - lat) * kMetresPerDegree;
        double east = (c.longitude - lon) * kMetresPerDegree * cos(lat * M_PI / 180.0);
        double metres = sqrt(north * north + east * east);
        if (metres > pelora::kRadius) continue;
        if (c.direction >= 0 && between(course, c.direction) > pelora::kDirectionAngle) continue;
        // Works out the real bearing, clockwise from north, where Nearest compares a projection
        // with a cosine. The two must agree, so this checks that shortcut as well as the grid. The
        // exception within a metre is the same.
        if (metres >= 1.0 && between(atan2(east, north) * 180.0 / M_PI, course) > pelora::kAheadAngle) continue;
        best.count++;
        // Of equally near cameras the first wins here, while Nearest keeps the last. The
        // comparison below therefore uses the count and the distance, not the camera itself.
        if (metres < bestMetres) {
            bestMetres = metres;
            best.camera = c;
            best.metres = metres;
        }
    }
    return best;
}

// Dense cameras straddling grid-cell edges: the index must find exactly what
// a scan of every camera finds, near the equator and far north alike.
TEST(PeloraCheck, TheGridIndexAnswersAsAScanOfEveryCamera)
{
    // The width of the search in longitude grows with latitude: about 0.0045 degrees to either
    // side at the equator, less than a cell, and about 0.0125 at 69 degrees, two and a half cells.
    for (double originLat : {0.0, 37.5, 69.0}) {
        // A fixed seed, so that a failure can be repeated.
        std::mt19937 random(7);
        // A square of 0.1 degrees is about 20 by 20 cells, so the 20000 cameras come to some 50 a
        // cell.
        std::uniform_real_distribution<double> spread(-0.05, 0.05);
        std::uniform_int_distribution<int> type(0, 6), direction(-1, 359);
        std::vector<pelora::Camera> cameras;
        for (int i = 0; i < 20000; i++)
            cameras.push_back({originLat + spread(random), 127.0 + spread(random), type(random), 60, direction(random)});
        pelora::CameraDb db;
        db.Build(cameras);
        std::uniform_real_distribution<double> course(0, 360);
        for (int q = 0; q < 400; q++) {
            // The car is drawn from the same square as the cameras, so some searches reach over
            // its edge into empty cells.
            double lat = originLat + spread(random), lon = 127.0 + spread(random), heading = course(random);
            pelora::Match indexed = db.Nearest(lat, lon, heading);
            pelora::Match scanned = Scan(cameras, lat, lon, heading);
            // Stops at the first disagreement and prints the position and course needed to
            // reproduce it.
            ASSERT_EQ(indexed.count, scanned.count) << "at " << lat << "," << lon << " course " << heading;
            if (scanned.count > 0) {
                // The two sides round differently, so a centimetre is allowed.
                ASSERT_NEAR(indexed.metres, scanned.metres, 0.01);
            }
        }
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Whatever a caller hands the index, the cell arithmetic stays inside the
// grid: values beyond the ends, past any integer, infinite or NaN.
TEST(PeloraCells, EveryValueFallsInACellOfTheGrid)
{
    // The first case lies half a cell past a boundary, at 18000.5 cells for the latitude, so that
    // rounding cannot tip it into a neighbour. The others lie at the ends or beyond and expect the
    // first or last cell.
    struct Case {
        const char* what;
        double lat;
        int latCell;
        double lon;
        int lonCell;
    } cases[] = {
        {"the middle of the grid", 0.0025, 18000, 0.0025, 36000},
        {"the near ends", -90, 0, -180, 0},
        {"the far ends", 90, 35999, 180, 71999},
        {"just beyond the far ends", 90.001, 35999, 180.001, 71999},
        {"just beyond the near ends", -90.001, 0, -180.001, 0},
        {"a longitude read as 999 degrees and a billion minutes", 1.6667666e7, 35999, 1.6667666e7, 71999},
        {"past the range of int", 3e9, 35999, -3e9, 0},
        {"the largest doubles", DBL_MAX, 35999, -DBL_MAX, 0},
        {"infinities", -kInf, 0, kInf, 71999},
        {"NaN", kNaN, 0, kNaN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pelora::LatCell(c.lat), c.latCell) << c.what;
        EXPECT_EQ(pelora::LonCell(c.lon), c.lonCell) << c.what;
    }
}

// A search from a position that is no place on earth finds no camera, even
// with cameras in the grid's end cells and cameras given at impossible
// places; a search next to the poles and the date line still finds its own.
TEST(PeloraCells, ImpossiblePositionsFindNoCamera)
{
    pelora::CameraDb db;
    // Build takes these places without the range checks of the loader. The impossible ones are
    // clamped into end cells of the grid, beside the real cameras at the poles and the date line.
    db.Build({{-90, -180, 0, 60, -1},
              {90, 180, 0, 60, -1},
              {-90, 180, 0, 60, -1},
              {90, -180, 0, 60, -1},
              {0, 0, 0, 60, -1},
              {kNaN, kNaN, 0, 60, -1},
              {1e300, -1e300, 0, 60, -1},
              {kInf, -kInf, 0, 60, -1}});
    // Each query has at least one value that Nearest refuses before it searches: a latitude beyond
    // 90, a longitude beyond 180, or a NaN, in one case as the course.
    const double queries[][3] = {
        {kNaN, 0, 0},       {0, kNaN, 0},      {kNaN, kNaN, 0},   {1e300, 1e300, 0}, {-1e300, -1e300, 0},
        {kInf, 0, 0},       {0, -kInf, 0},     {90.5, 0, 0},      {0, 180.5, 0},     {-91, -181, 180},
        {37.387, 1.6667666e7, 0}, {3e9, -3e9, 0}, {0, 0, kNaN},   {DBL_MAX, -DBL_MAX, 0},
    };
    for (const auto& q : queries) {
        pelora::Match m = db.Nearest(q[0], q[1], q[2]);
        EXPECT_EQ(m.count, 0u) << q[0] << "," << q[1] << " course " << q[2];
    }
    // Heading south, 0.001 degrees from the pole, which is 111 m. The search window reaches past
    // the end of the grid here and is clamped to it.
    pelora::Match pole = db.Nearest(-89.999, -179.999, 180);
    EXPECT_EQ(pole.count, 1u);
    EXPECT_NEAR(pole.metres, 111, 1);
    pelora::Match middle = db.Nearest(0, 0, 0);
    EXPECT_EQ(middle.count, 1u);
    // Exact equality holds because both offsets are exactly zero.
    EXPECT_EQ(middle.metres, 0.0);
}

// Gives each test a board folder of its own to hold the database files.
class PeloraLibrary : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE(board.Ok()) << board.Error(); }
    // The database belongs to the process, so one left open would carry over into the next test.
    void TearDown() override { pelora_release(); }
    kdtest::BoardFolder board;
};

// The steps build on each other: no database, a missing file, a malformed one, a good one, then a
// refused file while the good one is open, and the release.
TEST_F(PeloraLibrary, OpensChecksAndReleasesThroughItsThreeCalls)
{
    // The record has longitude before latitude. The car stands at the base point, heading north.
    PELORA_POSITION position = {1, Lon(0), Lat(0), 0, 30};
    PELORA_RESULT result = {};
    EXPECT_EQ(pelora_speedcam_check(&position, &result), -1) << "no database open";

    PELORA_DB_INFO info;
    EXPECT_EQ(pelora_init("/mnt/userdata/none.bin", "/tmp", &info), 1);
    ASSERT_TRUE(board.WriteFile("/mnt/userdata/bad.bin", Header() + "37.5 127.0 9 60 0\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(pelora_init("/mnt/userdata/bad.bin", "/tmp", &info), 2);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/mnt/userdata/bad.bin: not a camera database: line 5: type must be 0-6"), std::string::npos)
        << said;

    ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_e.bin", Header("US") + CameraLine(280, 0, 0, 60, 0)));
    // Fatal on failure, since the checks that follow need this database open.
    ASSERT_EQ(pelora_init("/mnt/userdata/speedcam_e.bin", "/tmp", &info), 0);
    EXPECT_STREQ(info.code, "US");
    EXPECT_EQ(info.version, 20240501);
    EXPECT_EQ(info.speedUnit, 0);

    EXPECT_EQ(pelora_speedcam_check(&position, &result), 0);
    // The plus makes a copy of the value: the record is packed, and the macros take references,
    // which cannot bind to a packed field. It also turns the one-byte speed limit into an int, so
    // that a failure prints a number.
    EXPECT_EQ(+result.numCams, 1u);
    EXPECT_EQ(+result.type, 0u);
    EXPECT_EQ(+result.speedLimit, 60);
    EXPECT_EQ(+result.distance, 280);

    // All zero, so valid is 0 and the check returns before it looks at the database's cameras.
    PELORA_POSITION noFix = {};
    PELORA_RESULT empty = {};
    EXPECT_EQ(pelora_speedcam_check(&noFix, &empty), 0);
    EXPECT_EQ(+empty.numCams, 0u);

    // The earlier database must survive this failed init, because the new one is installed after
    // it has loaded without error.
    EXPECT_EQ(pelora_init("/mnt/userdata/bad.bin", "/tmp", &info), 2);
    EXPECT_EQ(pelora_speedcam_check(&position, &result), 0) << "a refused file leaves the open database";
    EXPECT_EQ(pelora_release(), 0);
    EXPECT_EQ(pelora_speedcam_check(&position, &result), -1);
}

}  // namespace
