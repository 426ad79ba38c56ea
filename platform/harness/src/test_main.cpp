// Every test process starts in a private IPC namespace where the system
// allows it, so tests never meet each other's queues or a running system.
#include "test_main.h"

#include <sched.h>

#include <cstdio>

#include <gtest/gtest.h>

static int privateIpc = 0;

int KdTestHasPrivateIpc()
{
    return privateIpc;
}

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
    return RUN_ALL_TESTS();
}
