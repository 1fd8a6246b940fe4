/*
 * Hands out memory for large buffers from a huge-page size up as aligned, huge-page-advised
 * blocks.
 */
#include "platform/LargeBlock.h"

#include <cstdint>

#include <sys/mman.h>

void* AllocateLargeBlock(size_t bytes) {
    if (bytes < kHugePageSize)
        return std::malloc(bytes == 0 ? 1 : bytes);
    if (bytes > SIZE_MAX - kHugePageSize)
        return nullptr;
    // aligned_alloc takes whole multiples of the alignment: 3 MiB becomes 4 MiB.
    bytes = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    void* block = std::aligned_alloc(kHugePageSize, bytes);
    if (block)
        madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}
