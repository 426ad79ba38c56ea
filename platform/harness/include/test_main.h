// Test helpers shared by every component's tests.
#pragma once

// 1 when this test process runs in its own IPC namespace (set up by the
// common test main before any test), so the fixed queue keys are private.
int KdTestHasPrivateIpc();

// Removes every message queue of the private namespace (none without one);
// the common test main does it before each test. The count removed.
int KdTestRemoveAllQueues();

// Skips the running test, loudly, unless the IPC namespace is private.
#define KD_REQUIRE_PRIVATE_IPC()                                                        \
    do {                                                                                \
        if (!KdTestHasPrivateIpc())                                                     \
            GTEST_SKIP() << "SKIPPED LOUDLY: no private IPC namespace here (needs "      \
                            "root or user namespaces); the fixed queue keys are shared"; \
    } while (0)
