// reference_decode.h - decoding with libvorbisfile directly, as the yardstick
// for what the module delivers.
#ifndef KD_TESTS_SUPPORT_REFERENCE_DECODE_H
#define KD_TESTS_SUPPORT_REFERENCE_DECODE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kdtest {

struct ReferenceStream {
    int channels = 0;  // of the first link
    long rate = 0;
    int64_t totalFrames = 0;
    long bitrate = 0;
    std::vector<unsigned char> pcm;  // the whole stream as ov_read gives it
};

// Decodes the whole file with a plain ov_read loop (little-endian, 16-bit,
// signed). Fails the test when the file does not open.
ReferenceStream DecodeReference(const std::string& path);

// `frames` frames from `start` of a file, by ov_pcm_seek and ov_read.
std::vector<unsigned char> DecodeReferenceRange(const std::string& path, int64_t start, int64_t frames);

}  // namespace kdtest

#endif
