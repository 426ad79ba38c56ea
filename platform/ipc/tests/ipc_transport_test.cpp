// Records travel whole between programs through the real queue, reach the
// process of their type only, and bad records never reach a receiver.
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc_sender.h"
#include "ipc_service.h"
#include "ipc_test_util.h"
#include "test_main.h"

// Drives the real queue from three sides: the service's own send and receive calls, a spawned echo
// program, and frames put in directly with msgsnd. The fixture makes the queue before each test
// and removes it afterwards, so no record carries over to the next one. Record fills payloads from
// the record id, which lets a test tell a mixed-up or altered record from the right one. Tests
// that start the peer tell it how many records to expect, then read its echo and its exit status.
extern char** environ;

namespace {

// Message types serve as addresses: the peer listens on kPeerType and replies to kOwnType, while
// no program here listens on kOtherType, so its records wait until a test takes them itself.
constexpr int kOwnType = 1000;
constexpr int kOtherType = 2000;
constexpr int kPeerType = 4000;

// Bytes wrap modulo 256 and start 7 further on for the next id: id 4100 begins with 28, id 4101
// with 35. A negative size gives an empty vector.
std::vector<char> Pattern(int id, int size)
{
    std::vector<char> bytes(size > 0 ? size : 0);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(id * 7 + i);
    return bytes;
}

// For size 0 the builder gets the pointer of an empty vector, which may be null, and is still
// expected to succeed.
IPC_MESSAGE Record(int type, int id, int size)
{
    IPC_MESSAGE message;
    std::vector<char> payload = Pattern(id, size);
    EXPECT_EQ(IpcBuildMessage(&message, type, id, payload.data(), size), 1);
    return message;
}

// Waits (in bounded steps) for a record of `type`; false after the limit.
bool Take(IPC_MESSAGE* message, long type, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto giveUp = std::chrono::steady_clock::now() + limit;
    // Any result below 1 is retried, errors included. The deadline is looked at between calls, so
    // the wait can overrun `limit` by the length of one call.
    while (IPCMessageReceiveBlocked(message, type) < 1) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
    }
    return true;
}

pid_t StartPeer(int listen, int reply, int count)
{
    std::vector<std::string> words = {IPC_PEER_PATH, "echo", std::to_string(listen), std::to_string(reply),
                                      std::to_string(count)};
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so that vector must be complete before this
    // loop and stay alive until posix_spawn returns; a string added later could move them.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, IPC_PEER_PATH, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

class IpcTransportTest : public ipctest::QueueOwnerTest {
protected:
    // Writes a frame as a sender outside this service would: the type word
    // and `length` bytes, beginning with id and size, the rest filled with 0xAB.
    void SendRaw(long type, int id, int size, size_t length)
    {
        // msgsnd wants a long type word in front and a length that leaves this word out, so
        // `length` counts bytes of body and must not exceed 1024.
        struct {
            long type;
            char body[1024];
        } frame;
        frame.type = type;
        memset(frame.body, 0xAB, sizeof frame.body);
        memcpy(frame.body, &id, sizeof id);
        // With a length of 4 the frame ends after the id, and the size written here is not sent.
        memcpy(frame.body + 4, &size, sizeof size);
        // IPC_NOWAIT makes a full queue fail the assertion at once instead of blocking the test.
        ASSERT_EQ(msgsnd(queue_, &frame, length, IPC_NOWAIT), 0) << strerror(errno);
    }
};

TEST_F(IpcTransportTest, RecordsArriveWholeAtAnotherProgramAndComeBack)
{
    // The peer is given the number of sizes as its count, so it should end by itself after the
    // last echo; the exit status at the end checks that.
    const std::vector<int> sizes = {0, 1, 4, 380, 772, 800};
    pid_t peer = StartPeer(kPeerType, kOwnType, static_cast<int>(sizes.size()));
    ASSERT_GT(peer, 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        IPC_MESSAGE sent = Record(kPeerType, 4100 + static_cast<int>(i), sizes[i]);
        ASSERT_EQ(IPCMessageSend(&sent), 1);
        IPC_MESSAGE back;
        ASSERT_TRUE(Take(&back, kOwnType)) << "no echo for size " << sizes[i];
        EXPECT_EQ(back.type, kOwnType);
        // The echo comes back under the reply type, so the sent copy takes that type before the
        // whole records are compared, payload bytes behind the size included.
        sent.type = kOwnType;
        EXPECT_EQ(memcmp(&back, &sent, sizeof sent), 0) << "record of size " << sizes[i] << " changed on the way";
    }
    EXPECT_EQ(ipctest::WaitChild(peer), 0);
}

TEST_F(IpcTransportTest, TheTypeSelectsTheReceivingProcess)
{
    // The other process's record goes in first, so a peer that simply took the head of the queue
    // would echo 2001 instead of 4001.
    IPC_MESSAGE forOther = Record(kOtherType, 2001, 8);
    IPC_MESSAGE forPeer = Record(kPeerType, 4001, 8);
    ASSERT_EQ(IPCMessageSend(&forOther), 1);
    ASSERT_EQ(IPCMessageSend(&forPeer), 1);

    pid_t peer = StartPeer(kPeerType, kOwnType, 1);
    ASSERT_GT(peer, 0);
    IPC_MESSAGE back;
    ASSERT_TRUE(Take(&back, kOwnType));
    EXPECT_EQ(back.id, 4001);
    EXPECT_EQ(ipctest::WaitChild(peer), 0);

    // The record for the other process was passed over and still waits.
    IPC_MESSAGE left;
    ASSERT_EQ(IPCMessageReceive(&left, kOtherType, 1), 1);
    EXPECT_EQ(left.id, 2001);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 0);
}

