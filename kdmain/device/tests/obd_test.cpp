// The OBD adapter: the line parser and its results, the broadcast fields
// with their range checks and the economy level, the power-cut line, and
// against a simulated adapter on a pseudo-terminal the bring-up order, a
// missing adapter, and the replay file on the card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device_test_support.h"
#include "harness.h"
#include "obd.h"
#include "serial_peer.h"
#include "test_main.h"

namespace {

float FakeLowVoltage(int type)
{
    return type == 24 ? 24.4f : 12.2f;
}

// The park-off time in milliseconds; 0 means no limit. The link tests set it before the device
// starts, and their SetUp puts it back to 0.
int fakeParkOff = 0;

int FakeParkOff()
{
    return fakeParkOff;
}

// The device gets the address of this table and calls through it, so it must outlive the devices
// of the tests.
const OBD_SETTINGS fakeSettings = {FakeLowVoltage, FakeParkOff};

std::string Broadcast(const std::string& values)
{
    return "OBD+SBR+MES=" + values + "\r\n";
}

// Eleven values in the order in which the device requests them: speed, engine speed, battery,
// distance, accelerator, brake, two lamps, steering, gear, seat belt.
const char* const kExample = "0,E,12800,51234,0,OFF,OFF,OFF,0,P,ON";

// Here the test hands the lines to the parser itself. Hand stepping and the settings are static
// and are set before the device is created; the device is marked ready because its display record
// stays empty until then.
class ObdParse : public ::testing::Test {
protected:
    void SetUp() override
    {
        CObd::SetHandStepped(1);
        CObd::SetSettings(&fakeSettings);
        device = new CObd(25, "OBD Driver");
        device->SetReady(1);
    }
    // The static switches go back after the device is gone, since the link tests need a device
    // that runs by itself.
    void TearDown() override
    {
        delete device;
        CObd::SetHandStepped(0);
        CObd::SetSettings(nullptr);
    }
    // Returns a copy, so a test can hold the record from before a line against the one from after
    // it.
    OBD_DIS_INFO Record()
    {
        OBD_DIS_INFO info;
        device->GetOBDDisplayInfo(&info);
        return info;
    }
    CObd* device = nullptr;
};

// A line must end in both \r and \n and have a known name followed by the equals sign, or it is
// unknown. The value is compared as a whole, so OKAY is not OK. A broadcast needs exactly eleven
// values, none of them empty.
TEST_F(ObdParse, LinesAndTheirResults)
{
    const struct {
        std::string line;
        int result;
    } cases[] = {
        {"OBD+SBR+BRP=OK\r\n", OBD_STOP_OK},
        {"OBD+SBR+BRP=NG\r\n", OBD_STOP_FAIL},
        {"OBD+SBR+BRP=OKAY\r\n", OBD_STOP_FAIL},
        {"OBD+INF+VER=A1B2,2024\r\n", OBD_VERSION},
        {"OBD+SRR+BAT=12600\r\n", OBD_BATTERY_OK},
        {"OBD+SRR+BAT=12.6\r\n", OBD_BATTERY_FAIL},
        {"OBD+SRR+BAT=\r\n", OBD_BATTERY_FAIL},
        {"OBD+SRR+BAT=70000\r\n", OBD_BATTERY_FAIL},
        {"OBD+INF+PWR=OK\r\n", OBD_POWER_OK},
        {"OBD+INF+PWR=ERR\r\n", OBD_POWER_FAIL},
        {"OBD+SBR+BMC=OK\r\n", OBD_FIELDS_OK},
        {"OBD+SBR+BMC=\r\n", OBD_FIELDS_FAIL},
        {"OBD+SBR+BRT=OK\r\n", OBD_START_OK},
        {"OBD+SBR+BRT=NO\r\n", OBD_START_FAIL},
        {Broadcast(kExample), OBD_BROADCAST},
        {Broadcast("0,E,12800,51234,0,OFF,OFF,OFF,0,P"), OBD_BROADCAST_BAD},          // 10 values
        {Broadcast("0,E,12800,51234,0,OFF,OFF,OFF,0,P,ON,7"), OBD_BROADCAST_BAD},     // 12 values
        {Broadcast("0,E,12800,51234,0,OFF,OFF,OFF,0,P,ON,"), OBD_BROADCAST_BAD},      // a trailing comma
        {Broadcast("0,E,12800,,0,OFF,OFF,OFF,0,P,ON"), OBD_BROADCAST_BAD},            // an empty value
        {Broadcast("0,ERROR,12800,51234,0,OFF,OFF,OFF,0,P,ON"), OBD_BROADCAST_BAD},
        {"OBD+SBR+MES=\r\n", OBD_BROADCAST_BAD},
        {"OBD+SBR+BRP=OK\n", OBD_UNKNOWN},
        {"OBD+SBR+BRP=OK", OBD_UNKNOWN},
        {"OBD+SBR+BRP OK\r\n", OBD_UNKNOWN},
        {"\r\n", OBD_UNKNOWN},
        {"", OBD_UNKNOWN},
        {"OBD+XYZ+ABC=OK\r\n", OBD_UNKNOWN},
        {"OBD+SBR+BRPX=OK\r\n", OBD_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(device->ParseOBDPacket(c.line.c_str()), c.result) << c.line;
}

// The voltage decides the system: 17999 mV is still 12 V, 18000 mV is already 24 V. The type later
// selects the cut-off that goes to the adapter.
TEST_F(ObdParse, BatteryAnswerSetsTheSystemVoltage)
{
    const struct {
        const char* millivolts;
        int type;
    } cases[] = {{"12600", 12}, {"17999", 12}, {"18000", 24}, {"24100", 24}};
    for (const auto& c : cases) {
        ASSERT_EQ(device->ParseOBDPacket(("OBD+SRR+BAT=" + std::string(c.millivolts) + "\r\n").c_str()),
                  OBD_BATTERY_OK);
        EXPECT_EQ(device->GetVoltageType(), c.type) << c.millivolts;
        EXPECT_EQ(device->GetBattery(), atoi(c.millivolts));
    }
    device->ParseOBDPacket("OBD+SRR+BAT=-5\r\n");
    EXPECT_EQ(device->GetBattery(), 24100);   // refused, kept
}

// The version is taken only if the comma is the fifth character. Three or five characters, or no
// comma, still give OBD_VERSION as the result but leave the stored version as it was.
TEST_F(ObdParse, VersionTakesFourCharactersBeforeAComma)
{
    device->ParseOBDPacket("OBD+INF+VER=A1B2,2024-05-01\r\n");
    EXPECT_STREQ(device->GetFirmwareVersion(), "A1B2");
    for (const char* other : {"OBD+INF+VER=A1B,2024\r\n", "OBD+INF+VER=A1B2C,2024\r\n", "OBD+INF+VER=Z9Z9\r\n"}) {
        EXPECT_EQ(device->ParseOBDPacket(other), OBD_VERSION);
        EXPECT_STREQ(device->GetFirmwareVersion(), "A1B2") << other;
    }
    // The version reaches the display record together with a broadcast, so one is parsed before
    // the record is read.
    device->ParseOBDPacket(Broadcast(kExample).c_str());
    OBD_DIS_INFO info = Record();
    EXPECT_EQ(std::string(info.version, 4), "A1B2");
    EXPECT_EQ(info.versionEnd, 0);
}

TEST_F(ObdParse, TheExampleBroadcastFieldByField)
{
    ASSERT_EQ(device->ParseOBDPacket(Broadcast(kExample).c_str()), OBD_BROADCAST);
    OBD_DIS_INFO info = Record();
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.speed, 0);
    EXPECT_EQ(info.rpm, 0);
    // The letter E in the place of the engine speed means accessory power on with the engine at 0.
    EXPECT_EQ(device->GetACC(), 1);
    EXPECT_EQ(info.battery, 12800);
    EXPECT_EQ(device->GetBattery(), 12800);
    EXPECT_EQ(info.distance, 51234u);
    EXPECT_EQ(info.accel, 0);
    EXPECT_EQ(info.brake, 0);
    EXPECT_EQ(info.lamp, 0);
    EXPECT_EQ(info.steering, 0);
    EXPECT_EQ(info.gear, 'P');
    EXPECT_EQ(info.seatBelt, 1);
    EXPECT_EQ(info.eco, 1);

    // Values that differ from the first broadcast in almost all fields, so a field left over from
    // before would show.
    ASSERT_EQ(device->ParseOBDPacket(Broadcast("88,2650,14100,51300,37,ON,ON,OFF,-45,D,OFF").c_str()), OBD_BROADCAST);
    info = Record();
    EXPECT_EQ(info.speed, 88);
    EXPECT_EQ(info.rpm, 2650);
    EXPECT_EQ(info.battery, 14100);
    EXPECT_EQ(info.distance, 51300u);
    EXPECT_EQ(info.accel, 37);
    EXPECT_EQ(info.brake, 1);
    EXPECT_EQ(info.lamp, 1);
    EXPECT_EQ(info.steering, -45);
    EXPECT_EQ(info.gear, 'D');
    EXPECT_EQ(info.seatBelt, 0);
    EXPECT_EQ(info.eco, 2);   // 71-90 km/h above 2600
}

// Each field is checked by itself. The line has its eleven values and still counts as a broadcast;
// a value that is malformed or does not fit only leaves its own field as it was.
TEST_F(ObdParse, InvalidOrOutOfRangeValuesLeaveTheirFieldsUnchanged)
{
    const char* const base = "50,1500,12800,51234,20,OFF,ON,ON,10,D,ON";
    const struct {
        const char* values;
        const char* what;
    } cases[] = {
        {"256,1500,12800,51234,20,OFF,ON,ON,10,D,ON", "speed over 8 bits"},
        {"-1,1500,12800,51234,20,OFF,ON,ON,10,D,ON", "negative speed"},
        {"50,70000,12800,51234,20,OFF,ON,ON,10,D,ON", "engine speed over 16 bits"},
        {"50,1500,65536,51234,20,OFF,ON,ON,10,D,ON", "battery over 16 bits"},
        {"50,1500,12800,4294967296,20,OFF,ON,ON,10,D,ON", "distance over 32 bits"},
        {"50,1500,12800,99999999999999999999,20,OFF,ON,ON,10,D,ON", "distance far over"},
        {"50,1500,12800,51234,300,OFF,ON,ON,10,D,ON", "accelerator over 8 bits"},
        {"50,1500,12800,51234,20,OFF,ON,ON,-2147483649,D,ON", "steering under 32 bits"},
        {"*,X,*,X,*,X,ON,*,X,*,X", "not available"},
        {"5a,1-5,1 2,+4,2.0,On,ON,off,1e3,Q,YES", "malformed"},
        {"50,1500,12800,51234,20,OFF,ON,ON,10,DD,ON", "two-letter gear"},
    };
    for (const auto& c : cases) {
        // Every row starts from the same good broadcast, so that "unchanged" means the same values
        // each time.
        ASSERT_EQ(device->ParseOBDPacket(Broadcast(base).c_str()), OBD_BROADCAST);
        OBD_DIS_INFO before = Record();
        EXPECT_EQ(device->ParseOBDPacket(Broadcast(c.values).c_str()), OBD_BROADCAST) << c.what;
        OBD_DIS_INFO after = Record();
        EXPECT_EQ(after.speed, before.speed) << c.what;
        EXPECT_EQ(after.rpm, before.rpm) << c.what;
        EXPECT_EQ(after.battery, before.battery) << c.what;
        EXPECT_EQ(after.distance, before.distance) << c.what;
        EXPECT_EQ(after.accel, before.accel) << c.what;
        EXPECT_EQ(after.steering, before.steering) << c.what;
        EXPECT_EQ(after.gear, before.gear) << c.what;
        EXPECT_EQ(after.lamp, before.lamp) << c.what;   // one of the two lamps is never enough
    }
    // The limits themselves are taken.
    device->ParseOBDPacket(Broadcast("255,65535,65535,4294967295,255,ON,OFF,ON,-2147483648,S,ON").c_str());
    OBD_DIS_INFO limits = Record();
    EXPECT_EQ(limits.speed, 255);
    EXPECT_EQ(limits.rpm, 65535);
    EXPECT_EQ(limits.distance, 4294967295u);
    EXPECT_EQ(limits.steering, INT32_MIN);
    // The first lamp counts 1 and the second 2. Here only the second is on; ON,OFF gave 1 above,
    // and both together give 3.
    EXPECT_EQ(limits.lamp, 2);
}

// The character code of E is 69, so an engine speed of 69 cannot be told from the letter: both
// read as engine speed 0 with accessory power on.
TEST_F(ObdParse, EngineSpeed69ReadsAsTheLetterE)
{
    for (const char* rpm : {"E", "69"}) {
        // Switched off first, so that the 1 below can only come from the line just parsed.
        device->SetACC(0);
        device->ParseOBDPacket(Broadcast(std::string("0,") + rpm + ",12800,1,0,OFF,OFF,OFF,0,P,ON").c_str());
        EXPECT_EQ(Record().rpm, 0) << rpm;
        EXPECT_EQ(device->GetACC(), 1) << rpm;
    }
    const struct {
        int rpm, acc;
    } cases[] = {{0, 0}, {349, 0}, {350, 1}, {68, 0}, {70, 0}};
    // Apart from that special value accessory power counts as on from 350 rpm; 349 is still off,
    // and so are 68 and 70 on either side of it.
    for (const auto& c : cases) EXPECT_EQ(device->CheckACCStatus(c.rpm), c.acc) << c.rpm;
}

// The speed selects a band and the engine speed the level in it, a limit still belonging to the
// lower level. From 31 to 70 km/h, 1800 rpm gives 0, 1801 gives 1 and 2401 gives 2. Standing still
// there is no 0: up to 900 rpm gives 1, more gives 2. The function takes the engine speed first,
// the table lists the speed first.
TEST_F(ObdParse, EconomyLevelBands)
{
    const struct {
        int speed, rpm, level;
    } cases[] = {
        {0, 0, 1},       {0, 900, 1},     {0, 901, 2},     {1, 1600, 0},    {30, 1601, 1},   {30, 2000, 1},
        {30, 2001, 2},   {31, 1800, 0},   {70, 1801, 1},   {70, 2401, 2},   {71, 2000, 0},   {90, 2600, 1},
        {90, 2601, 2},   {91, 2200, 0},   {120, 2800, 1},  {120, 2801, 2},  {121, 2400, 0},  {200, 3000, 1},
        {255, 3001, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device->CalcurateEco(c.rpm, c.speed), c.level) << c.speed << " km/h " << c.rpm << " rpm";
}

TEST_F(ObdParse, RecordIsEmptyUntilReady)
{
    device->SetReady(0);
    device->ParseOBDPacket(Broadcast(kExample).c_str());
    OBD_DIS_INFO info = Record();
    OBD_DIS_INFO zero = {};
    // Compares the whole record, which Record() does not initialise, so the device has to clear
    // every byte of it when it is not ready.
    EXPECT_EQ(memcmp(&info, &zero, sizeof(info)), 0);
}

// With the cut-off disabled both values are sent as stars. The time is given in milliseconds and
// sent in seconds: three hours become 10800, and 0 becomes thirty days, 30 * 24 * 3600 = 2592000.
TEST_F(ObdParse, PowerCutLine)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const struct {
        int enable, millivolts, timeMs;
        const char* line;
    } cases[] = {
        {0, 11800, 0, "OBD+INF+PWR<DIS,*,*\r\n"},
        {1, 11800, 0, "OBD+INF+PWR<ENB,11800,2592000\r\n"},
        {1, 23600, 3 * 3600 * 1000, "OBD+INF+PWR<ENB,23600,10800\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(device->SendPower(fds[1], c.enable, c.millivolts, c.timeMs), 1);
        char text[128] = {0};
        ssize_t n = read(fds[0], text, sizeof(text) - 1);
        EXPECT_EQ(std::string(text, n > 0 ? n : 0), c.line);
    }
    close(fds[0]);
    close(fds[1]);
}

/* Against the simulated adapter */

class ObdLink : public ::testing::Test {
protected:
    // The device is not created here, because the tests first choose how the simulated adapter
    // behaves or switch on hand stepping.
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        CObd::SetSettings(&fakeSettings);
        fakeParkOff = 0;
        peer = new devtest::ObdPeer();
        ASSERT_TRUE(peer->Ok());
    }
    // The device is deleted while the adapter's end of the line still exists. Hand stepping is
    // switched off because the replay test turns it on.
    void TearDown() override
    {
        delete device;
        delete peer;
        CObd::SetSettings(nullptr);
        CObd::SetHandStepped(0);
    }
    template <typename F>
    bool Until(F condition, int timeoutMs = kdtest::kPatienceMs)
    {
        return kdtest::WaitUntil(condition, timeoutMs);
    }
    kdtest::BoardFolder board;
    devtest::ObdPeer* peer = nullptr;
    CObd* device = nullptr;
};

TEST_F(ObdLink, BringUpOrderThenBroadcasts)
{
    // Above the 18000 mV limit, so the device takes the system for 24 V and asks the settings for
    // that cut-off.
    peer->batteryMv = 24100;
    peer->Start();
    device = new CObd(25, "OBD Driver");
    device->Enable();
    ASSERT_TRUE(Until([&] { return device->IsReady() == 1; }, 8000));
    device->Exit();
    std::vector<std::string> seen;
    // Broadcasting is stopped on the way out.
    EXPECT_TRUE(peer->WaitUntil([&] {
        seen = peer->commands;
        // The stop command is also the very first one, so the count is needed to recognise the one
        // sent at the end.
        return seen.size() > 6 && seen.back() == "OBD+SBR+BRP<0";
    }, 2000));
    std::vector<std::string> expected = {
        "OBD+SBR+BRP<0",
        "OBD+INF+VER?",
        "OBD+SRR+BAT?",
        "OBD+INF+PWR<ENB,24400,2592000",   // the 24 V cut-off; no park-off limit: thirty days
        "OBD+SBR+BMC<SPD,RPM,BAT,TDK,ACP,FBK,RLL,LLL,SWA,GEP,SBK",
        "OBD+SBR+BRT<1000",
    };
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + expected.size()), expected);
    EXPECT_EQ(device->IsConnect(), 1);
    // Still 24 although the broadcasts report 12800 mV: the type comes from the answer to the
    // battery request, not from the broadcasts.
    EXPECT_EQ(device->GetVoltageType(), 24);
    EXPECT_EQ(device->GetStep(), OBD_BROADCAST);
    OBD_DIS_INFO info;
    device->GetOBDDisplayInfo(&info);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(std::string(info.version, 4), "A1B2");
    EXPECT_EQ(info.battery, 12800);
    EXPECT_EQ(info.gear, 'P');
}

