#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

// Memory for large buffers that are filled once from start to end (a book's sitemap, the
// contents model's pools). From kHugePageSize on a block is aligned to it and asked to be backed
// by huge pages, so that filling it costs a few page faults instead of one every 4 KB; the machine
// may still decline, which only costs the faults. Released with std::free.
constexpr size_t kHugePageSize = size_t(2) << 20;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

template <typename T>
using LargeBlockPtr = std::unique_ptr<T, FreeDeleter>;

// At least bytes of memory (rounded up to whole huge pages from kHugePageSize on); null when
// memory runs out.
void* AllocateLargeBlock(size_t bytes);