TEST_F(IpcTransportTest, SendersRefusePayloadsOver800Bytes)
{
    struct Case {
        int size;
        int sent;
    };
    const Case cases[] = {{0, 1}, {800, 1}, {801, 0}, {5000, 0}, {-1, 0}};
    // As large as the largest size tried, so even a sender that accepted 5000 would read inside
    // the buffer.
    std::vector<char> payload(5000, 'x');
    for (const Case& c : cases) {
        EXPECT_EQ(IpcSendData(kPeerType, 4002, payload.data(), c.size), c.sent) << "size " << c.size;
        EXPECT_EQ(ipctest::WaitingRecords(queue_), c.sent) << "size " << c.size;
        // Each case needs an empty queue: otherwise the record of size 0 would still wait beside
        // the one of size 800, and the count would be 2 instead of 1.
        IPCMessageClear(0);
    }
}

TEST_F(IpcTransportTest, TheServiceRefusesARecordWithABadSizeField)
{
    for (int size : {-1, 801, 5000}) {
        // Built with a valid size, since Record expects the build to succeed, and spoilt
        // afterwards, so it is the send call that has to refuse it.
        IPC_MESSAGE message = Record(kPeerType, 4003, 4);
        message.size = size;
        EXPECT_EQ(IPCMessageSend(&message), 0) << "size " << size;
    }
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 0);
    EXPECT_EQ(IPCMessageDropCount(), 0) << "a refused record is not a queue drop";
}

TEST_F(IpcTransportTest, SendingZeroesThePayloadBehindTheSize)
{
    IPC_MESSAGE message = Record(kOtherType, 2002, 4);
    // Dirties the bytes behind the payload after the build, so zeroes found on arrival cannot be
    // the builder's work.
    memset(message.data + 4, 0x5A, sizeof message.data - 4);
    ASSERT_EQ(IPCMessageSend(&message), 1);
    IPC_MESSAGE back;
    ASSERT_EQ(IPCMessageReceive(&back, kOtherType, 1), 1);
    EXPECT_EQ(memcmp(back.data, Pattern(2002, 4).data(), 4), 0);
    for (size_t i = 4; i < sizeof back.data; ++i) ASSERT_EQ(back.data[i], 0) << "byte " << i;
}

// `length` is what msgsnd is told and is independent of the size field; `kept` says whether a
// receive should deliver the frame.
struct ForeignFrame {
    const char* name;
    int size;
    size_t length;
    bool kept;
};

