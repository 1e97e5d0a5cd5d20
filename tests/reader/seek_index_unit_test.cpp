// seek_index_unit_test.cpp - the seek index keeps entries in order within
// its slots, spread over the whole link once they fill up.
#include <gtest/gtest.h>

#include "reader/seek_index.h"

namespace {

kdreader::SeekEntry At(int64_t page) { return {page * 4096, page * 1000, page * 1000, false}; }

TEST(SeekIndex, FindsTheLastEntryAtOrBeforeAFrame) {
    kdreader::LinkSeekIndex index;
    index.Reserve(64);
    EXPECT_EQ(index.Find(5000), nullptr);
    for (int64_t page = 1; page <= 10; ++page) index.Offer(At(page));
    index.Offer(At(4));  // behind the frontier: known already
    EXPECT_EQ(index.frontier(), At(10).offset);
    EXPECT_EQ(index.Find(999), nullptr);
    ASSERT_NE(index.Find(1000), nullptr);
    EXPECT_EQ(index.Find(1000)->offset, At(1).offset);
    EXPECT_EQ(index.Find(5500)->offset, At(5).offset);
    EXPECT_EQ(index.Find(1 << 30)->offset, At(10).offset);
}

TEST(SeekIndex, FullSlotsKeepEveryOtherEntryAndTheLast) {
    kdreader::LinkSeekIndex index;
    index.Reserve(8);
    for (int64_t page = 1; page <= 1000; ++page) index.Offer(At(page));
    // Entries stay spread over the link: the nearest one before a frame is
    // never further back than the step the slots allow.
    int64_t widest = 0;
    for (int64_t frame = 1000; frame <= 1000 * 1000; frame += 997) {
        const kdreader::SeekEntry* e = index.Find(frame);
        const int64_t from = e != nullptr ? e->reach : 0;  // none: the link's start
        EXPECT_LE(from, frame);
        widest = std::max(widest, frame - from);
    }
    EXPECT_LE(widest, 1000 * 1000 / 8 * 2 + 1000);
    EXPECT_EQ(index.last()->offset, At(1000).offset);
    EXPECT_EQ(index.Find(1000 * 1000)->offset, At(1000).offset);
}

}  // namespace
