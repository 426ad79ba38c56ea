// The queue as the owner sets it up: senders that never wait, counted drops
// with a limited log, room for a burst, the mode, clearing and removal.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "ipc_service.h"
#include "ipc_test_util.h"
#include "test_main.h"

namespace {

constexpr long kBurst = 256;
constexpr msglen_t kBurstBytes = kBurst * IPC_MESSAGE_QUEUE_BODY;

IPC_MESSAGE Command(int type, int id)
{
    IPC_MESSAGE message;
    memset(&message, 0, sizeof message);
    message.type = type;
    message.id = id;
    return message;
}

struct msqid_ds QueueInfo()
{
    struct msqid_ds info {};
    int queue = msgget(IPC_QUEUE_KEY, 0);
    EXPECT_GE(queue, 0) << strerror(errno);
    if (queue >= 0) {
        EXPECT_EQ(msgctl(queue, IPC_STAT, &info), 0) << strerror(errno);
    }
    return info;
}

// Whether this system lets a queue's owner raise its byte limit to a burst.
bool CanRaiseQueueLimit()
{
    int scratch = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    if (scratch < 0) return false;
    struct msqid_ds info {};
    bool raised = msgctl(scratch, IPC_STAT, &info) == 0 && (info.msg_qbytes = kBurstBytes, true) &&
                  msgctl(scratch, IPC_SET, &info) == 0;
    msgctl(scratch, IPC_RMID, nullptr);
    return raised;
}

class IpcQueueTest : public ipctest::QueueOwnerTest {
protected:
    // Sends until the queue refuses one; returns how many it took.
    long Fill(int type)
    {
        long taken = 0;
        for (IPC_MESSAGE message = Command(type, 1); IPCMessageSend(&message) == 1; ++message.id) ++taken;
        return taken;
    }

};

TEST_F(IpcQueueTest, SendersNeverWaitOnAStoppedReceiverAndCountWhatIsRefused)
{
    constexpr long kSends = 2000;
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    // The sender is a separate process, so a send that waits shows as a
    // child that does not end, not as a test that hangs.
    pid_t sender = fork();
    ASSERT_GE(sender, 0);
    if (sender == 0) {
        long counts[2] = {0, 0};
        for (long i = 0; i < kSends; ++i) {
            IPC_MESSAGE message = Command(4000, static_cast<int>(i));
            counts[0] += IPCMessageSend(&message);
        }
        counts[1] = IPCMessageDropCount();
        _exit(write(results[1], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts) ? 0 : 1);
    }
    close(results[1]);
    ASSERT_EQ(ipctest::WaitChild(sender), 0) << "a sender waited on a full queue";
    long counts[2] = {-1, -1};
    ASSERT_EQ(read(results[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
    close(results[0]);

    const long queued = counts[0];
    const long dropped = counts[1];
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(queued + dropped, kSends);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), queued);
}

TEST_F(IpcQueueTest, RefusedRecordsAreLoggedAtMostOncePerSecondWithTheCount)
{
    Fill(4000);
    const long before = IPCMessageDropCount();
    ipctest::StdoutCapture capture;
    for (int i = 0; i < 500; ++i) {
        IPC_MESSAGE message = Command(4000, i);
        EXPECT_EQ(IPCMessageSend(&message), 0);
    }
    std::string text = capture.Text();
    EXPECT_EQ(IPCMessageDropCount() - before, 500);
    // The filling above logged its one refusal; the burst here falls within
    // the same second or the next one.
    EXPECT_LE(ipctest::CountOf(text, "queue refused"), 1) << text;
    sleep(1);
    IPC_MESSAGE late = Command(4000, 9999);
    ipctest::StdoutCapture after;
    EXPECT_EQ(IPCMessageSend(&late), 0);
    std::string line = after.Text();
    EXPECT_EQ(ipctest::CountOf(line, "queue refused"), 1) << line;
    EXPECT_NE(line.find("in all"), std::string::npos) << line;
}

TEST_F(IpcQueueTest, TheOwnerMakesRoomForABurstOfRecords)
{
    if (!CanRaiseQueueLimit())
        GTEST_SKIP() << "SKIPPED LOUDLY: this system does not let a queue's owner raise its byte limit";
    EXPECT_GE(QueueInfo().msg_qbytes, kBurstBytes);
    EXPECT_GE(Fill(4000), kBurst);
}

TEST_F(IpcQueueTest, TheOwnerRaisesTheLimitOfAQueueItFindsAsFarAsAllowed)
{
    IPCMessageRemove();
    int found = msgget(IPC_QUEUE_KEY, IPC_CREAT | 0666);
    ASSERT_GE(found, 0);
    struct msqid_ds info {};
    ASSERT_EQ(msgctl(found, IPC_STAT, &info), 0);
    info.msg_qbytes = 4 * IPC_MESSAGE_QUEUE_BODY;
    ASSERT_EQ(msgctl(found, IPC_SET, &info), 0);

    // Unprivileged, a queue may grow up to the system's default limit.
    struct msginfo limits {};
    ASSERT_GE(msgctl(0, IPC_INFO, reinterpret_cast<struct msqid_ds*>(&limits)), 0);
    const msglen_t expected = CanRaiseQueueLimit() ? kBurstBytes : std::min<msglen_t>(kBurstBytes, limits.msgmnb);

    ASSERT_EQ(IPCMessageInit(1, "test"), 1);
    EXPECT_GE(QueueInfo().msg_qbytes, expected);
}

TEST_F(IpcQueueTest, QueueModeOnCreateAndOnAQueueFound)
{
    struct Case {
        const char* name;
        int existing;   // mode of a queue already there, -1 for none
        int create;
        unsigned expected;
    };
    const Case cases[] = {
        {"the owner creates it", -1, 1, 0660},
        {"the owner finds it open to all", 0666, 1, 0660},
        {"the owner finds it too narrow", 0600, 1, 0660},
        {"another program creates it", -1, 0, 0660},
        {"another program leaves a found queue alone", 0666, 0, 0666},
    };
    for (const Case& c : cases) {
        IPCMessageRemove();
        if (c.existing >= 0) {
            ASSERT_GE(msgget(IPC_QUEUE_KEY, IPC_CREAT | IPC_EXCL | c.existing), 0) << c.name;
        }
        ASSERT_EQ(IPCMessageInit(c.create, "test"), 1) << c.name;
        EXPECT_EQ(QueueInfo().msg_perm.mode & 0777, c.expected) << c.name;
    }
}

TEST_F(IpcQueueTest, ClearDropsTheRecordsOfOneTypeOrAll)
{
    for (int type : {1000, 2000, 1000, 2000, 2000}) {
        IPC_MESSAGE message = Command(type, type + 1);
        ASSERT_EQ(IPCMessageSend(&message), 1);
    }
    EXPECT_EQ(IPCMessageClear(2000), 1);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 2);
    IPC_MESSAGE message;
    EXPECT_LT(IPCMessageReceive(&message, 2000, 1), 1);
    EXPECT_EQ(IPCMessageClear(0), 1);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 0);
}

