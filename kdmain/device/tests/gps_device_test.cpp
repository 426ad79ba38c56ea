// The GPS receiver running: its worker on the board's serial port (a
// pseudo-terminal fed as the receiver would), the replay of "gps.log", the
// cold-start frame, power and the parking duty cycle on a stepped clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app_message.h"
#include "board.h"
#include "board_sim.h"
#include "clock_service.h"
#include "device_test_support.h"
#include "gps.h"
#include "harness.h"
#include "hw_gps.h"
#include "test_main.h"

namespace {

using hw::NmeaSentence;

// The device clock runs 20 times faster than real time: ten seconds of
// driving for the activation take half a second.
int64_t FastClock()
{
    return Clock_GetSystemElapseMSEC() * 20;
}

int64_t steppedMs = 0;
int64_t SteppedClock()
{
    return steppedMs;
}

std::string Fix(const std::string& knots, const std::string& date = "150624")
{
    return NmeaSentence("GPRMC,101500.00,A,3723.2475,N,12658.3416,E," + knots + ",10.0," + date + ",,,A");
}
const std::string kNoFix = NmeaSentence("GPRMC,,V,,,,,,,,,,N");
const std::string kGsa3D = NmeaSentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");

const unsigned char kColdStart[12] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0x87, 0x02, 0x00, 0x96, 0xF9};

