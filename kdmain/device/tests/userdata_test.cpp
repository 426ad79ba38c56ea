// The user-data record: every field of the 64 bytes from stub devices, the
// rate the controller sets, and the record handed to the callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "device_manager.h"
#include "device_test_support.h"
#include "gps.h"
#include "harness.h"
#include "hw_gps.h"
#include "test_main.h"
#include "userdata.h"

namespace {

// The values the stub devices report. They are global because the source table holds plain
// functions, which can't capture a fixture's members.
struct Stub {
    int acc = 1, dc = 1, gps = 2;
    float volts = 12.46f;
    int temp = 37;
    float x = 0.25f, y = -0.5f, z = 1.0f;
    float lat = 3723.2475f, lon = 12158.3416f;
    int north = 1, east = 0;
    float speed = 87.9f;
    int count = 9, average = 38, maximum = 44;
    int mute = 1;
    int seconds = 1900000000, micros = 123456;
} stub;

// The entries are matched by position, so their order must follow the members of USERDATA_SOURCE.
const USERDATA_SOURCE stubSource = {
    [] { return stub.acc; },
    [] { return stub.dc; },
    [] { return stub.gps; },
    [] { return stub.volts; },
    [] { return stub.temp; },
    [](float* x, float* y, float* z) { *x = stub.x, *y = stub.y, *z = stub.z; },
    [](float* la, float* lo, int* n, int* e, float* s) { *la = stub.lat, *lo = stub.lon, *n = stub.north, *e = stub.east, *s = stub.speed; },
    [](int* c, int* a, int* m) { *c = stub.count, *a = stub.average, *m = stub.maximum; },
    [] { return stub.mute; },
    [](int* s, int* u) { *s = stub.seconds, *u = stub.micros; },
};

uint32_t U32(const unsigned char* p)
{
    // Lowest byte first: 40 E2 01 00 gives 123456. The top byte is cast because shifting a value
    // of 0x80 or more by 24 would overflow an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float F32(const unsigned char* p)
{
    uint32_t bits = U32(p);
    float f;
    // Copies the bits because the record's floats sit at unaligned offsets such as 14 and can't be
    // read through a float pointer.
    memcpy(&f, &bits, sizeof f);
    return f;
}

class UserData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests change the stub's values, so each one starts again from the defaults.
        stub = Stub();
        CDriverBase::SetAllHandStepped(1);
        CUserData::SetSource(&stubSource);
        device = new CUserData(18, "UserData Driver");
    }
    void TearDown() override
    {
        delete device;
        // Removed only after the device that reads from it is gone.
        CUserData::SetSource(nullptr);
        CDriverBase::SetAllHandStepped(0);
    }
    std::vector<unsigned char> Record()
    {
        // The filler makes a byte that BuildRecord leaves unwritten show up, where a zeroed buffer
        // could pass for a correct 0.
        std::vector<unsigned char> r(USERDATA_RECORD_SIZE, 0xEE);
        device->BuildRecord(r.data());
        return r;
    }
    CUserData* device = nullptr;
};

