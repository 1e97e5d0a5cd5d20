// rate_converter_unit_test.cpp - the rate converter's block contract (a
// block is the same whatever came before it, blocks laid end to end are one
// streaming conversion), its length rule, and its quality on tones and
// sweeps, on every pair of the usual rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "reader/rate_converter.h"
#include "support/tone_measure.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const int64_t kRates[] = {8000, 22050, 44100, 48000, 96000};

std::string PairName(int64_t from, int64_t to) { return std::to_string(from) + " -> " + std::to_string(to); }

// Planar audio: one vector per channel, and the pointers the converter takes.
struct Planes {
    std::vector<std::vector<float>> data;
    Planes(int channels, int64_t frames) : data(channels, std::vector<float>(static_cast<std::size_t>(frames))) {}
    std::vector<const float*> In(int64_t offset = 0) const {
        std::vector<const float*> p;
        for (const auto& c : data) p.push_back(c.data() + offset);
        return p;
    }
    std::vector<float*> Out(int64_t offset = 0) {
        std::vector<float*> p;
        for (auto& c : data) p.push_back(c.data() + offset);
        return p;
    }
};

// Every block of the link in the order given, into one output.
Planes ConvertBlocks(kdreader::RateConverter& converter, const Planes& input, const std::vector<int64_t>& order) {
    Planes out(static_cast<int>(input.data.size()), converter.OutputFrames());
    for (int64_t block : order) {
        const kdreader::NativeWindow window = converter.Window(block);
        std::vector<const float*> in = input.In(window.first);
        std::vector<float*> o = out.Out(block * converter.BlockFrames());
        EXPECT_TRUE(converter.ConvertBlock(block, in.data(), o.data())) << "block " << block;
    }
    return out;
}