// Sends a burst to the port every 50 ms on a thread of its own while it lives.
class Feeder {
public:
    Feeder(hw::SerialFeed& port, const std::string& burst)
        : thread_([this, &port, burst] {
              while (running_) {
                  port.Send(burst);
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~Feeder()
    {
        running_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class GpsDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        CGps::ResetAssembler();
    }
    void TearDown() override
    {
        delete gps;
        CGps::SetHandStepped(0);
        CGps::SetTestTimes(0, -1, -1);
    }
    std::vector<int> Ids(const std::vector<devtest::Post>& posts)
    {
        std::vector<int> ids;
        for (const devtest::Post& p : posts)
            if (p.id >= APP_MSG_ID_UI_GPS_CONNECT && p.id <= APP_MSG_ID_UI_GPS_ACTIVATE) ids.push_back(p.id);
        return ids;
    }
    // Takes the new receiver posts into `seen`; true when `id` was among them.
    bool Took(int id)
    {
        bool found = false;
        for (int posted : Ids(sink.Drain())) {
            seen.push_back(posted);
            found = found || posted == id;
        }
        return found;
    }
    // Sends the sentences (when given) every 20 ms until the receiver posts
    // `id`; a post that came since the last look counts, for the device's
    // thread may act on what the test did before this is called.
    bool FeedUntil(hw::SerialFeed* port, const std::vector<std::string>& lines, int id,
                   int timeoutMs = kdtest::kPatienceMs)
    {
        if (Took(id)) return true;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            if (port != nullptr)
                for (const std::string& line : lines) port->Send(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Took(id)) return true;
        }
        return false;
    }
    // What the unit writes to the port, once `bytes` of it came.
    static std::string ReceiveBytes(hw::SerialFeed& port, size_t bytes)
    {
        std::string text;
        kdtest::WaitUntil([&] { return (text += port.Receive(50)).size() >= bytes; });
        return text;
    }
    std::vector<int> seen;

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    CGps* gps = nullptr;
};

TEST_F(GpsDevice, ThePortFeedWalksTheReceiverThroughEveryState)
{
    CGps::SetTestTimes(200, -1, -1);
    gps = new CGps(3, "GPS Driver");
    gps->SetClock(FastClock);
    gps->Enable();
    gps->GpsActivateEnable(1);
    hw::SerialFeed port;
    ASSERT_TRUE(port.Connect(kdtest::kPatienceMs)) << "the device opened no port";
    struct stat link;
    ASSERT_EQ(lstat(board.Path("/dev/ttyS4").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the board links its pseudo-terminal at the port";

    // The receiver sends one burst per second; each read gives one sentence.
    ASSERT_TRUE(FeedUntil(&port, {kNoFix + kNoFix + kNoFix + kNoFix}, APP_MSG_ID_UI_GPS_CONNECT));
    ASSERT_TRUE(FeedUntil(&port, {kGsa3D + Fix("10")}, APP_MSG_ID_UI_GPS_TIME_SYNC));
    ASSERT_TRUE(FeedUntil(&port, {kGsa3D + Fix("20")}, APP_MSG_ID_UI_GPS_ACTIVATE)) << "30 km/h and more for 10 s";

    // The cold start goes to the port only while the receiver is connected.
    {
        // The receiver goes on sending meanwhile: four silent polls would disconnect it first.
        Feeder feeder(port, kGsa3D + Fix("20"));
        gps->SetColdStart();
        std::string sent = ReceiveBytes(port, sizeof kColdStart);
        ASSERT_EQ(sent, std::string(reinterpret_cast<const char*>(kColdStart), sizeof kColdStart));
        std::ifstream output(BoardSerialOutputPath("/dev/ttyS4"), std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept.size(), sizeof kColdStart) << "the port's output file keeps what the unit wrote";

        gps->Power(false, 3, 0);
        ASSERT_TRUE(FeedUntil(nullptr, {}, APP_MSG_ID_UI_GPS_POWEROFF));
        gps->SetColdStart();
        EXPECT_EQ(port.Receive(400), "") << "refused while the receiver is off";
    }

    gps->Power(true, 2, 0);
    ASSERT_TRUE(FeedUntil(&port, {kGsa3D + Fix("10")}, APP_MSG_ID_UI_GPS_TIME_SYNC)) << "a power-off allows a new clock set";
    ASSERT_TRUE(FeedUntil(nullptr, {}, APP_MSG_ID_UI_GPS_DISCONNECT)) << "silence: four poll time-outs";

    EXPECT_EQ(seen,
              (std::vector<int>{APP_MSG_ID_UI_GPS_CONNECT, APP_MSG_ID_UI_GPS_RECEIVE_OK, APP_MSG_ID_UI_GPS_TIME_SYNC,
                                APP_MSG_ID_UI_GPS_ACTIVATE, APP_MSG_ID_UI_GPS_POWEROFF, APP_MSG_ID_UI_GPS_RECEIVE_OK,
                                APP_MSG_ID_UI_GPS_TIME_SYNC, APP_MSG_ID_UI_GPS_DISCONNECT}));
}

// Carriage returns are dropped and one read gives one line, so each of the
// sentences of one burst is decoded: the GSA after an RMC still counts.
TEST_F(GpsDevice, TheLineGivesOneSentencePerReadWithoutItsCarriageReturn)
{
    CGps::SetTestTimes(100, -1, -1);
    gps = new CGps(3, "GPS Driver");
    gps->Enable();
    hw::SerialFeed port;
    ASSERT_TRUE(port.Connect(kdtest::kPatienceMs));
    std::string burst = Fix("10") + NmeaSentence("GPGGA,101500.00,3723.2475,N,12658.3416,E,1,08,0.9,40,M,20,M,,") +
                        kGsa3D + NmeaSentence("GPGSV,1,1,02,07,45,120,40,11,30,200,30");
    ASSERT_TRUE(FeedUntil(&port, {burst}, APP_MSG_ID_UI_GPS_RECEIVE_OK));
    EXPECT_EQ(gps->GpsStatus(), 2);
    int fd = open(board.Path("/dev/ttyS4").c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios line;
    ASSERT_EQ(tcgetattr(fd, &line), 0);
    close(fd);
    EXPECT_TRUE(line.c_lflag & ICANON);
    EXPECT_TRUE(line.c_iflag & IGNCR);
    EXPECT_FALSE(line.c_lflag & ECHO);
    EXPECT_FALSE(line.c_oflag & OPOST) << "binary commands go out unchanged";
    int count = 0, average = 0, max = 0;
    gps->GpsSNRInfo(&count, &average, &max);
    EXPECT_EQ(count, 2) << "the GSV of the same burst was read too";
}

// The port's speed and framing belong to the system: a line set to 115200
// baud and two stop bits before the device opens it stays so, and the
// receiver is still read a sentence at a time. (A pseudo-terminal always
// keeps 8 data bits without parity, so those cannot be shown here.)
TEST_F(GpsDevice, TheSpeedAndFramingTheSystemSetAreKept)
{
    int system = BoardOpenSerial("/dev/ttyS4", O_RDWR | O_NOCTTY);
    ASSERT_GE(system, 0);
    struct termios set;
    ASSERT_EQ(tcgetattr(system, &set), 0);
    cfsetispeed(&set, B115200);
    cfsetospeed(&set, B115200);
    set.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(system, TCSANOW, &set), 0);
    close(system);

    CGps::SetTestTimes(100, -1, -1);
    gps = new CGps(3, "GPS Driver");
    gps->Enable();
    hw::SerialFeed port;
    ASSERT_TRUE(port.Connect(5000));
    std::string burst = Fix("10") + kGsa3D + NmeaSentence("GPGSV,1,1,02,07,45,120,40,11,30,200,30");
    ASSERT_TRUE(FeedUntil(&port, {burst}, APP_MSG_ID_UI_GPS_RECEIVE_OK)) << "the GSA after the RMC was read";
    int count = 0, average = 0, max = 0;
    gps->GpsSNRInfo(&count, &average, &max);
    EXPECT_EQ(count, 2) << "the GSV of the same burst was read too";

    int fd = open(board.Path("/dev/ttyS4").c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios line;
    ASSERT_EQ(tcgetattr(fd, &line), 0);
    close(fd);
    EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    EXPECT_TRUE(line.c_cflag & CSTOPB);
    EXPECT_TRUE(line.c_lflag & ICANON) << "still a line at a time";
    EXPECT_TRUE(line.c_iflag & IGNCR);
}

// A host device linked at the port's path is never written: the board puts
// its own pseudo-terminal there first.
TEST_F(GpsDevice, ThePortNeverReachesAHostDevice)
{
    std::string outside = board.Parent() + "/host-serial";
    { std::ofstream(outside) << "untouched"; }
    unlink(board.Path("/dev/ttyS4").c_str());
    ASSERT_EQ(symlink(outside.c_str(), board.Path("/dev/ttyS4").c_str()), 0);
    CGps::SetTestTimes(100, -1, -1);
    gps = new CGps(3, "GPS Driver");
    gps->Enable();
    hw::SerialFeed port;
    ASSERT_TRUE(port.Connect(kdtest::kPatienceMs));
    ASSERT_TRUE(FeedUntil(&port, {kGsa3D + Fix("10")}, APP_MSG_ID_UI_GPS_RECEIVE_OK));
    gps->SetColdStart();
    EXPECT_EQ(ReceiveBytes(port, sizeof kColdStart).size(), sizeof kColdStart);
    std::string text;
    std::ifstream(outside) >> text;
    EXPECT_EQ(text, "untouched");
    char target[256] = {0};
    ASSERT_GT(readlink(board.Path("/dev/ttyS4").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u) << target;
}

TEST_F(GpsDevice, AReplayOfGpsLogTakesAnRmcAloneAsAFix)
{
    CGps::SetHandStepped(1);
    CGps::SetTestTimes(0, 20, 1);
    std::string log = kNoFix + kNoFix + kNoFix + kNoFix + "\n";
    for (int i = 0; i < 4; i++) log += Fix("20");   // no GSA: a replay takes the RMC alone
    log += kGsa3D;
    for (int i = 0; i < 40; i++) log += Fix("20");
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/gps.log", log));
    gps = new CGps(3, "GPS Driver");
    gps->SetClock(FastClock);
    gps->GpsActivateEnable(1);
    gps->Enable();
    testing::internal::CaptureStdout();
    EXPECT_EQ(gps->OpenGpsSimulationLog(), 1);
    ASSERT_TRUE(FeedUntil(nullptr, {}, APP_MSG_ID_UI_GPS_ACTIVATE));
    EXPECT_EQ(gps->CloseGpsSimulationLog(), 1);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Run Simulation Mode"), std::string::npos);
    EXPECT_EQ(gps->IsEnable(), 0) << "the replay stops the port's processing";
    Took(0);
    std::vector<int> ids = seen;
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 4),
              (std::vector<int>{APP_MSG_ID_UI_GPS_CONNECT, APP_MSG_ID_UI_GPS_RECEIVE_OK, APP_MSG_ID_UI_GPS_TIME_SYNC,
                                APP_MSG_ID_UI_GPS_ACTIVATE}));
    EXPECT_EQ(gps->CloseGpsSimulationLog(), 0) << "nothing left to stop";
}

TEST_F(GpsDevice, AReplayWithoutItsFileDoesNothing)
{
    CGps::SetHandStepped(1);
    gps = new CGps(3, "GPS Driver");
    testing::internal::CaptureStdout();
    EXPECT_EQ(gps->OpenGpsSimulationLog(), 1);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("Run Simulation Mode"), std::string::npos);
    EXPECT_EQ(gps->CloseGpsSimulationLog(), 0);
}

// Parked, the receiver is on 600 s and off 3000 s in turn, from the moment
// of the park request; its data are not processed meanwhile.
TEST_F(GpsDevice, ParkedTheReceiverIsDutyCycledOnTheStepClock)
{
    CGps::SetHandStepped(1);
    steppedMs = 5000 * 1000;
    gps = new CGps(3, "GPS Driver");
    gps->SetClock(SteppedClock);
    auto node = [&] { return board.ReadFile("/sys/devices/platform/ov_gpspwr/mode"); };
    auto line = [&] { return board.ReadFile("/sys/class/gpio/gpio229/value"); };
    gps->Power(false, 3, 0);
    EXPECT_EQ(gps->IsPower(), 0) << "data are not processed";
    EXPECT_EQ(gps->GetParkPhase(), 1);
    EXPECT_EQ(node(), "1");
    struct Step {
        int seconds;   // since the park request
        int phase;
    } steps[] = {{599, 1}, {600, 0}, {1800, 0}, {3599, 0}, {3600, 1}, {4199, 1}, {4200, 0}};
    for (const Step& s : steps) {
        steppedMs = (5000 + s.seconds) * 1000LL;
        gps->PowerDutyCycle();
        EXPECT_EQ(gps->GetParkPhase(), s.phase) << s.seconds;
        EXPECT_EQ(node(), s.phase ? "1" : "0") << s.seconds;
        EXPECT_EQ(line(), s.phase ? "1" : "0") << s.seconds;
    }
    testing::internal::CaptureStdout();
    steppedMs = 100 * 1000;   // the clock went back
    gps->PowerDutyCycle();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GPS_POWER_MODE_PARK OFF time is rollover : 100"),
              std::string::npos);
    steppedMs = 3100 * 1000;
    gps->PowerDutyCycle();
    EXPECT_EQ(gps->GetParkPhase(), 1) << "3000 s from the rollover";

    gps->Power(true, 2, 0);
    EXPECT_EQ(gps->GetParkPhase(), 1);
    steppedMs += 10000 * 1000LL;
    gps->PowerDutyCycle();
    EXPECT_EQ(gps->GetParkPhase(), 1) << "no duty cycle while driving";
    gps->Power(false, 0, 0);
    EXPECT_EQ(node(), "0");
    gps->SetGPSAlwaysPowerOn(1);
    gps->Power(false, 3, 0);
    EXPECT_EQ(gps->IsPower(), 1) << "always on: parked data are processed";
}

}  // namespace