TEST_F(UserData, EveryField)
{
    QW_USERINFO info = {20, 1};
    device->SetInfo(&info);
    std::vector<unsigned char> r = Record();
    EXPECT_EQ(U32(&r[0]), 0u);
    EXPECT_EQ(r[4], 64);
    // One bit for each state: ACC is 1, DC is 2 and GPS state 2 is 4.
    EXPECT_EQ(r[5], 0x07) << "ACC, DC and GPS receive-ok";
    EXPECT_EQ(U32(&r[6]), 1900000000u);
    EXPECT_EQ(U32(&r[10]), 123456u);
    EXPECT_FLOAT_EQ(F32(&r[14]), 0.25f);
    EXPECT_FLOAT_EQ(F32(&r[18]), -0.5f);
    EXPECT_FLOAT_EQ(F32(&r[22]), 2.0f) << "at rest 1 g reads 2.0";
    // Tenths of a volt, cut off and not rounded: 12.46 V is 124.6 and gives 124.
    EXPECT_EQ(r[26] | (r[27] << 8), 124) << "12.46 V";
    EXPECT_EQ(r[28], 37);
    EXPECT_FLOAT_EQ(F32(&r[29]), 3723.2475f);
    EXPECT_FLOAT_EQ(F32(&r[33]), 12158.3416f);
    // The source gives degrees and minutes in one number: 3723.2475 is 37 degrees and 23.2475
    // minutes, and 37 + 23.2475 / 60 is 37.387458. The tolerance allows for the few decimals a
    // float keeps at that size.
    EXPECT_NEAR(F32(&r[37]), 37.387458f, 1e-4);
    EXPECT_NEAR(F32(&r[41]), 121.972360f, 1e-4);
    EXPECT_EQ(r[45], 1);
    EXPECT_EQ(r[46], 0);
    // The fraction of 87.9 is dropped.
    EXPECT_EQ(r[47], 87);
    EXPECT_EQ(U32(&r[48]), 9u);
    EXPECT_EQ(U32(&r[52]), 38u);
    EXPECT_EQ(U32(&r[56]), 44u);
    EXPECT_EQ(r[60], 0);
    EXPECT_EQ(r[61], 1);
    EXPECT_EQ(r[62], 1);
    EXPECT_EQ(r[63], 0);
}

TEST_F(UserData, FieldsThatDependOnTheState)
{
    // The stub's position and speed stay the same in all cases, so a zero in the record comes from
    // the GPS state alone. Z is stored with 1 added and a ceiling of 2.0: -1.0 gives 0.0, 0.4
    // gives 1.4, and 1.7 would give 2.7 but stops at 2.0.
    struct Case {
        const char* what;
        int acc, dc, gps;
        float z;
        int bits;
        float zOut;
        int speed;
        bool position;
    } cases[] = {
        {"no GPS: no position", 1, 0, 0, 1.0f, 0x01, 2.0f, 0, false},
        {"GPS state 1: position without speed", 0, 1, 1, -1.0f, 0x02, 0.0f, 0, true},
        {"receive-ok", 0, 0, 2, 0.4f, 0x04, 1.4f, 87, true},
        {"Z above 1 g is capped", 1, 1, 2, 1.7f, 0x07, 2.0f, 87, true},
    };
    for (const Case& c : cases) {
        stub.acc = c.acc;
        stub.dc = c.dc;
        stub.gps = c.gps;
        stub.z = c.z;
        std::vector<unsigned char> r = Record();
        EXPECT_EQ(r[5], c.bits) << c.what;
        EXPECT_FLOAT_EQ(F32(&r[22]), c.zOut) << c.what;
        EXPECT_EQ(r[47], c.speed) << c.what;
        EXPECT_EQ(F32(&r[29]) != 0.0f, c.position) << c.what;
        EXPECT_EQ(F32(&r[37]) != 0.0f, c.position) << c.what;
    }
    stub.volts = 9.99f;
    EXPECT_EQ(Record()[26], 99);
    stub.temp = 300;
    // 300 is 256 + 44, so the byte holds 44.
    EXPECT_EQ(Record()[28], 300 & 0xFF) << "the low byte";
}

