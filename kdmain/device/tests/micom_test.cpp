// The power microcontroller link: frames, ids and checksums, answer
// matching, the command queue, and against a simulated microcontroller on a
// pseudo-terminal the start-up exchange, a time-out resend and the firmware
// upload through its ROM bootloader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "app_message.h"
#include "clock_service.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "harness.h"
#include "micom.h"
#include "serial_peer.h"
#include "test_main.h"

namespace {

using Bytes = std::vector<unsigned char>;
using devtest::MicomPeer;

// Milliseconds added to the real clock, so that a test can pass a long time-out without waiting
// for it. It is atomic because a test changes it while the command thread is running.
std::atomic<int64_t> clockShift{0};

int64_t ShiftedClock()
{
    return Clock_GetSystemElapseMSEC() + clockShift.load();
}

// Stands in for the serial line where no simulated microcontroller is needed: CommandSend writes
// into In() and the test reads the frame back with Take(). Both ends belong to the object and are
// closed with it.
class Pipe {
public:
    Pipe() { ok_ = pipe(fds_) == 0; }
    ~Pipe()
    {
        close(fds_[0]);
        close(fds_[1]);
    }
    int In() const { return fds_[1]; }
    // Makes a single read and cuts the result to the bytes that came, so end of file or an error
    // gives an empty vector. The read blocks while the pipe is empty, so call it only after
    // something was sent.
    Bytes Take(size_t n) const
    {
        Bytes bytes(n);
        ssize_t got = read(fds_[0], bytes.data(), n);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }

private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

// The id is the first byte of the frame. 257 frames are enough to pass the wrap: index 254 holds
// 255, index 255 holds 1 and index 256 holds 2. The id 0 is skipped; the debug text frames further
// down carry it.
TEST(MicomFrames, IdsRunFrom1To255ThenWrapTo1)
{
    CMicom micom(DEVICE_ID_MICOM, "Micom Driver");
    std::vector<int> ids;
    for (int i = 0; i < 257; i++) {
        micom.MakeCommand2Serial(MICOM_CMD{MICOM_CMD_REG_READ, 3, 0});
        ids.push_back(micom.GetTxFrame()[0]);
    }
    for (int i = 0; i < 255; i++) ASSERT_EQ(ids[i], i + 1);
    EXPECT_EQ(ids[255], 1);
    EXPECT_EQ(ids[256], 2);
}

// The checksum is the complement of the sum of the seven bytes before it. In the fourth frame 04 +
// 03 + 02 + A5 = AE, whose complement is 51.
TEST(MicomFrames, FramesOfTheStartUpCommands)
{
    // The frames the unit sends first: id, command, register, data, three zeros, checksum.
    const struct {
        MICOM_CMD command;
        Bytes frame;
    } cases[] = {
        {{2, 3, 0}, {0x01, 0x02, 0x03, 0x00, 0, 0, 0, 0xF9}},
        {{1, 0, 0}, {0x02, 0x01, 0x00, 0x00, 0, 0, 0, 0xFC}},
        {{2, 0, 0}, {0x03, 0x02, 0x00, 0x00, 0, 0, 0, 0xFA}},
        {{3, 2, 0xA5}, {0x04, 0x03, 0x02, 0xA5, 0, 0, 0, 0x51}},
        {{3, 9, 0x3C}, {0x05, 0x03, 0x09, 0x3C, 0, 0, 0, 0xB2}},
    };
    // One device builds the whole table, so the ids count up from 1 and the rows must keep their
    // order.
    CMicom micom(DEVICE_ID_MICOM, "Micom Driver");
    for (const auto& c : cases) {
        micom.MakeCommand2Serial(c.command);
        EXPECT_EQ(Bytes(micom.GetTxFrame(), micom.GetTxFrame() + 8), c.frame) << "cmd " << int(c.command.cmd);
    }
}

// A device with one read of the input status in flight (id 1).
struct InFlight {
    CMicom micom{DEVICE_ID_MICOM, "Micom Driver"};
    Pipe line;
    InFlight()
    {
        micom.SendCommand(MICOM_CMD_REG_READ, MICOM_REG_INPUT_STATUS, 0);
        // The second argument is the time in seconds at which the command goes out. The time-out
        // test counts from this 100.
        micom.CommandSend(line.In(), 100);
    }
};

// An accepted frame returns its command byte, here 2 for a register read and 12 for debug text; a
// refused one returns 0. Only the matching answer ends the command in flight.
TEST(MicomFrames, AnswersAreMatchedByChecksumIdAndCommand)
{
    Bytes good = MicomPeer::Frame(1, 2, 3, 0x0B, 37, 0, 0);
    Bytes badSum = good;
    // Only the checksum byte changes, by one bit, so the id and command still match and the
    // checksum alone causes the refusal.
    badSum[7] ^= 0x01;
    const struct {
        const char* name;
        Bytes frame;
        int result;
        int stillInFlight;
    } cases[] = {
        {"valid answer", good, 2, 0},
        {"checksum", badSum, 0, 1},
        {"old id", MicomPeer::Frame(255, 2, 3, 0x0B, 37, 0, 0), 0, 1},
        {"id 0", MicomPeer::Frame(0, 2, 3, 0x0B, 37, 0, 0), 0, 1},
        {"other command", MicomPeer::Frame(1, 1, 3, 0x0B, 37, 0, 0), 0, 1},
        {"unsolicited debug text", {0, 12, 'h', 'e', 'l', 'l', 'o', '!'}, 12, 1},
    };
    for (const auto& c : cases) {
        // A new device for each row, so the command in flight has the id 1 each time and nothing
        // is left over from the row before.
        InFlight device;
        EXPECT_EQ(Bytes(device.line.Take(8)), MicomPeer::Frame(1, 2, 3, 0)) << c.name;
        EXPECT_EQ(device.micom.HandleResponse(c.frame.data()), c.result) << c.name;
        EXPECT_EQ(device.micom.IsCommandInFlight(), c.stillInFlight) << c.name;
        if (c.result == 2) {
            // Status 0x0B: DC in, ACC in, key down; byte 4 the temperature.
            EXPECT_EQ(device.micom.GetMicomKey(), 1);
            EXPECT_EQ(device.micom.GetMicomACC(), 1);
            EXPECT_EQ(device.micom.GetMicomDC(), 1);
            EXPECT_EQ(device.micom.GetMicomTemperature(), 37);
            // The empty queue polls the input status again.
            EXPECT_EQ(device.micom.QueueEmpty(), 1);
        } else {
            EXPECT_EQ(device.micom.QueueEmpty(), 1);   // the command stays queued
            // The refused answers carry 37 as temperature too; a value of 0 shows that nothing was
            // taken from them.
            EXPECT_EQ(device.micom.GetMicomTemperature(), 0);
        }
    }
}

// The command went out at 100. At 120 exactly 20 seconds have passed and it still waits; at 121 it
// is sent again. The limit itself therefore does not count as a time-out.
TEST(MicomFrames, TimeOutGivesUpAndResendsWithANewId)
{
    InFlight device;
    // Empties the pipe of the first frame; otherwise the last Take would return that one instead
    // of the resent frame.
    device.line.Take(8);
    EXPECT_EQ(device.micom.CommandSend(device.line.In(), 100 + MICOM_TIMEOUT_SEC), 0);   // 20 s: still waiting
    EXPECT_EQ(device.micom.CommandSend(device.line.In(), 101 + MICOM_TIMEOUT_SEC), 1);
    // The same read of register 3, now under the id 2, so a late answer to the id 1 would no
    // longer match.
    EXPECT_EQ(Bytes(device.line.Take(8)), MicomPeer::Frame(2, 2, 3, 0));
}

TEST(MicomFrames, VersionAndDebugTextStayInTheirBounds)
{
    CMicom micom(DEVICE_ID_MICOM, "Micom Driver");
    Pipe line;
    micom.SendCommand(MICOM_CMD_VERSION);
    // The version command must be in flight before the answer is handed in, because an answer is
    // matched against the id and command last sent.
    micom.CommandSend(line.In(), 0);
    // The largest values in the three version bytes. Written out in full they would make
    // "255.255255", ten characters; nine are kept, which with the terminator fill the ten bytes.
    Bytes answer = MicomPeer::Frame(1, 1, 0, 0, 255, 255, 255);
    ASSERT_EQ(micom.HandleResponse(answer.data()), 1);
    char version[16];
    // The buffer is larger than the version and filled with a marker, so a write beyond the tenth
    // byte would show.
    memset(version, 'x', sizeof(version));
    micom.GetVersion(version);
    EXPECT_STREQ(version, "255.25525");
    EXPECT_EQ(version[10], 'x');   // ten bytes copied, no more

    // The debug frame's text has no terminator: six bytes are printed, no more.
    Bytes debug = {0, 12, 'A', 'B', 'C', 'D', 'E', 'F'};
    testing::internal::CaptureStdout();
    EXPECT_EQ(micom.HandleResponse(debug.data()), 12);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "[Micom Driver] [DEBUG] - ABCDEF\n");
}

TEST(MicomFrames, QueueKeepsTwentyAndRefusesUnknownCommands)
{
    CMicom micom(DEVICE_ID_MICOM, "Micom Driver");
    // The register number serves as a serial number here: 0 to 20 are queued, 0 falls out when the
    // twenty-first comes, and 1 is then the oldest.
    for (int i = 0; i < 21; i++) micom.SendCommand(MICOM_CMD_REG_WRITE, static_cast<unsigned char>(i), 0);
    EXPECT_EQ(micom.QueueEmpty(), 20);
    MICOM_CMD oldest;
    ASSERT_EQ(micom.QueuePop(&oldest), 1);
    EXPECT_EQ(oldest.reg, 1);   // the first one was dropped
    micom.SendCommand(13);
    micom.SendCommand(200, 1, 2);
    EXPECT_EQ(micom.QueueEmpty(), 20);
    while (micom.QueueEmpty() > 0) micom.QueueDelete();
    // On an empty queue QueuePop returns 0. It only copies the oldest command out; QueueDelete
    // takes it off, which is why the loop above empties the queue with that.
    EXPECT_EQ(micom.QueuePop(&oldest), 0);
}

/* Against the simulated microcontroller */

class MicomLink : public ::testing::Test {
protected:
    // The simulated microcontroller is running before the device is created, and the device gets
    // the shifted clock before its thread starts. The shift is shared by the tests of this file,
    // so it is set back here.
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        clockShift = 0;
        peer = new MicomPeer();
        ASSERT_TRUE(peer->Ok());
        peer->Start();
        micom = new CMicom(DEVICE_ID_MICOM, "Micom Driver");
        micom->SetClock(ShiftedClock);
    }
    // The device goes first, while the other end of its line still exists. Both pointers are null
    // if SetUp stopped early, and deleting null does nothing.
    void TearDown() override
    {
        delete micom;
        delete peer;
    }
    // Not part of SetUp, so that a test can first set up the simulated microcontroller and queue
    // commands that must go out before the others.
    void Start()
    {
        ASSERT_EQ(micom->StartCommandThread(2), 1);
        micom->Enable();
    }
    // True as soon as the microcontroller has received that many frames, false when the time runs
    // out. A test also uses the false result to show that the line stays quiet.
    bool WaitFrames(size_t count, int timeoutMs = 5000)
    {
        return peer->WaitUntil([&] { return peer->frames.size() >= count; }, timeoutMs);
    }
    // The bytes repeat after 71, not after 64, so neighbouring 64-byte blocks differ: the first
    // starts with 0x30, the second with 0x70. A block that is swapped or sent twice therefore
    // shows in the comparison.
    std::string Image(size_t size)
    {
        std::string image;
        for (size_t i = 0; i < size; i++) image.push_back(static_cast<char>(0x30 + i % 71));
        board.WriteFile("/mnt/mmc/micom_fw.bin", image);
        return image;
    }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    // Held by pointer because one test replaces both the microcontroller and the device in a loop.
    MicomPeer* peer = nullptr;
    CMicom* micom = nullptr;
};

