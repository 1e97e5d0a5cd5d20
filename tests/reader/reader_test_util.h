// reader_test_util.h - small helpers shared by the reader tests.
#ifndef KD_TESTS_READER_READER_TEST_UTIL_H
#define KD_TESTS_READER_READER_TEST_UTIL_H

#include <cstring>
#include <string>
#include <vector>

#include "support/module_under_test.h"
#include "support/reference_decode.h"
#include "support/temp_dir.h"

namespace kdtest {

inline HRESULT OpenPath(IKDBasicAudioReaderW* reader, const std::string& path) {
    return reader->OpenW(Wide(path).c_str(), 0, 0, 0);
}

// A value of type T at a byte offset of a raw record.
template <typename T>
T At(const unsigned char* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// GetInfo into a raw buffer larger than the record, prefilled with 0xCC, so
// that the offsets and the bytes after the record can be checked.
struct RawInfo {
    alignas(8) unsigned char bytes[256];
};

inline RawInfo GetRawInfo(IKDBasicAudioReaderW* reader, HRESULT* hr = nullptr) {
    RawInfo raw;
    std::memset(raw.bytes, 0xCC, sizeof raw.bytes);
    HRESULT result = reader->GetInfo(reinterpret_cast<AudioReaderInfo*>(raw.bytes));
    if (hr) *hr = result;
    return raw;
}

// Reads `frames` frames from `start` in chunks of `chunkBytes`, each chunk at
// the position where the previous one ended.
inline std::vector<unsigned char> ReadFrames(IKDBasicAudioReaderW* reader, int64_t start, int64_t frames, int channels,
                                             int32_t chunkBytes) {
    const int frameBytes = channels * 2;
    std::vector<unsigned char> out(static_cast<std::size_t>(frames * frameBytes));
    int64_t done = 0;
    while (done < frames) {
        int64_t chunkFrames = std::min<int64_t>(chunkBytes / frameBytes, frames - done);
        EXPECT_EQ(
            reader->Read(start + done, out.data() + done * frameBytes, static_cast<int32_t>(chunkFrames * frameBytes)),
            S_OK);
        done += chunkFrames;
    }
    return out;
}

// Index of the first differing byte, or -1.
inline long FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace kdtest

#endif
