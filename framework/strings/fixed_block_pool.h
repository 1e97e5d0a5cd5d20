// fixed_block_pool.h - a pool of equal-sized memory blocks for short texts.
//
// The shared wide string takes every text record of up to 512 code units
// from one of four such pools, so that short texts come and go without a
// heap call. A pool takes chunks of 64 blocks from the heap as it needs
// them and gives them back only when it is destroyed; free blocks wait on a
// singly linked list and the block freed last is handed out first (it is
// the one most likely still in the cache).
#ifndef KD_FRAMEWORK_STRINGS_FIXED_BLOCK_POOL_H
#define KD_FRAMEWORK_STRINGS_FIXED_BLOCK_POOL_H

#include <cstddef>

#include "platform/critical_section.h"

namespace KdOSAL {

class FixedBlockPool {
public:
    static constexpr std::size_t kBlocksPerChunk = 64;

    // `blockSize` is at least 8 bytes and a multiple of 8, so that every
    // block can hold the free-list link and is 8-byte aligned.
    explicit FixedBlockPool(std::size_t blockSize);
    // Frees every chunk; blocks still handed out become invalid.
    ~FixedBlockPool();
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    // A block of `blockSize()` bytes. Throws std::bad_alloc, with the lock
    // released and the pool unchanged, when a new chunk cannot be had.
    void* Allocate();
    // Gives back a block that Allocate of this pool returned.
    void Free(void* block);

    std::size_t blockSize() const { return blockSize_; }

private:
    struct Link {
        Link* next;
    };

    const std::size_t blockSize_;
    const std::size_t blocksPerChunk_ = kBlocksPerChunk;
    Link* chunks_ = nullptr;    // each chunk: a link, then the blocks
    Link* freeList_ = nullptr;  // each free block starts with a link
    kdplatform::CriticalSection lock_;
};

}  // namespace KdOSAL

#endif