TEST_F(MicomLink, StartUpCommandsThenTheInputStatusIsPolled)
{
    // Differs from the 0x0B of the frame test only in bit 0, which is the DC input.
    peer->Locked([&] { peer->status = 0x0A; });   // ACC in, key down, DC out
    Start();
    // One frame more than is compared below. The device keeps polling, so further frames may
    // arrive before Exit; the resize cuts them off.
    ASSERT_TRUE(WaitFrames(8));
    micom->Exit();
    std::vector<std::vector<int>> seen;
    peer->Locked([&] {
        for (const Bytes& frame : peer->frames) seen.push_back({frame[0], frame[1], frame[2], frame[3]});
    });
    std::vector<std::vector<int>> expected = {
        {1, 2, 3, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {4, 3, 2, 0xA5}, {5, 3, 9, 0x3C}, {6, 2, 3, 0}, {7, 2, 3, 0},
    };
    seen.resize(expected.size());
    EXPECT_EQ(seen, expected);
    char version[10];
    micom->GetVersion(version);
    EXPECT_STREQ(version, "1.23");
    EXPECT_EQ(micom->GetMicomKey(), 1);
    EXPECT_EQ(micom->GetMicomACC(), 1);
    EXPECT_EQ(micom->GetMicomDC(), 0);
    EXPECT_EQ(micom->GetMicomTemperature(), 41);
}

TEST_F(MicomLink, AnswerWithAnOldIdIsRejectedAndTheCommandResentAfterItsTimeOut)
{
    // Only one answer gets the old id; the answer to the resent command is good again.
    peer->Locked([&] { peer->staleIdAnswers = 1; });
    Start();
    ASSERT_TRUE(WaitFrames(1));
    // The rejected command stays in flight: nothing else goes out.
    EXPECT_FALSE(WaitFrames(2, 1200));
    // Moves the clock 22 seconds ahead, past the 20-second limit, so that the device resends at
    // once.
    clockShift = (MICOM_TIMEOUT_SEC + 2) * 1000;
    ASSERT_TRUE(WaitFrames(3));
    micom->Exit();
    std::vector<Bytes> frames;
    peer->Locked([&] { frames = peer->frames; });
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 4), (Bytes{2, 2, 3, 0}));
    // The version request, next in the start-up order: the resent command was answered and has
    // left the queue.
    EXPECT_EQ(Bytes(frames[2].begin(), frames[2].begin() + 4), (Bytes{3, 1, 0, 0}));
}

