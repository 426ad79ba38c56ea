// The process's own queue: records by channel, blocks that pass to the
// receiver, records of other processes dropped without touching their
// blocks, and blocks freed when a record cannot be queued.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "counting_allocator.h"
#include "ipc_test_util.h"
#include "platform_util.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// Checks who frees the memory block a record points to on its way through a process's own queue.
// Records are built with or without a block, sent, and then received, cleared or dropped, while
// the counting allocator tells how many blocks were freed and how many still live. A record
// carries the block's address, not its bytes, so the block means something only in the process
// that allocated it; a forked child supplies records whose pointers must not be freed here. A test
// that needs the queue's id after a removal looks it up again by key.
constexpr long kKey = 43214321;

// param1 is derived from the id so that a receiver can check that both belong to the same record.
SYSTEM_MESSAGE Plain(int type, int id)
{
    return SYSTEM_MESSAGE{type, id, id * 10, 0, nullptr};
}

// param2 holds the block's length with the closing zero, so "sd status" gives 10. A successful
// send hands the block on; the caller must not free it afterwards.
SYSTEM_MESSAGE WithBlock(int type, int id, const char* text)
{
    size_t length = strlen(text) + 1;
    void* block = bbMemAlloc(length);
    memcpy(block, text, length);
    return SYSTEM_MESSAGE{type, id, 0, static_cast<int32_t>(length), block};
}

class SystemMessageTest : public testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        // Comes before a test allocates anything, so the freed and live counts can be compared
        // with plain numbers.
        ipctest::ResetBlockCounts();
        ASSERT_EQ(SystemMessageInit(kKey, "test"), 1);
        queue_ = msgget(kKey, 0);
        ASSERT_GE(queue_, 0);
    }
    void TearDown() override { SystemMessageRemove(); }

    // An earlier or another process on the same key: sends `count` records
    // with blocks of its own heap to channel 100 and ends.
    void SendFromAnotherProcess(int count, bool init)
    {
        // The child's heap and block counts are copies, so its allocations do not show in this
        // process's counts.
        pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            if (init && !SystemMessageInit(kKey, "other")) _exit(1);
            for (int i = 0; i < count; ++i) {
                SYSTEM_MESSAGE message = WithBlock(100, 900 + i, "not yours");
                if (!SystemMessageSend(&message)) _exit(2);
            }
            // _exit skips the exit handlers and output buffers inherited from the parent, which
            // would otherwise run or be written twice. Codes 1 and 2 tell a failed init from a
            // failed send.
            _exit(0);
        }
        ASSERT_EQ(ipctest::WaitChild(other), 0);
    }

    int queue_ = -1;
};

TEST_F(SystemMessageTest, EachChannelGetsItsOwnRecordsInOrder)
{
    // The id is the position in this list, so channel 200 should yield 1 and 4, channel 1000
    // yields 3, and channel 100 yields 0, 2 and 5. Channel 200 is read first although a record of
    // channel 100 heads the queue.
    const int channels[] = {100, 200, 100, 1000, 200, 100};
    for (int i = 0; i < 6; ++i) {
        SYSTEM_MESSAGE message = Plain(channels[i], i);
        ASSERT_EQ(SystemMessageSend(&message), 1);
    }
    struct Expect {
        int channel;
        std::vector<int> ids;
    };
    for (const Expect& expect : {Expect{200, {1, 4}}, Expect{1000, {3}}, Expect{100, {0, 2, 5}}}) {
        for (int id : expect.ids) {
            SYSTEM_MESSAGE got{};
            ASSERT_EQ(SystemMessageReceive(&got, expect.channel, 1), 1) << "channel " << expect.channel;
            EXPECT_EQ(got.type, expect.channel);
            EXPECT_EQ(got.id, id);
            EXPECT_EQ(got.param1, id * 10);
            EXPECT_EQ(got.data, nullptr);
        }
        SYSTEM_MESSAGE none{};
        EXPECT_LT(SystemMessageReceive(&none, expect.channel, 1), 1) << "channel " << expect.channel;
    }
}

TEST_F(SystemMessageTest, TheBlockPassesToTheReceiver)
{
    SYSTEM_MESSAGE sent = WithBlock(100, 1, "sd status");
    void* block = sent.data;
    ASSERT_EQ(SystemMessageSend(&sent), 1);
    SYSTEM_MESSAGE got{};
    ASSERT_EQ(SystemMessageReceiveBlocked(&got, 100), 1);
    // The same address comes out as went in: the block is handed over, not copied, and the
    // receiver has to free it.
    EXPECT_EQ(got.data, block);
    EXPECT_EQ(got.param2, 10);
    EXPECT_STREQ(static_cast<const char*>(got.data), "sd status");
    EXPECT_EQ(ipctest::FreedBlocks(), 0) << "the service freed a block the receiver owns";
    bbMemFree(got.data);
}

