// channel_mix_unit_test.cpp - the up- and down-mix between the Vorbis
// channel orders: the table's gains, that no mix can exceed full scale, and
// that a mono link and a link in the same layout come out exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fast_paths.h"
#include "reader/channel_mix.h"

namespace {

using kdreader::ChannelMix;

constexpr float kHalf = 0.5f;
constexpr double h = 0.70710678;  // -3 dB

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

// The gains of the usual downmix matrices, scaled by one factor so that no
// target channel sums more than 1 (the largest row sum given here).
TEST(ChannelMix, TableGains) {
    struct Gain {
        int target, source;
        double want;
    };
    struct Case {
        const char* name;
        int from, to;
        std::vector<Gain> gains;  // every other gain is 0
    } cases[] = {
        {"stereo to mono", 2, 1, {{0, 0, 0.5}, {0, 1, 0.5}}},
        {"3.0 to stereo", 3, 2, {{0, 0, 1 / (1 + h)}, {0, 1, h / (1 + h)}, {1, 1, h / (1 + h)}, {1, 2, 1 / (1 + h)}}},
        {"4.0 to stereo", 4, 2, {{0, 0, 1 / (1 + h)}, {0, 2, h / (1 + h)}, {1, 1, 1 / (1 + h)}, {1, 3, h / (1 + h)}}},
        {"4.0 to mono",
         4,
         1,
         {{0, 0, h / (2 * h + 1)}, {0, 1, h / (2 * h + 1)}, {0, 2, 0.5 / (2 * h + 1)}, {0, 3, 0.5 / (2 * h + 1)}}},
        {"5.1 to stereo, LFE dropped",
         6,
         2,
         {{0, 0, 1 / (1 + 2 * h)},
          {0, 1, h / (1 + 2 * h)},
          {0, 3, h / (1 + 2 * h)},
          {1, 2, 1 / (1 + 2 * h)},
          {1, 1, h / (1 + 2 * h)},
          {1, 4, h / (1 + 2 * h)}}},
        {"5.1 to mono, LFE dropped",
         6,
         1,
         {{0, 0, h / (1 + 2 * h + 1)},
          {0, 1, 1 / (2 + 2 * h)},
          {0, 2, h / (2 + 2 * h)},
          {0, 3, 0.5 / (2 + 2 * h)},
          {0, 4, 0.5 / (2 + 2 * h)}}},
        {"6.1 to stereo: rear centre into both fronts",
         7,
         2,
         {{0, 0, 1 / (1 + 3 * h)},
          {0, 1, h / (1 + 3 * h)},
          {0, 3, h / (1 + 3 * h)},
          {0, 5, h / (1 + 3 * h)},
          {1, 2, 1 / (1 + 3 * h)},
          {1, 1, h / (1 + 3 * h)},
          {1, 4, h / (1 + 3 * h)},
          {1, 5, h / (1 + 3 * h)}}},
        {"7.1 to 5.1: sides into the rears, LFE kept",
         8,
         6,
         {{0, 0, 0.5}, {1, 1, 0.5}, {2, 2, 0.5}, {3, 3, 0.5}, {3, 5, 0.5}, {4, 4, 0.5}, {4, 6, 0.5}, {5, 7, 0.5}}},
        {"6.1 to 5.1: rear centre into both rears",
         7,
         6,
         {{0, 0, 1 / (1 + h)},
          {1, 1, 1 / (1 + h)},
          {2, 2, 1 / (1 + h)},
          {3, 3, 1 / (1 + h)},
          {3, 5, h / (1 + h)},
          {4, 4, 1 / (1 + h)},
          {4, 5, h / (1 + h)},
          {5, 6, 1 / (1 + h)}}},
        {"stereo to 5.1: the fronts only", 2, 6, {{0, 0, 1}, {2, 1, 1}}},
        {"5.1 to 7.1: rears to rears, the sides silent",
         6,
         8,
         {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {5, 3, 1}, {6, 4, 1}, {7, 5, 1}}},
        {"mono to 5.1: every channel", 1, 6, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}}},
        {"beyond eight: by index, folded round",
         10,
         4,
         {{0, 0, 1 / 3.0},
          {0, 4, 1 / 3.0},
          {0, 8, 1 / 3.0},
          {1, 1, 1 / 3.0},
          {1, 5, 1 / 3.0},
          {1, 9, 1 / 3.0},
          {2, 2, 1 / 3.0},
          {2, 6, 1 / 3.0},
          {3, 3, 1 / 3.0},
          {3, 7, 1 / 3.0}}},
        {"beyond eight: fewer into more", 2, 10, {{0, 0, 1}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        const ChannelMix mix(c.from, c.to);
        for (int t = 0; t < c.to; ++t)
            for (int s = 0; s < c.from; ++s) {
                double want = 0;
                for (const Gain& g : c.gains)
                    if (g.target == t && g.source == s) want = g.want;
                EXPECT_NEAR(mix.Gain(t, s), want, 1e-6) << c.name << ": target " << t << ", source " << s;
            }
    }
}

// For every pair of channel counts up to eight, and some beyond: no target
// channel's gains add up to more than 1, so no input within full scale can
// exceed it; and every source channel except an LFE dropped is heard.
TEST(ChannelMix, NoMixExceedsFullScale) {
    std::vector<std::pair<int, int>> pairs;
    for (int from = 1; from <= 8; ++from)
        for (int to = 1; to <= 8; ++to) pairs.emplace_back(from, to);
    for (auto extra : {std::make_pair(10, 2), {12, 1}, {9, 8}, {2, 9}, {255, 6}, {6, 255}, {1, 255}})
        pairs.push_back(extra);
    for (auto [from, to] : pairs) {
        const std::string name = std::to_string(from) + " to " + std::to_string(to);
        const ChannelMix mix(from, to);
        for (int t = 0; t < to; ++t) {
            double sum = 0;
            for (int s = 0; s < from; ++s) {
                EXPECT_GE(mix.Gain(t, s), 0.0f) << name;
                sum += mix.Gain(t, s);
            }
            EXPECT_LE(sum, 1.0 + 1e-6) << name << ", target " << t;
        }
        // An LFE source, and a target that keeps it (by position, or by
        // index beyond eight channels).
        const bool lfe = from == 6 || from == 7 || from == 8;
        const bool targetLfe = to >= 6;
        for (int s = 0; s < from; ++s) {
            double heard = 0;
            for (int t = 0; t < to; ++t) heard += mix.Gain(t, s);
            if (lfe && s == from - 1 && !targetLfe) {
                EXPECT_EQ(heard, 0) << name << ": LFE is dropped";
            } else {
                EXPECT_GT(heard, 0) << name << ": source " << s << " is lost";
            }
        }
    }
}

// A loud 5.1 link: every channel a full-scale tone (peaks at 32767/32768,
// the largest value that converts unsaturated), in phase (the worst case
// for a mix), mixed to mono and to stereo. Before, its mix to mono reached
// 3.8 times full scale.
TEST(ChannelMix, FullScaleSurroundDoesNotClip) {
    constexpr long kFrames = 4096;
    std::vector<std::vector<float>> channels(6, std::vector<float>(kFrames));
    for (long i = 0; i < kFrames; ++i)
        for (auto& c : channels)
            c[i] = static_cast<float>(32767 / 32768.0 * std::sin(2 * 3.14159265358979323846 * 997 * i / 48000.0));
    std::vector<const float*> in;
    for (const auto& c : channels) in.push_back(c.data());
    for (int to : {1, 2}) {
        std::vector<std::vector<float>> mixed(to, std::vector<float>(kFrames));
        std::vector<float*> out;
        for (auto& c : mixed) out.push_back(c.data());
        ChannelMix(6, to).Apply(in.data(), kFrames, out.data());
        std::vector<unsigned char> pcm(static_cast<std::size_t>(kFrames * to * 2));
        kdreader::MixToInt16(in.data(), 6, kFrames, pcm.data(), to);
        float peak = 0;
        for (long i = 0; i < kFrames; ++i)
            for (int t = 0; t < to; ++t) {
                peak = std::max(peak, std::fabs(mixed[t][i]));
                int16_t v;
                std::memcpy(&v, pcm.data() + (i * to + t) * 2, 2);
                // The 16-bit sample is the float mix, rounded: never cut.
                EXPECT_NEAR(v, mixed[t][i] * 32768.0, 0.5 + 1e-3) << "5.1 to " << to << ", frame " << i;
            }
        EXPECT_LE(peak, 32767 / 32768.0f) << "5.1 to " << to;
        EXPECT_GT(peak, 0.99f) << "5.1 to " << to << ": the mix is not quieter than it must be";
    }
}

// A mono link feeds every channel with exactly its own 16-bit samples, and a
// link in the first link's layout is the plain conversion.
TEST(ChannelMix, MonoAndSameLayoutAreExact) {
    constexpr long kFrames = 1000;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);  // beyond full scale too
    std::vector<std::vector<float>> channels(3, std::vector<float>(kFrames));
    for (auto& c : channels)
        for (float& v : c) v = value(random);
    std::vector<const float*> in;
    for (const auto& c : channels) in.push_back(c.data());
    std::vector<unsigned char> want(kFrames * 3 * 2), mono(kFrames * 2);
    kd_fast_float_to_s16(in.data(), 3, kFrames, want.data());
    kd_fast_float_to_s16(in.data(), 1, kFrames, mono.data());

