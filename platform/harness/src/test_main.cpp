// Every test process starts in a private IPC namespace where the system
// allows it, so tests never meet each other's queues or a running system.
// Within the process each test starts with no queue in that namespace, as it
// would alone in a process of its own: a queue an earlier test (or a program
// it started) left behind never reaches the next one.
#include "test_main.h"

#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstdio>

#include <gtest/gtest.h>

static int privateIpc = 0;

int KdTestHasPrivateIpc()
{
    return privateIpc;
}

// Removes every message queue of this process's own namespace; the count removed.
int KdTestRemoveAllQueues()
{
    if (!privateIpc) return 0;
    struct msginfo info;
    int highest = msgctl(0, MSG_INFO, reinterpret_cast<struct msqid_ds*>(&info));
    int removed = 0;
    for (int index = 0; index <= highest; index++) {
        struct msqid_ds queue;
        int id = msgctl(index, MSG_STAT, &queue);
        if (id >= 0 && msgctl(id, IPC_RMID, nullptr) == 0) removed++;
    }
    return removed;
}

namespace {

class FreshQueues : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { KdTestRemoveAllQueues(); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (unshare(CLONE_NEWIPC) == 0) {
        privateIpc = 1;
    } else if (unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0) {
        privateIpc = 1;
    } else {
        fprintf(stderr, "warning: no private IPC namespace; tests on the fixed queues are skipped\n");
    }
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshQueues);
    return RUN_ALL_TESTS();
}
