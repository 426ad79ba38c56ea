// The owner's sweep of records nobody reads: what it takes, when, what it
// leaves to a reader, and what it tells.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc_service.h"
#include "ipc_test_util.h"
#include "test_main.h"

namespace {

// A running program reads 2000; 3000 has no program; 5000's program is not known.
int Patience(long type)
{
    switch (type) {
    case 3000:
        return 1;
    case 5000:
        return 2;
    default:
        return 0;
    }
}

class IpcSweepTest : public ipctest::QueueOwnerTest {
protected:
    static bool Send(long type, int id)
    {
        IPC_MESSAGE message;
        memset(&message, 0, sizeof message);
        message.type = static_cast<int>(type);
        message.id = id;
        return IPCMessageSend(&message) == 1;
    }

    // The ids waiting per type, oldest first, looked at without taking them.
    std::map<long, std::vector<int>> Waiting() const
    {
        std::map<long, std::vector<int>> waiting;
        struct {
            long type;
            char body[IPC_MESSAGE_QUEUE_BODY];
        } record;
        for (long index = 0;; ++index) {
            ssize_t length = msgrcv(queue_, &record, sizeof record.body, index, MSG_COPY | IPC_NOWAIT | MSG_NOERROR);
            if (length < 0) break;
            int32_t id = 0;
            if (length >= 4) memcpy(&id, record.body, sizeof id);
            waiting[record.type].push_back(id);
        }
        return waiting;
    }

};

TEST_F(IpcSweepTest, ARecordIsTakenOnlyAfterLyingUnreadThroughItsTypesPatience)
{
    struct Step {
        std::vector<std::pair<long, int>> send;   // before the sweep
        int taken;
        std::map<long, std::vector<int>> left;    // after it
    };
    const Step steps[] = {
        // Just seen: nothing has lain unread through a whole sweep yet.
        {{{2000, 1}, {2000, 2}, {3000, 3}, {3000, 4}, {5000, 5}, {5000, 6}},
         0,
         {{2000, {1, 2}}, {3000, {3, 4}}, {5000, {5, 6}}}},
        // 3000's first two are taken; the one sent since waits a sweep of its own.
        {{{3000, 7}}, 2, {{2000, {1, 2}}, {3000, {7}}, {5000, {5, 6}}}},
        {{}, 3, {{2000, {1, 2}}}},
        // What a running program reads is never taken, however long it lies.
        {{}, 0, {{2000, {1, 2}}}},
        {{}, 0, {{2000, {1, 2}}}},
    };
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("sweep " + std::to_string(++number));
        for (const auto& record : step.send) ASSERT_TRUE(Send(record.first, record.second));
        EXPECT_EQ(IPCMessageSweep(Patience), step.taken);
        EXPECT_EQ(Waiting(), step.left);
    }
}

// A reader that keeps up only slowly: its type always has records waiting,
// but never the same ones, so none of them is taken.
TEST_F(IpcSweepTest, RecordsOfATypeSomebodyReadsStayForTheReader)
{
    int next = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(3000, next++));
    std::vector<int> read;
    for (int sweep = 0; sweep < 6; ++sweep) {
        EXPECT_EQ(IPCMessageSweep(Patience), 0) << "sweep " << sweep;
        IPC_MESSAGE message;
        ASSERT_EQ(IPCMessageReceive(&message, 3000, 1), 1);
        read.push_back(message.id);
        ASSERT_TRUE(Send(3000, next++));
    }
    EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Waiting()[3000], (std::vector<int>{7, 8, 9}));
}

// A queue full of records nobody reads refuses everybody's records until the
// sweep takes them out; what it took is told in one line with the count, the
// takes of the next second in the line after.
TEST_F(IpcSweepTest, AQueueJammedByRecordsNobodyReadsTakesRecordsAgainAfterTheSweep)
{
    int jam = 0;
    while (Send(jam % 2 == 0 ? 3000 : 6000, jam)) ++jam;
    ASSERT_GT(jam, 0);
    ASSERT_FALSE(Send(1000, 1)) << "the queue is not full";

    ipctest::StdoutCapture capture;
    IPCMessageSweep(Patience);
    EXPECT_FALSE(Send(1000, 1));
    EXPECT_EQ(IPCMessageSweep(Patience), (jam + 1) / 2);
    EXPECT_TRUE(Send(1000, 1)) << "the queue still refuses records";
    // Taken again within the second: told only once a sweep takes nothing more.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(3000, 100 + i));
    EXPECT_EQ(IPCMessageSweep(Patience), 0);
    EXPECT_EQ(IPCMessageSweep(Patience), 3);
    std::string before = capture.Text();
    ipctest::StdoutCapture after;
    EXPECT_EQ(IPCMessageSweep(Patience), 0);
    std::string rest = after.Text();

    const std::string first = "[IPC] test: took " + std::to_string((jam + 1) / 2) +
                              " records that no running program reads (" + std::to_string((jam + 1) / 2) +
                              " of type 3000)\n";
    EXPECT_EQ(before, first);
    EXPECT_EQ(rest, "[IPC] test: took 3 records that no running program reads (3 of type 3000)\n");
    EXPECT_EQ(Waiting()[6000].size(), static_cast<size_t>(jam / 2)) << "6000 is read by a running program";
}

}  // namespace