TEST_F(IpcQueueTest, AfterRemoveTheQueueIsGoneAndCallsFailWithoutWaiting)
{
    EXPECT_EQ(IPCMessageRemove(), 1);
    EXPECT_LT(msgget(IPC_QUEUE_KEY, 0), 0);
    EXPECT_EQ(errno, ENOENT);
    IPC_MESSAGE message = Command(1000, 1);
    EXPECT_EQ(IPCMessageSend(&message), 0);
    EXPECT_LT(IPCMessageReceiveBlocked(&message, 1000), 1);
    EXPECT_EQ(IPCMessageRemove(), 0);
}

// A player's last reply and its drain of the queue come after its release.
TEST_F(IpcQueueTest, DeinitLeavesTheQueueToOthersAndLaterCallsStillReachIt)
{
    IPC_MESSAGE message = Command(2000, 1);
    ASSERT_EQ(IPCMessageSend(&message), 1);
    EXPECT_EQ(IPCMessageDeinit(), 1);
    EXPECT_EQ(IPCMessageDeinit(), 0);
    EXPECT_EQ(IPCMessageSend(&message), 1);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 2);
    IPC_MESSAGE got;
    EXPECT_EQ(IPCMessageReceive(&got, 2000, 1), 1);
    EXPECT_EQ(got.id, 1);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 1);
}

}  // namespace
