// out_of_memory_test.cpp - running out of memory inside the module.
//
// Allocations are made to fail with the test support's failing allocator,
// which this executable links and exports.
#include <gtest/gtest.h>

#include "support/posix/failing_allocator.h"
#include "tag_test_util.h"

namespace {

TEST(TagOutOfMemory, CollectionFailureIsAnsweredAndNotRetried) {
    kdtest::TempDir dir;
    std::string path = kdtest::FileWithComments(dir, "t.ogg", {"ARTIST=a", "GENRE=g", "ALBUM=b", "DATE=d"});
    bool sawFailure = false, sawSuccess = false;
    for (int k = 1; k <= 40 && !sawSuccess; ++k) {
        auto reader = kdtest::NewReader();
        ASSERT_EQ(reader->OpenW(kdtest::Wide(path).c_str(), 0, 0, 0), S_OK);
        auto exchange = kdtest::ExchangeOf(reader.Get());
        kdtest::FailAllocation(k);
        HRESULT hr = kdtest::Query(exchange.Get(), KD_ITEM_ARTIST, KD_QUERY_FLAG_SIZE).hr;
        kdtest::FailAllocation(0);
        if (hr == S_OK) {
            sawSuccess = true;
            EXPECT_EQ(kdtest::AllEntries(exchange.Get()).size(), 2u);
            continue;
        }
        ASSERT_EQ(hr, E_OUTOFMEMORY) << "allocation " << k;
        sawFailure = true;
        // Not collected again: no extra entry is answered, and the named
        // tags answer what was collected before the failure.
        kdtest::Entry e;
        EXPECT_EQ(kdtest::QueryEntry(exchange.Get(), KD_ITEM_EXTRA_TAG_FIRST, &e), S_FALSE) << "allocation " << k;
        HRESULT textHr;
        WideString artist = kdtest::QueryText(exchange.Get(), KD_ITEM_ARTIST, &textHr);
        EXPECT_EQ(textHr, S_OK) << "allocation " << k;
        EXPECT_TRUE(artist == WideString(1, W('\0')) || artist == WideString(W("a\0"), 2)) << "allocation " << k;
        if (k == 1) {
            EXPECT_EQ(artist, WideString(1, W('\0'))) << "the first allocation is the scratch array";
        }
        // Close and reopen: collected afresh.
        ASSERT_EQ(reader->Close(), S_OK);
        ASSERT_EQ(reader->OpenW(kdtest::Wide(path).c_str(), 0, 0, 0), S_OK);
        EXPECT_EQ(kdtest::AllEntries(exchange.Get()).size(), 2u) << "allocation " << k;
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_TRUE(sawSuccess);
}

}  // namespace

namespace {

TEST(PathOutOfMemory, ConvertingAnEightBitPathIsAnswered) {
    kdtest::TempDir dir;
    std::string path = dir.Ogg("p.ogg", {oggsynth::Link{}});
    bool sawFailure = false;
    for (int k = 1; k <= 20; ++k) {
        auto reader = kdtest::NewReader();
        kdtest::FailAllocation(k);
        HRESULT open = reader->Open(path.c_str(), 0, 0, 0);
        int left = kdtest::AllocationsBeforeFailure();
        kdtest::FailAllocation(0);
        if (left > 0) {  // no allocation failed: the whole open went through
            EXPECT_EQ(open, S_OK);
            break;
        }
        // The failing allocation may be the conversion's (E_OUTOFMEMORY) or
        // the decoder's, which the library reports as a failed open.
        EXPECT_TRUE(open == E_OUTOFMEMORY || open == E_FAIL) << "allocation " << k << ": " << std::hex << open;
        sawFailure = sawFailure || open == E_OUTOFMEMORY;
        kdtest::FailAllocation(k);
        HRESULT probe = reader->CanOpen(path.c_str());
        kdtest::FailAllocation(0);
        EXPECT_TRUE(probe == E_OUTOFMEMORY || probe == S_FALSE || probe == S_OK) << "allocation " << k;
    }
    EXPECT_TRUE(sawFailure);
}

}  // namespace

namespace {

// The wide-path slots convert the path for the system too (to UTF-8 on
// Linux): running out of memory there is a failed open, not an exception
// thrown into the host.
TEST(PathOutOfMemory, ConvertingAWidePathIsAFailedOpen) {
    kdtest::TempDir dir;
    const WideString path = kdtest::Wide(dir.Ogg("a wide path of some length.ogg", {oggsynth::Link{}}));
    bool sawFailure = false;
    for (int k = 1; k <= 20; ++k) {
        auto reader = kdtest::NewReader();
        HRESULT open = S_OK, probe = E_FAIL;
        bool threw = false;
        kdtest::FailAllocation(k);
        try {
            open = reader->OpenW(path.c_str(), 0, 0, 0);
        } catch (...) {
            threw = true;
        }
        const bool failed = kdtest::AllocationsBeforeFailure() == 0;
        kdtest::FailAllocation(0);
        EXPECT_FALSE(threw) << "OpenW let an exception out at allocation " << k;
        if (!failed) {
            EXPECT_EQ(open, S_OK);
            break;
        }
        sawFailure = true;
        EXPECT_EQ(open, E_FAIL) << "allocation " << k;
        reader->Close();
        kdtest::FailAllocation(k);
        try {
            probe = reader->CanOpenW(path.c_str());
        } catch (...) {
            threw = true;
        }
        kdtest::FailAllocation(0);
        EXPECT_FALSE(threw) << "CanOpenW let an exception out at allocation " << k;
        EXPECT_TRUE(probe == S_FALSE || probe == S_OK) << "allocation " << k << ": " << std::hex << probe;
    }
    EXPECT_TRUE(sawFailure);
}

}  // namespace