// Ids count up from 4200, so the kept frames are 4201, 4204 and 4208. Bad frames stand before each
// of them, so every delivery has to get past at least one drop. The long frame carries a valid
// size of 8, so its length alone rules it out.
const ForeignFrame kForeignFrames[] = {
    {"size -1", -1, IPC_MESSAGE_QUEUE_BODY, false},
    {"size 0", 0, IPC_MESSAGE_QUEUE_BODY, true},
    {"size 5000", 5000, IPC_MESSAGE_QUEUE_BODY, false},
    {"size 801", 801, IPC_MESSAGE_QUEUE_BODY, false},
    {"size 800", 800, IPC_MESSAGE_QUEUE_BODY, true},
    {"size INT32_MIN", INT32_MIN, IPC_MESSAGE_QUEUE_BODY, false},
    {"short frame", 0, 4, false},
    {"long frame", 8, 900, false},
    {"size 4", 4, IPC_MESSAGE_QUEUE_BODY, true},
};

class ForeignRecordTest : public IpcTransportTest, public testing::WithParamInterface<bool> {};

TEST_P(ForeignRecordTest, BadRecordsAreDroppedWithALineAndTheNextGoodOneArrives)
{
    const bool blocked = GetParam();
    int id = 4200;
    for (const ForeignFrame& frame : kForeignFrames) SendRaw(kPeerType, id++, frame.size, frame.length);

    // Starts after the raw sends and ends after the last receive, so the text covers exactly the
    // calls that should report drops.
    ipctest::StdoutCapture capture;
    std::vector<int> taken;
    id = 4200;
    for (const ForeignFrame& frame : kForeignFrames) {
        const int frameId = id++;
        if (!frame.kept) continue;
        IPC_MESSAGE message;
        // A byte the receive leaves unwritten would show as 0x77 and fail the check for zeroes
        // behind the size.
        memset(&message, 0x77, sizeof message);
        int result = blocked ? IPCMessageReceiveBlocked(&message, kPeerType) : IPCMessageReceive(&message, kPeerType, 1);
        ASSERT_EQ(result, 1) << frame.name;
        EXPECT_EQ(message.id, frameId) << frame.name;
        EXPECT_EQ(message.size, frame.size) << frame.name;
        for (int i = 0; i < IPC_MESSAGE_DATA_MAX; ++i)
            ASSERT_EQ(message.data[i], i < frame.size ? '\xAB' : '\0') << frame.name << " byte " << i;
        taken.push_back(frameId);
    }
    IPC_MESSAGE none;
    EXPECT_LT(IPCMessageReceive(&none, kPeerType, 1), 1);
    std::string text = capture.Text();

    int dropped = 0;
    // Counts the frames not kept, 6 for the table above, so the expected number of lines follows
    // when a frame is added.
    for (const ForeignFrame& frame : kForeignFrames) dropped += frame.kept ? 0 : 1;
    EXPECT_EQ(ipctest::CountOf(text, "dropped record"), dropped) << text;
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 0);
}

INSTANTIATE_TEST_SUITE_P(ReceiveModes, ForeignRecordTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Blocked" : "NoWait"; });

TEST_F(IpcTransportTest, AnotherProgramSkipsBadRecordsOfAForeignSender)
{
    SendRaw(kPeerType, 4301, -1, IPC_MESSAGE_QUEUE_BODY);
    SendRaw(kPeerType, 4302, 5000, IPC_MESSAGE_QUEUE_BODY);
    IPC_MESSAGE good = Record(kPeerType, 4303, 16);
    ASSERT_EQ(IPCMessageSend(&good), 1);

    // Started with a count of 1 while all three records already wait, so the echo of 4303 shows
    // that the two bad ones were passed over and not echoed.
    pid_t peer = StartPeer(kPeerType, kOwnType, 1);
    ASSERT_GT(peer, 0);
    IPC_MESSAGE back;
    ASSERT_TRUE(Take(&back, kOwnType));
    EXPECT_EQ(back.id, 4303);
    EXPECT_EQ(memcmp(back.data, good.data, sizeof good.data), 0);
    EXPECT_EQ(ipctest::WaitChild(peer), 0);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 0);
}

}  // namespace
