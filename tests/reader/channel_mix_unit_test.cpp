// channel_mix_unit_test.cpp - the up- and down-mix rules between the Vorbis
// channel orders, on constant signals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reader/channel_mix.h"

namespace {

// Checks the reader's float to 16-bit stage on single frames, where each expected sample can be
// worked out by hand. The table of mixing rules goes through MixOneFrame, which hands the mixer
// one plane per channel and copies the interleaved result back out. The rounding and clipping
// cases call the sample conversion directly, without any mixing.
constexpr float kHalf = 0.5f;

// Mixes one frame of constant per-channel values and returns the target.
std::vector<int16_t> MixOneFrame(const std::vector<float>& values, int targetChannels) {
    std::vector<const float*> planes;
    for (const float& v : values) planes.push_back(&v);
    // The spare byte lets the output start at an odd address, so the mixer has to cope with an
    // unaligned target. For the same reason the samples are copied out with memcpy.
    std::vector<unsigned char> out(static_cast<std::size_t>(targetChannels) * 2 + 1);
    kdreader::MixToInt16(planes.data(), static_cast<int>(values.size()), 1, out.data() + 1, targetChannels);
    std::vector<int16_t> samples(static_cast<std::size_t>(targetChannels));
    std::memcpy(samples.data(), out.data() + 1, samples.size() * 2);
    return samples;
}

TEST(ChannelMix, Rules) {
    const int16_t full = 16384;   // 0.5 * 32768
    const int16_t minus3 = 11585; // 0.5 * 0.7071 * 32768, rounded
    // Sources are in Vorbis order: 5.1 is left, centre, right, rear left, rear right, LFE. So
    // index 3 is the rear left, and stereo to 5.1 fills indices 0 and 2.
    struct Case {
        const char* name;
        std::vector<float> source;
        int target;
        std::vector<int16_t> want;
    } cases[] = {
        {"mono to stereo", {kHalf}, 2, {full, full}},
        {"mono to 5.1: every channel", {kHalf}, 6, {full, full, full, full, full, full}},
        {"stereo to mono at -3 dB each", {kHalf, 0}, 1, {minus3}},
        {"3.0 centre to stereo", {0, kHalf, 0}, 2, {minus3, minus3}},
        {"5.1 LFE dropped in stereo", {0, 0, 0, 0, 0, kHalf}, 2, {0, 0}},
        {"5.1 rear left to stereo", {0, 0, 0, kHalf, 0, 0}, 2, {minus3, 0}},
        {"stereo to 5.1: fronts only", {kHalf, -kHalf}, 6, {full, 0, -full, 0, 0, 0}},
        {"7.1 sides fold to 5.1 rears", {0, 0, 0, kHalf, 0, 0, 0, 0}, 6, {0, 0, 0, full, 0, 0}},
        {"clipping", {1.0f, 1.0f, 1.0f}, 2, {32767, 32767}},
        {"same layout is a plain conversion", {kHalf, -1.0f}, 2, {full, -32768}},
        {"beyond eight channels: by index", {kHalf, 0, 0, 0, 0, 0, 0, 0, 0, kHalf}, 2, {full, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MixOneFrame(c.source, c.target), c.want) << c.name;
}

// Ties go to the even neighbour: 1.5 and 2.5 both become 2. An input of 1.0 scales to 32768, one
// past the largest int16_t, and is held at 32767.
TEST(ChannelMix, ConversionRoundsToNearestEven) {
    struct Case {
        float in;
        int16_t want;
    } cases[] = {
        {0.5f / 32768, 0}, {1.5f / 32768, 2}, {-0.5f / 32768, 0}, {-1.5f / 32768, -2}, {2.5f / 32768, 2},
        {1.0f, 32767},     {-1.0f, -32768},   {1e10f, -32768} /* out of range converts to INT_MIN */,
    };
    for (const Case& c : cases) EXPECT_EQ(kdreader::ConvertSample(c.in), c.want) << c.in;
}

}  // namespace