// 100 bytes make one full block of 64 and a rest of 36, which is filled up with 28 zeros. The
// second block goes 0x40 above the first, and the program is started at the address of the first.
TEST_F(MicomLink, UploadOfA100ByteFileInTwoBlocks)
{
    std::string image = Image(100);
    // The image is named and the reset queued before the thread starts, so the reset comes ahead
    // of the start-up commands.
    micom->MicomUpgrade("/mnt/mmc/micom_fw.bin");
    micom->SendCommand(MICOM_CMD_UPGRADE_RESET);
    Start();
    ASSERT_TRUE(sink.WaitFor(APP_MSG_ID_UI_MICOM_UPGRADE_DONE, 10000));
    ASSERT_TRUE(peer->WaitUntil([&] { return peer->booted; }));
    EXPECT_EQ(peer->frames.size(), 1u);   // the upgrade reset went first
    ASSERT_EQ(peer->blocks.size(), 2u);
    EXPECT_EQ(peer->blocks[0].address, 0x8900u);
    EXPECT_EQ(peer->blocks[1].address, 0x8940u);
    std::string second(peer->blocks[1].data.begin(), peer->blocks[1].data.end());
    EXPECT_EQ(std::string(peer->blocks[0].data.begin(), peer->blocks[0].data.end()), image.substr(0, 64));
    EXPECT_EQ(second, image.substr(64) + std::string(28, '\0'));
    EXPECT_EQ(peer->goAddress, 0x8900);
    // The image is removed from the card after a successful upload.
    EXPECT_FALSE(access(board.Path("/mnt/mmc/micom_fw.bin").c_str(), F_OK) == 0);
    EXPECT_EQ(micom->GetMicomReady(), 1);
    EXPECT_EQ(micom->IsUpgradeRunning(), 0);
}

