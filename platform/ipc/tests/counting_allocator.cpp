/*
 * Backs bbMemAlloc and bbMemFree with malloc and free, tallying calls in two atomics; the live
 * count is their difference, so freeing a block from before a reset makes it -1.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>

#include "platform_util.h"

namespace {

std::atomic<long> allocated{0};
std::atomic<long> freed{0};

}  // namespace

void* bbMemAlloc(size_t size)
{
    ++allocated;
    return malloc(size);
}

void bbMemFree(void* block)
{
    if (block == nullptr) return;
    ++freed;
    free(block);
}

namespace ipctest {

long FreedBlocks()
{
    return freed.load();
}

long LiveBlocks()
{
    return allocated.load() - freed.load();
}

void ResetBlockCounts()
{
    allocated = 0;
    freed = 0;
}

}  // namespace ipctest
