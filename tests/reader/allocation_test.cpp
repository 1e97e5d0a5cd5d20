// allocation_test.cpp - Read allocates nothing of its own: over the same
// reads it makes exactly the allocations a plain ov_read loop makes.
//
// This executable replaces malloc and its relatives with counting wrappers
// around the C library's allocator, so it does not run under the sanitizers,
// which replace them too.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdlib>

#include "reader_test_util.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

#define KD_REPLACE extern "C" __attribute__((visibility("default")))
KD_REPLACE void* malloc(size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    return __libc_malloc(n);
}
KD_REPLACE void* calloc(size_t a, size_t b) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    return __libc_calloc(a, b);
}
KD_REPLACE void* realloc(void* p, size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    return __libc_realloc(p, n);
}
KD_REPLACE void free(void* p) { __libc_free(p); }

namespace {

template <typename Body>
long CountAllocations(Body body) {
    g_allocations = 0;
    g_counting = true;
    body();
    g_counting = false;
    return g_allocations;
}

// The same sequence of (start, bytes) reads through the module and through
// ov_pcm_seek + ov_read directly.
TEST(ReadAllocations, NoneBeyondThePlainDecoder) {
    kdtest::TempDir dir;
    oggsynth::Link link;
    link.seconds = 6;
    link.signal = oggsynth::Signal::Noise;
    std::string path = dir.Ogg("noise.ogg", {link});
    struct Step {
        int64_t start;
        int bytes;
    };
    std::vector<Step> steps;
    for (int i = 0; i < 64; ++i) steps.push_back({i * 1024, 4096});               // sequential
    for (int i = 0; i < 16; ++i) steps.push_back({(i * 37 % 200) * 1000, 8192});  // seeks

    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    std::vector<char> buffer(8192);
    reader->Read(0, buffer.data(), 4096);  // warm up the decoder
    reader->Read(0, buffer.data(), 4096);
    long module = CountAllocations([&] {
        for (const Step& s : steps) reader->Read(s.start, buffer.data(), s.bytes);
    });

    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
    auto plainRead = [&](int64_t start, int bytes, int64_t& position) {
        if (start != position) {
            ov_pcm_seek(&vf, start);
            position = start;
        }
        int done = 0, bitstream;
        while (done < bytes) {
            long n = ov_read(&vf, buffer.data() + done, bytes - done, 0, 2, 1, &bitstream);
            if (n <= 0) break;
            done += static_cast<int>(n);
        }
        position += done / 4;
    };
    int64_t position = 0;
    plainRead(0, 4096, position);
    plainRead(0, 4096, position);
    long plain = CountAllocations([&] {
        for (const Step& s : steps) plainRead(s.start, s.bytes, position);
    });
    ov_clear(&vf);
    EXPECT_EQ(module, plain) << "the module's reads allocate beyond what the decoder does";
}

}  // namespace
