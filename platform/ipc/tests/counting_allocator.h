// The platform allocator for the queue tests: plain malloc and free that
// count, so a test sees which blocks the service freed.
#pragma once

namespace ipctest {

long FreedBlocks();
long LiveBlocks();

}  // namespace ipctest