TEST_F(MicomLink, RefusedThirdBlockRestartsAtTheStartAddress)
{
    std::string image = Image(256);
    peer->Locked([&] { peer->nackDataBlock = 3; });
    micom->MicomUpgrade("/mnt/mmc/micom_fw.bin");
    micom->SendCommand(MICOM_CMD_UPGRADE_RESET);
    Start();
    ASSERT_TRUE(sink.WaitFor(APP_MSG_ID_UI_MICOM_UPGRADE_DONE, 10000));
    ASSERT_TRUE(peer->WaitUntil([&] { return peer->booted; }));
    // Seven writes: three up to the refused block, then the four blocks of the 256-byte image from
    // the start address again.
    EXPECT_EQ(peer->writeAddresses, (std::vector<unsigned>{0x8900, 0x8940, 0x8980, 0x8900, 0x8940, 0x8980, 0x89C0}));
    ASSERT_EQ(peer->blocks.size(), 6u);
    std::string written;
    // The list of blocks holds the accepted ones only, 2 before the refusal and 4 after it. The
    // entries 2 to 5 are thus the complete second pass.
    for (size_t i = 2; i < 6; i++) written.append(peer->blocks[i].data.begin(), peer->blocks[i].data.end());
    EXPECT_EQ(written, image);
}

TEST_F(MicomLink, MissingOrEmptyImageIsRefusedWithoutTouchingTheLine)
{
    // The first file does not exist, the second exists with no bytes in it.
    for (const char* path : {"/mnt/mmc/none.bin", "/mnt/mmc/empty.bin"}) {
        board.WriteFile("/mnt/mmc/empty.bin", "");
        // Each path needs a microcontroller that is not yet in its bootloader and a device with
        // fresh ids, so both are replaced, in the order of TearDown.
        delete micom;
        delete peer;
        peer = new MicomPeer();
        ASSERT_TRUE(peer->Ok());
        peer->Start();
        micom = new CMicom(DEVICE_ID_MICOM, "Micom Driver");
        micom->MicomUpgrade(path);
        micom->SendCommand(MICOM_CMD_UPGRADE_RESET);
        Start();
        ASSERT_TRUE(WaitFrames(1)) << path;
        // The reset itself still goes out and puts the microcontroller into its bootloader; the
        // image is refused only after that.
        ASSERT_TRUE(peer->WaitUntil([&] { return peer->bootMode; })) << path;
        // The upload thread gives up at once: no bootloader byte is ever sent.
        EXPECT_FALSE(peer->WaitUntil([&] { return peer->bootBytes > 0; }, 500)) << path;
        EXPECT_EQ(micom->IsUpgradeRunning(), 0) << path;
        EXPECT_EQ(micom->GetMicomReady(), 1) << path;
    }
}

}  // namespace