std::vector<int64_t> InOrder(const kdreader::RateConverter& converter) {
    std::vector<int64_t> order(static_cast<std::size_t>(converter.BlockCount()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int64_t>(i);
    return order;
}

// Seeded white noise in two channels, the second quieter.
Planes Noise(int64_t frames, uint32_t seed) {
    Planes p(2, frames);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    for (int64_t i = 0; i < frames; ++i) {
        p.data[0][i] = value(random);
        p.data[1][i] = 0.5f * value(random);
    }
    return p;
}

TEST(RateConverter, LengthRule) {
    struct Case {
        int64_t frames, from, to, want;
    } cases[] = {
        {0, 44100, 8000, 0},
        {1, 44100, 8000, 0},         // 0.18 rounds down
        {3, 44100, 22050, 2},        // 1.5 rounds up
        {5, 44100, 22050, 3},        // 2.5 rounds up
        {1, 8000, 44100, 6},         // 5.51
        {8000, 8000, 44100, 44100},  // one second is one second
        {44100, 44100, 8000, 8000},
        {441, 44100, 48000, 480},
        {100, 48000, 44100, 92},                             // 91.875
        {int64_t{1} << 50, 8000, 96000, int64_t{12} << 50},  // no overflow
        {(int64_t{1} << 50) + 1, 96000, 8000, (int64_t{1} << 50) / 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kdreader::ConvertedLength(c.frames, c.from, c.to), c.want)
            << c.frames << " frames, " << PairName(c.from, c.to);
    // On every pair of the usual rates, against rounding in long double
    // (llround takes halves away from zero: up, as the rule does).
    for (int64_t from : kRates)
        for (int64_t to : kRates)
            for (int64_t frames :
                 {int64_t{1}, int64_t{2}, int64_t{3}, from / 3, from, 7 * from + 13, int64_t{123456789}}) {
                const long double exact = static_cast<long double>(frames) * to / from;
                EXPECT_EQ(kdreader::ConvertedLength(frames, from, to), std::llround(exact))
                    << frames << " frames, " << PairName(from, to);
            }
}

TEST(RateConverter, RefusesWhatItCannotConvert) {
    kdreader::RateConverter converter;
    EXPECT_FALSE(converter.Prepare(0, 44100, 2, 100));
    EXPECT_FALSE(converter.Prepare(44100, -1, 2, 100));
    EXPECT_FALSE(converter.Prepare(44100, 48000, 0, 100));
    EXPECT_FALSE(converter.Prepare(44100, 48000, 256, 100));
    EXPECT_FALSE(converter.Prepare(44100, 48000, 2, -1));
    EXPECT_FALSE(converter.Prepare(100, 100 * 257, 1, 100)) << "beyond the largest ratio";
    EXPECT_FALSE(converter.Prepared());
    EXPECT_EQ(converter.BlockCount(), 0);
    EXPECT_TRUE(converter.Prepare(100, 100 * 256, 1, 100)) << "the largest ratio";
}

// The contract, on every pair of the usual rates and on unusual ones (grids
// that meet only every 441 native frames or every second, ratios the
// library cannot make rational, the largest ratios of common rates):
// windows lie inside the link and start on the grid; a block computed again
// after other blocks, or by another converter, has the same bits; blocks in
// order match one streaming conversion.
TEST(RateConverter, BlocksArePureAndSeamless) {
    std::vector<std::pair<int64_t, int64_t>> pairs;
    for (int64_t from : kRates)
        for (int64_t to : kRates)
            if (from != to) pairs.emplace_back(from, to);
    for (auto unusual : {std::make_pair(int64_t{44100}, int64_t{32000}),
                         {11025, 48000},
                         {44101, 48000},
                         {48000, 47999},
                         {22050, 44101},
                         {8000, 192000},
                         {192000, 8000}})
        pairs.push_back(unusual);
    for (auto [from, to] : pairs) {
        const std::string pair = PairName(from, to);
        // Five seconds, fifteen where the grids meet only every second
        // (whose blocks are then longer): several blocks at every pair.
        const int64_t frames = from * (from / std::gcd(from, to) > 4096 ? 15 : 5) + 7;
        Planes input = Noise(frames, static_cast<uint32_t>(from + to));
        kdreader::RateConverter converter;
        ASSERT_TRUE(converter.Prepare(from, to, 2, frames)) << pair;
        ASSERT_EQ(converter.OutputFrames(), kdreader::ConvertedLength(frames, from, to)) << pair;
        ASSERT_GE(converter.BlockCount(), 3) << pair;

        int64_t covered = 0;
        for (int64_t b = 0; b < converter.BlockCount(); ++b) {
            const kdreader::NativeWindow w = converter.Window(b);
            EXPECT_GE(w.first, 0) << pair;
            EXPECT_LE(w.first + w.count, frames) << pair;
            EXPECT_EQ(w.first * to % from, 0) << pair << ": block " << b << " starts off the grid";
            covered += converter.BlockLength(b);
        }
        EXPECT_EQ(covered, converter.OutputFrames()) << pair;

        Planes stream(2, converter.OutputFrames());
        std::vector<const float*> in = input.In();
        std::vector<float*> out = stream.Out();
        ASSERT_TRUE(converter.ConvertStream(in.data(), out.data())) << pair;

        const Planes ordered = ConvertBlocks(converter, input, InOrder(converter));
        std::vector<int64_t> shuffled = InOrder(converter);
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(static_cast<uint32_t>(from * 3 + to)));
        kdreader::RateConverter other;
        ASSERT_TRUE(other.Prepare(from, to, 2, frames)) << pair;
        const Planes again = ConvertBlocks(other, input, shuffled);
        EXPECT_TRUE(ordered.data == again.data) << pair << ": a block depends on what was computed before";

        double worst = 0;
        for (int c = 0; c < 2; ++c)
            for (int64_t i = 0; i < converter.OutputFrames(); ++i)
                worst = std::max(worst, std::fabs(static_cast<double>(ordered.data[c][i]) - stream.data[c][i]));
        // Float rounding: a sixteenth of the 16-bit step.
        EXPECT_LT(worst, 2e-6) << pair << ": blocks differ from the streaming conversion";
    }
}

// Short links, the target rate itself, a link shorter than one output frame.
TEST(RateConverter, EdgeLengths) {
    struct Case {
        int64_t frames, from, to;
    } cases[] = {{1, 8000, 96000}, {1, 96000, 8000}, {13, 44100, 48000}, {5000, 48000, 48000}, {0, 22050, 44100}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.frames) + " frames, " + PairName(c.from, c.to);
        Planes input(1, c.frames);
        for (int64_t i = 0; i < c.frames; ++i) input.data[0][i] = 0.25f * static_cast<float>(std::sin(0.01 * i));
        kdreader::RateConverter converter;
        ASSERT_TRUE(converter.Prepare(c.from, c.to, 1, c.frames)) << name;
        EXPECT_EQ(converter.OutputFrames(), kdreader::ConvertedLength(c.frames, c.from, c.to)) << name;
        Planes stream(1, converter.OutputFrames());
        std::vector<const float*> in = input.In();
        std::vector<float*> out = stream.Out();
        ASSERT_TRUE(converter.ConvertStream(in.data(), out.data())) << name;
        const Planes blocks = ConvertBlocks(converter, input, InOrder(converter));
        for (int64_t i = 0; i < converter.OutputFrames(); ++i)
            ASSERT_NEAR(blocks.data[0][i], stream.data[0][i], 2e-6) << name << ", frame " << i;
        if (c.from == c.to) {
            EXPECT_TRUE(blocks.data == input.data) << name << ": not a plain copy";
        }
    }
}

// Converts a mono signal block by block (the converter as the reader uses
// it) and returns the output as doubles.
std::vector<double> Resample(int64_t from, int64_t to, const std::vector<float>& signal) {
    kdreader::RateConverter converter;
    EXPECT_TRUE(converter.Prepare(from, to, 1, static_cast<int64_t>(signal.size())));
    Planes input(1, 0);
    input.data[0] = signal;
    const Planes out = ConvertBlocks(converter, input, InOrder(converter));
    return std::vector<double>(out.data[0].begin(), out.data[0].end());
}

constexpr double kAmplitude = 0.5;

// The quality the reader promises: tones in the passband (up to 90% of the
// lower rate's Nyquist frequency) keep their level within 0.1 dB and come
// out with everything else (images, aliases, noise) below -100 dB; tones
// above the target's Nyquist frequency (aliases-to-be) come out below
// -100 dB.
TEST(RateConverter, TonesStayClean) {
    for (int64_t from : kRates)
        for (int64_t to : kRates) {
            if (from == to) continue;
            const std::string pair = PairName(from, to);
            const double nyquist = std::min(from, to) / 2.0;
            const int64_t frames = from / 2;
            std::vector<double> tones = {20,           0.05 * nyquist, 0.3 * nyquist, 0.6 * nyquist, 0.8 * nyquist,
                                         0.9 * nyquist};
            for (double f : tones) {
                std::vector<float> signal(static_cast<std::size_t>(frames));
                for (int64_t i = 0; i < frames; ++i)
                    signal[i] = static_cast<float>(kAmplitude * std::sin(2 * kPi * f * i / from));
                const std::vector<double> out = Resample(from, to, signal);
                // The middle, away from the link's edges.
                const std::size_t a = out.size() / 8, n = out.size() - 2 * a;
                const kdtest::ToneFit fit = kdtest::FitTone(out.data() + a, n, f, to);
                EXPECT_LT(std::fabs(kdtest::Decibels(fit.amplitude / kAmplitude)), 0.1) << pair << ", " << f << " Hz";
                EXPECT_LT(kdtest::Decibels(fit.residual * std::sqrt(2.0) / kAmplitude), -100)
                    << pair << ", " << f << " Hz";
            }
            if (to > from) continue;
            for (double share : {1.0, 1.2, 1.6, 1.98}) {
                const double f = std::min(share * to / 2, 0.99 * from / 2);
                std::vector<float> signal(static_cast<std::size_t>(frames));
                for (int64_t i = 0; i < frames; ++i)
                    signal[i] = static_cast<float>(kAmplitude * std::sin(2 * kPi * f * i / from));
                const std::vector<double> out = Resample(from, to, signal);
                const std::size_t a = out.size() / 8;
                double energy = 0;
                for (std::size_t i = a; i < out.size() - a; ++i) energy += out[i] * out[i];
                const double rms = std::sqrt(energy / static_cast<double>(out.size() - 2 * a));
                EXPECT_LT(kdtest::Decibels(rms * std::sqrt(2.0) / kAmplitude), -100)
                    << pair << ", alias of " << f << " Hz";
            }
        }
}

// A logarithmic sweep from 20 Hz to 99% of the source's Nyquist frequency
// in two seconds, faded out over its last 50 ms (an abrupt end would be a
// click, whose spectrum is everywhere), followed in stretches of 10 ms of
// output: in the passband its level stays within 0.1 dB and what is not the
// sweep below -100 dB; once the sweep has been above the target's Nyquist
// frequency for longer than the filter reaches, the output stays below
// -100 dB.
TEST(RateConverter, SweepStaysClean) {
    for (int64_t from : kRates)
        for (int64_t to : kRates) {
            if (from == to) continue;
            const std::string pair = PairName(from, to);
            const double seconds = 2, fade = 0.05, f0 = 20, f1 = 0.99 * from / 2, k = std::log(f1 / f0) / seconds;
            auto phase = [&](double t) { return 2 * kPi * f0 * (std::exp(k * t) - 1) / k; };
            auto frequency = [&](double t) { return f0 * std::exp(k * t); };
            const int64_t frames = static_cast<int64_t>(seconds * from);
            std::vector<float> signal(static_cast<std::size_t>(frames));
            for (int64_t i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / from, left = seconds - t;
                const double gain = left < fade ? 0.5 - 0.5 * std::cos(kPi * left / fade) : 1.0;
                signal[i] = static_cast<float>(kAmplitude * gain * std::sin(phase(t)));
            }
            const std::vector<double> out = Resample(from, to, signal);
            const double passband = 0.9 * std::min(from, to) / 2, reach = 0.05;
            const std::size_t stretch = static_cast<std::size_t>(to / 100);
            const std::size_t end = static_cast<std::size_t>((seconds - fade) * to);
            double worstLevel = 0, worstRest = -300, worstAlias = -300;
            for (std::size_t start = stretch; start + stretch <= end; start += stretch) {
                const double t0 = static_cast<double>(start) / to, t1 = static_cast<double>(start + stretch) / to;
                if (frequency(t1) <= passband) {
                    const kdtest::ToneFit fit = kdtest::FitPhase(out.data() + start, stretch, [&](std::size_t n) {
                        return phase(static_cast<double>(start + n) / to);
                    });
                    worstLevel = std::max(worstLevel, std::fabs(kdtest::Decibels(fit.amplitude / kAmplitude)));
                    worstRest = std::max(worstRest, kdtest::Decibels(fit.residual * std::sqrt(2.0) / kAmplitude));
                } else if (to < from && frequency(t0 - reach) >= to / 2.0) {
                    double energy = 0;
                    for (std::size_t i = start; i < start + stretch; ++i) energy += out[i] * out[i];
                    worstAlias = std::max(worstAlias, kdtest::Decibels(std::sqrt(2 * energy / stretch) / kAmplitude));
                }
            }
            EXPECT_LT(worstLevel, 0.1) << pair;
            EXPECT_LT(worstRest, -100) << pair;
            if (to < from) {
                EXPECT_LT(worstAlias, -100) << pair;
            }
        }
}

}  // namespace