TEST_F(ObdLink, ParkOffTimeGoesOutInSeconds)
{
    // Six hours, which go out as 21600 seconds. With the adapter's usual battery value the 12 V
    // cut-off is sent, 12200 mV.
    fakeParkOff = 6 * 3600 * 1000;
    peer->Start();
    device = new CObd(25, "OBD Driver");
    device->Enable();
    ASSERT_TRUE(Until([&] { return device->IsReady() == 1; }, 8000));
    device->Exit();
    std::vector<std::string> seen;
    peer->Locked([&] { seen = peer->commands; });
    ASSERT_GE(seen.size(), 4u);
    // The power line is the fourth command, after the stop, the version and the battery request.
    EXPECT_EQ(seen[3], "OBD+INF+PWR<ENB,12200,21600");
}

// Without an answer both states end at -1 instead of staying undecided.
TEST_F(ObdLink, SilentAdapterEndsAsNoAdapter)
{
    peer->silent = true;
    peer->Start();
    device = new CObd(25, "OBD Driver");
    device->Enable();
    ASSERT_TRUE(Until([&] { return device->IsConnect() == -1; }, 8000));
    EXPECT_EQ(device->IsReady(), -1);
    device->Exit();
    // The first stop and two retries, then no more until the way out.
    std::vector<std::string> seen;
    EXPECT_TRUE(peer->WaitUntil([&] {
        seen = peer->commands;
        return seen.size() >= 4;
    }));
    // Leaves time for a fifth command to arrive, so that the exact count below means something.
    usleep(100000);
    peer->Locked([&] { seen = peer->commands; });
    ASSERT_EQ(seen.size(), 4u);
    for (const std::string& line : seen) EXPECT_EQ(line, "OBD+SBR+BRP<0");
    OBD_DIS_INFO info;
    device->GetOBDDisplayInfo(&info);
    EXPECT_EQ(info.valid, 0);
}

