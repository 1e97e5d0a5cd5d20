// read_test.cpp - Read delivers exactly what libvorbisfile decodes.
#include <gtest/gtest.h>

#include "support/module_under_test.h"
#include "support/reference_decode.h"
#include "support/temp_dir.h"

namespace {

TEST(ReadTest, SequentialReadEqualsPlainDecode) {
    kdtest::TempDir dir;
    std::string path = dir.Ogg("tone.ogg", {oggsynth::Link{}});
    kdtest::ReferenceStream want = kdtest::DecodeReference(path);
    auto reader = kdtest::NewReader();
    ASSERT_EQ(reader->OpenW(kdtest::Wide(path).c_str(), 0, 0, 0), S_OK);
    std::vector<unsigned char> got(want.pcm.size() + 100, 0xAB);
    int64_t position = 0;
    std::size_t offset = 0;
    while (offset < want.pcm.size()) {
        int32_t chunk = 4096;
        ASSERT_EQ(reader->Read(position, got.data() + offset, chunk), S_OK);
        offset += chunk;
        position += chunk / 4;
    }
    got.resize(want.pcm.size());
    EXPECT_EQ(got, want.pcm);
}

}  // namespace