    std::vector<unsigned char> got(want.size());
    kdreader::MixToInt16(in.data(), 3, kFrames, got.data(), 3);
    EXPECT_EQ(got, want) << "the same layout";
    for (int to : {2, 3, 6, 8, 12, 255}) {
        std::vector<unsigned char> many(static_cast<std::size_t>(kFrames * to * 2));
        kdreader::MixToInt16(in.data(), 1, kFrames, many.data(), to);
        for (long i = 0; i < kFrames; ++i)
            for (int t = 0; t < to; ++t)
                ASSERT_EQ(std::memcmp(many.data() + (i * to + t) * 2, mono.data() + i * 2, 2), 0)
                    << "mono to " << to << ", frame " << i << ", channel " << t;
    }
}

TEST(ChannelMix, Rules) {
    const int16_t full = 16384;  // 0.5 * 32768
    struct Case {
        const char* name;
        std::vector<float> source;
        int target;
        std::vector<int16_t> want;
    } cases[] = {
        {"mono to stereo", {kHalf}, 2, {full, full}},
        {"stereo to mono: the mean", {kHalf, -kHalf}, 1, {0}},
        {"stereo to mono, one side", {kHalf, 0}, 1, {8192}},
        {"5.1 LFE dropped in stereo", {0, 0, 0, 0, 0, kHalf}, 2, {0, 0}},
        {"stereo to 5.1: fronts only", {kHalf, -kHalf}, 6, {full, 0, -full, 0, 0, 0}},
        {"same layout is a plain conversion", {kHalf, -1.0f}, 2, {full, -32768}},
        {"beyond full scale the conversion saturates", {1.5f, 1.5f, 1.5f}, 2, {32767, 32767}},
    };
    for (const Case& c : cases) EXPECT_EQ(MixOneFrame(c.source, c.target), c.want) << c.name;
}

TEST(ChannelMix, ConversionRoundsToNearestEven) {
    struct Case {
        float in;
        int16_t want;
    } cases[] = {
        {0.5f / 32768, 0},  {1.5f / 32768, 2},
        {-0.5f / 32768, 0}, {-1.5f / 32768, -2},
        {2.5f / 32768, 2},  {1.0f, 32767},
        {-1.0f, -32768},    {1e10f, -32768} /* out of range converts to INT_MIN */,
    };
    for (const Case& c : cases) EXPECT_EQ(MixOneFrame({c.in}, 1), std::vector<int16_t>{c.want}) << c.in;
}

}  // namespace