TEST_F(UserData, RateAndCallback)
{
    // The period is 1000 ms divided by the rate in whole numbers, so 3 gives 333. Zero and
    // negative rates are treated as one record a second.
    struct {
        int rate;
        int period;
    } rates[] = {{0, 1000}, {-4, 1000}, {1, 1000}, {3, 333}, {20, 50}};
    for (const auto& r : rates) {
        QW_USERINFO info = {r.rate, 0};
        device->SetInfo(&info);
        EXPECT_EQ(device->GetPeriod(), r.period) << r.rate;
    }
    // Static so that the callback, a lambda without captures, can reach it. It is cleared because
    // it would keep its records if the test ran again in the same process.
    static std::vector<std::vector<unsigned char>> got;
    got.clear();
    device->SetCallBack([](const char* data, int size) {
        // Copies the record, so the checks below don't depend on how long the callback's data
        // stays valid.
        got.emplace_back(reinterpret_cast<const unsigned char*>(data), reinterpret_cast<const unsigned char*>(data) + size);
        return 1;
    });
    device->Cycle(0);
    // The last rate set was 20, so 50 ms is one full period and each of the two cycles delivers a
    // record.
    device->Cycle(50);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 64u);
    EXPECT_EQ(got[0][62], 0) << "night vision off";
    EXPECT_EQ(got[0][4], 64);
}

// The record built from the devices themselves: the satellites counted and
// the average of the five strongest and the strongest level come from the
// GPS receiver's last satellite statistic, and are 0 while it is gone.
TEST(UserDataFromTheDevices, TheSignalFiguresAreTheReceiversLastStatistic)
{
    KD_REQUIRE_PRIVATE_IPC();
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    devtest::PostSink sink;
    ASSERT_TRUE(sink.Ok());
    CDriverBase::SetAllHandStepped(1);
    CGps::SetHandStepped(1);
    CGps::ResetAssembler();
    gpsDrv = new CGps(3, "GPS Driver");
    CUserData* device = new CUserData(18, "UserData Driver");
    auto feed = [](const std::string& body) {
        std::string chunk = hw::NmeaSentence(body);
        gpsDrv->GpsProcess(1, &chunk[0], static_cast<int>(chunk.size()));
    };
    // Builds a new record on each call and picks out the satellite count, the average level and
    // the strongest level.
    auto figures = [&] {
        unsigned char r[USERDATA_RECORD_SIZE];
        device->BuildRecord(r);
        return std::vector<uint32_t>({U32(r + 48), U32(r + 52), U32(r + 56)});
    };

    feed("GPGSA,A,3,07,11,13,20,,,,,,,,,2.5,1.3,2.1");
    feed("GPRMC,101500.00,A,3723.2475,N,12658.3416,E,10,10.0,150624,,,A");
    // Without a fix the figures could be 0 for another reason, so the test stops here if the state
    // isn't 2.
    ASSERT_EQ(gpsDrv->GpsStatus(), 2);
    // Six satellites, one without a level: the five strongest are 45, 40, 35, 30 and 20.
    feed("GPGSV,2,1,06,07,45,120,40,11,30,200,30,13,20,040,45,20,60,300,20");
    EXPECT_EQ(figures(), std::vector<uint32_t>({0, 0, 0})) << "the group is not complete yet";
    feed("GPGSV,2,2,06,24,10,100,35,28,05,010,");
    // 45 + 40 + 35 + 30 + 20 is 170, and a fifth of that is 34. The satellite without a level
    // still counts among the six.
    EXPECT_EQ(figures(), std::vector<uint32_t>({6, 34, 45}));
    feed("GPGSV,1,1,02,07,45,120,12,11,30,200,09");
    // The sum is divided by five even with fewer satellites: 12 + 9 is 21, which gives 4.
    EXPECT_EQ(figures(), std::vector<uint32_t>({2, 4, 12})) << "the next group's figures";

    // Four calls without data are enough to take the receiver from state 2 to 0.
    for (int i = 0; i < 4; i++) gpsDrv->GpsProcess(0, nullptr, 0);
    ASSERT_EQ(gpsDrv->GpsStatus(), 0);
    EXPECT_EQ(figures(), std::vector<uint32_t>({0, 0, 0})) << "no receiver, no figures";

    // The record is built from gpsDrv, so the user-data device goes first. The global pointer and
    // both hand-stepping switches are then reset, since they outlive this test.
    delete device;
    delete gpsDrv;
    gpsDrv = nullptr;
    CGps::SetHandStepped(0);
    CDriverBase::SetAllHandStepped(0);
}

}  // namespace
