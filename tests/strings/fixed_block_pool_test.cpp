// fixed_block_pool_test.cpp - the block pool on its own: chunks of 64
// blocks, last freed first reused, and a failed chunk leaves the pool
// usable (its lock released).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <set>
#include <vector>

#include "framework/strings/fixed_block_pool.h"
#include "string_test_support.h"

namespace {

using KdOSAL::FixedBlockPool;

// The first 64 blocks must come from a single allocation and lie side by side in ascending order;
// block 65 is the first to need another chunk.
TEST(FixedBlockPool, ChunksOf64BlocksFirstBlockFirst) {
    for (std::size_t size : {144u, 272u, 528u, 1040u}) {
        FixedBlockPool pool(size);
        kdtest::HeapWatch watch;
        std::vector<char*> blocks;
        for (int i = 0; i < 64; ++i) blocks.push_back(static_cast<char*>(pool.Allocate()));
        EXPECT_EQ(1, watch.allocations()) << "block size " << size;
        // With a block size of 144, block 1 starts 144 bytes after block 0 and block 63 starts
        // 9072 bytes after it, so nothing may lie between blocks.
        for (int i = 1; i < 64; ++i) EXPECT_EQ(blocks[0] + i * size, blocks[i]) << "block " << i;
        // Checking the first block is enough: all four sizes are multiples of 8, so the others in
        // the chunk are aligned too.
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(blocks[0]) % 8);
        blocks.push_back(static_cast<char*>(pool.Allocate()));
        EXPECT_EQ(2, watch.allocations()) << "block size " << size;
        for (char* b : blocks) std::fill(b, b + size, '\x5A');  // whole blocks are usable
        for (char* b : blocks) pool.Free(b);
    }
}

TEST(FixedBlockPool, LastFreedIsFirstReused) {
    FixedBlockPool pool(144);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    pool.Free(a);
    pool.Free(c);
    // The free blocks behave as a stack: a went back first and c last, so c comes out before a.
    EXPECT_EQ(c, pool.Allocate());
    EXPECT_EQ(a, pool.Allocate());
    pool.Free(b);
    EXPECT_EQ(b, pool.Allocate());
}

TEST(FixedBlockPool, FailedChunkLeavesThePoolUsable) {
    FixedBlockPool pool(272);
    {
        // The pool is new and owns no chunk yet, so the first Allocate has to request memory and
        // meets the failure.
        kdtest::HeapWatch failing(true);
        EXPECT_THROW(pool.Allocate(), std::bad_alloc);
        EXPECT_THROW(pool.Allocate(), std::bad_alloc);  // the lock was released
    }
    void* block = pool.Allocate();
    EXPECT_NE(nullptr, block);
    pool.Free(block);
}

}  // namespace
