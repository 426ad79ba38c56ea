// The platform allocator for the queue tests: plain malloc and free that
// count, so a test sees which blocks the service freed.
#pragma once

namespace ipctest {

// Counted since the last reset (each test resets at its start).
long FreedBlocks();
long LiveBlocks();
void ResetBlockCounts();

}  // namespace ipctest
