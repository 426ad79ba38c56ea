// A waiting receive, of either queue, comes back within its bound when
// nothing arrives, takes a record that arrives meanwhile, and leaves no
// signal behind in the thread that called it.
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ipc_service.h"
#include "ipc_test_util.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

using std::chrono::steady_clock;

constexpr int kType = 1000;
// Far above the 100 ms bound: this checks that the wait ends, not how fast.
constexpr auto kGenerous = std::chrono::seconds(1);

struct Queue {
    const char* name;
    key_t key;
    std::function<int()> open;
    std::function<int()> waitOne;   // one bounded receive of kType; > 0 when a record came
    std::function<int(int)> send;   // sends a record of kType with this id
    std::function<int()> remove;
};

const Queue kQueues[] = {
    {"ipc", IPC_QUEUE_KEY, [] { return IPCMessageInit(1, "test"); },
     [] {
         IPC_MESSAGE message;
         return IPCMessageReceiveBlocked(&message, kType);
     },
     [](int id) {
         IPC_MESSAGE message;
         memset(&message, 0, sizeof message);
         message.type = kType;
         message.id = id;
         return IPCMessageSend(&message);
     },
     [] { return IPCMessageRemove(); }},
    {"system", 43214321, [] { return SystemMessageInit(43214321, "test"); },
     [] {
         SYSTEM_MESSAGE message;
         return SystemMessageReceiveBlocked(&message, kType);
     },
     [](int id) {
         SYSTEM_MESSAGE message = {kType, id, 0, 0, nullptr};
         return SystemMessageSend(&message);
     },
     [] { return SystemMessageRemove(); }},
};

void PrintTo(const Queue& queue, std::ostream* out)
{
    *out << queue.name;
}

class BlockingReceiveTest : public testing::TestWithParam<Queue> {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_EQ(GetParam().open(), 1);
    }
    void TearDown() override { GetParam().remove(); }
};

TEST_P(BlockingReceiveTest, ComesBackWhenNothingArrives)
{
    for (int round = 0; round < 3; ++round) {
        auto start = steady_clock::now();
        EXPECT_LT(GetParam().waitOne(), 1);
        EXPECT_LT(steady_clock::now() - start, kGenerous);
    }
}

TEST_P(BlockingReceiveTest, AQueueRemovedUnderItStillTakesTheWholeBound)
{
    // Another process removes the queue: the receive fails at once, and a
    // loop around it would spin unless the call still waits out its bound.
    ASSERT_EQ(msgctl(msgget(GetParam().key, 0), IPC_RMID, nullptr), 0);
    for (int round = 0; round < 3; ++round) {
        auto start = steady_clock::now();
        EXPECT_LT(GetParam().waitOne(), 1);
        EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(100));
    }
    // And so after our own removal, when there is no queue at all.
    GetParam().remove();
    auto start = steady_clock::now();
    EXPECT_LT(GetParam().waitOne(), 1);
    EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_P(BlockingReceiveTest, TakesARecordThatArrivesDuringTheWait)
{
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        GetParam().send(7);
    });
    int got = 0;
    auto giveUp = steady_clock::now() + std::chrono::seconds(10);
    while (got < 1 && steady_clock::now() < giveUp) got = GetParam().waitOne();
    sender.join();
    EXPECT_EQ(got, 1);
}

TEST_P(BlockingReceiveTest, LeavesNoSignalBehindInTheCallingThread)
{
    EXPECT_LT(GetParam().waitOne(), 1);
    ASSERT_EQ(GetParam().send(1), 1);
    EXPECT_EQ(GetParam().waitOne(), 1);
    // A timer left running would cut this sleep short.
    struct timespec pause = {0, 250 * 1000000L};
    EXPECT_EQ(nanosleep(&pause, nullptr), 0) << "interrupted: " << strerror(errno);
}

TEST_P(BlockingReceiveTest, SeveralThreadsWaitAtOnce)
{
    std::atomic<int> returned{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            for (int round = 0; round < 3; ++round) GetParam().waitOne();
            ++returned;
        });
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(returned.load(), 4);
}

TEST_P(BlockingReceiveTest, ComesBackInAForkedChild)
{
    // The parent's thread has its wait timer; a child must make its own.
    EXPECT_LT(GetParam().waitOne(), 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(GetParam().waitOne() < 1 ? 0 : 1);
    EXPECT_EQ(ipctest::WaitChild(child, std::chrono::seconds(10)), 0) << "the child's wait did not end";
}

INSTANTIATE_TEST_SUITE_P(Queues, BlockingReceiveTest, testing::ValuesIn(kQueues),
                         [](const testing::TestParamInfo<Queue>& info) { return info.param.name; });

}  // namespace