TEST_F(SystemMessageTest, RecordsLeftByAnEarlierProcessAreDroppedAtInitWithoutFreeing)
{
    // The queue from SetUp goes first, so the child makes a fresh one and queue_ no longer names
    // it; the counts below therefore look the id up by key.
    SystemMessageRemove();
    SendFromAnotherProcess(3, true);
    ASSERT_EQ(ipctest::WaitingRecords(msgget(kKey, 0)), 3);

    ASSERT_EQ(SystemMessageInit(kKey, "test"), 1);
    EXPECT_EQ(ipctest::WaitingRecords(msgget(kKey, 0)), 0);
    EXPECT_EQ(ipctest::FreedBlocks(), 0) << "freed a pointer of a dead process";
    SYSTEM_MESSAGE got{};
    EXPECT_LT(SystemMessageReceive(&got, 0, 1), 1);
}

TEST_F(SystemMessageTest, ARecordOfAnotherProcessArrivingLaterIsDroppedNotDelivered)
{
    // The foreign record is queued ahead of the own one on the same channel, so the receive meets
    // it first and must pass over it to return id 5.
    SendFromAnotherProcess(1, true);
    SYSTEM_MESSAGE own = Plain(100, 5);
    ASSERT_EQ(SystemMessageSend(&own), 1);

    SYSTEM_MESSAGE got{};
    ASSERT_EQ(SystemMessageReceiveBlocked(&got, 100), 1);
    EXPECT_EQ(got.id, 5);
    EXPECT_EQ(ipctest::FreedBlocks(), 0);
}

TEST_F(SystemMessageTest, InitAgainFreesTheBlocksOfThisProcessStillWaiting)
{
    for (int i = 0; i < 2; ++i) {
        SYSTEM_MESSAGE message = WithBlock(100, i, "mine");
        ASSERT_EQ(SystemMessageSend(&message), 1);
    }
    // Unlike records of another process, these point into this heap, so dropping them without
    // freeing would leak both blocks.
    ASSERT_EQ(SystemMessageInit(kKey, "test"), 1);
    EXPECT_EQ(ipctest::FreedBlocks(), 2);
    EXPECT_EQ(ipctest::LiveBlocks(), 0);
}

TEST_F(SystemMessageTest, AFailedSendFreesTheBlock)
{
    struct Case {
        const char* name;
        void (*prepare)();
        int channel;
    };
    const Case cases[] = {
        {"queue full",
         [] {
             // The fillers carry no block and use another channel, so they fill the queue without
             // touching the block counts.
             SYSTEM_MESSAGE filler = Plain(200, 0);
             while (SystemMessageSend(&filler) == 1) ++filler.id;
         },
         100},
        {"queue removed", [] { SystemMessageRemove(); }, 100},
        {"channel 0", [] {}, 0},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh queue, since the first leaves it full and the second leaves
        // none.
        SystemMessageRemove();
        ASSERT_EQ(SystemMessageInit(kKey, "test"), 1);
        c.prepare();
        // Read after the preparation, so the difference covers the failed send alone.
        const long before = ipctest::FreedBlocks();
        SYSTEM_MESSAGE message = WithBlock(c.channel, 1, "lost");
        EXPECT_EQ(SystemMessageSend(&message), 0) << c.name;
        EXPECT_EQ(ipctest::FreedBlocks() - before, 1) << c.name;
        // The pointer is cleared along with the free, so the caller is not left holding a freed
        // block.
        EXPECT_EQ(message.data, nullptr) << c.name;
    }
    EXPECT_EQ(ipctest::LiveBlocks(), 0);
}

TEST_F(SystemMessageTest, ClearAndRemoveFreeTheBlocksTheyDrop)
{
    for (int channel : {100, 100, 200, 100}) {
        SYSTEM_MESSAGE message = WithBlock(channel, channel, "waiting");
        ASSERT_EQ(SystemMessageSend(&message), 1);
    }
    // Three of the four records are on channel 100, so clearing it frees 3 blocks and leaves the
    // one of channel 200, which the removal then frees as the fourth.
    EXPECT_EQ(SystemMessageClear(100), 1);
    EXPECT_EQ(ipctest::FreedBlocks(), 3);
    EXPECT_EQ(ipctest::WaitingRecords(queue_), 1);

    EXPECT_EQ(SystemMessageRemove(), 1);
    EXPECT_EQ(ipctest::FreedBlocks(), 4);
    EXPECT_EQ(ipctest::LiveBlocks(), 0);
    // Without IPC_CREAT msgget fails for a key that has no queue, which shows that the queue
    // itself is gone and not just emptied.
    EXPECT_LT(msgget(kKey, 0), 0);
}

TEST_F(SystemMessageTest, EveryProcessKeyOpensItsOwnQueue)
{
    const long keys[] = {43214321, 98769876, 67896789, 54325432};
    for (long key : keys) {
        ASSERT_EQ(SystemMessageInit(key, "test"), 1) << key;
        SYSTEM_MESSAGE message = Plain(100, static_cast<int>(key % 1000));
        ASSERT_EQ(SystemMessageSend(&message), 1);
        // Looks the queue up by key independently of the service, so a count of 1 shows that the
        // record went to the queue of this very key. The removal at the end of each round closes
        // it before the next key is opened.
        int queue = msgget(static_cast<key_t>(key), 0);
        ASSERT_GE(queue, 0) << key;
        EXPECT_EQ(ipctest::WaitingRecords(queue), 1) << key;
        EXPECT_EQ(SystemMessageRemove(), 1);
    }
}

}  // namespace
