// fixed_block_pool.cpp - chunks of 64 blocks, a LIFO free list, one lock
// (see fixed_block_pool.h).
#include "framework/strings/fixed_block_pool.h"

#include "framework/strings/string_heap.h"

namespace KdOSAL {

FixedBlockPool::FixedBlockPool(std::size_t blockSize) : blockSize_(blockSize) {}

FixedBlockPool::~FixedBlockPool() {
    while (chunks_ != nullptr) {
        Link* next = chunks_->next;
        FreeStringHeapBlock(chunks_);
        chunks_ = next;
    }
}

void* FixedBlockPool::Allocate() {
    kdplatform::CriticalSectionGuard hold(lock_);
    if (freeList_ == nullptr) {
        // Throws with nothing changed; the guard leaves the lock.
        auto* chunk = static_cast<Link*>(AllocateStringHeapBlock(sizeof(Link) + blocksPerChunk_ * blockSize_));
        chunk->next = chunks_;
        chunks_ = chunk;
        // Threaded from the last block to the first, so that the first
        // block of the chunk ends at the head of the list.
        char* first = reinterpret_cast<char*>(chunk + 1);
        for (std::size_t i = blocksPerChunk_; i-- > 0;) {
            auto* block = reinterpret_cast<Link*>(first + i * blockSize_);
            block->next = freeList_;
            freeList_ = block;
        }
    }
    Link* block = freeList_;
    freeList_ = block->next;
    return block;
}

void FixedBlockPool::Free(void* block) {
    kdplatform::CriticalSectionGuard hold(lock_);
    auto* link = static_cast<Link*>(block);
    link->next = freeList_;
    freeList_ = link;
}

}  // namespace KdOSAL