// The result of OpenOBDSimulationLog is 1 with and without a file, so it does not tell whether a
// replay runs. CloseOBDSimulationLog does: 0 when there was nothing to stop, 1 when a replay was
// ended.
TEST_F(ObdLink, ReplayFileStandsInForTheAdapter)
{
    CObd::SetHandStepped(1);
    device = new CObd(25, "OBD Driver");
    EXPECT_EQ(device->OpenOBDSimulationLog(), 1);   // no file: nothing starts
    EXPECT_EQ(device->CloseOBDSimulationLog(), 0);
    // The file starts with an empty line, which the parser does not know; the replay must go past
    // it to reach the broadcast.
    board.WriteFile("/mnt/mmc/.CONFIG/obd.log", "\r\n" + Broadcast("42,1800,13900,777,5,ON,ON,ON,3,D,ON"));
    // Enabled first, so that the 0 from IsEnable below shows that the replay switched the serial
    // side off.
    device->Enable();
    EXPECT_EQ(device->OpenOBDSimulationLog(), 1);
    ASSERT_TRUE(Until([&] {
        OBD_DIS_INFO info;
        device->GetOBDDisplayInfo(&info);
        return info.speed == 42;
    }, 3000));
    EXPECT_EQ(device->IsReady(), 1);
    EXPECT_EQ(device->IsConnect(), 1);
    EXPECT_EQ(device->IsEnable(), 0);   // the serial side is switched off
    OBD_DIS_INFO info;
    device->GetOBDDisplayInfo(&info);
    // Both lamps are on in the replayed line, 1 + 2.
    EXPECT_EQ(info.lamp, 3);
    EXPECT_EQ(info.eco, 0);   // 31-70 km/h up to 1800
    EXPECT_EQ(device->CloseOBDSimulationLog(), 1);
}

}  // namespace
