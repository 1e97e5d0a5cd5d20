// channel_mix.cpp - up- and down-mixing between the Vorbis channel orders.
#include "reader/channel_mix.h"

#include <algorithm>
#include <cstring>

#include "fast_paths.h"

namespace kdreader {
namespace {

// Turns a pair of channel counts into a sparse list of gains and applies it to planar float audio.
// For differing counts of up to eight with more than one source channel, Router places each source
// in a dense Table, which the constructor scales and stores as terms_; the other cases fill terms_
// directly. Apply then only walks that list, so the layout is decided once, at construction.
// MixToInt16 builds a mix for the call and runs it through a fixed buffer in chunks, converting
// each to 16 bits; equal counts go straight to the conversion.
enum Position { FL, FR, FC, LFE, SL, SR, RL, RR, RC };

constexpr int kMaxOrderedChannels = 8;
constexpr float kMinus3dB = 0.70710678f;
constexpr float kMinus6dB = 0.5f;

// Channel orders of the Vorbis I format for one to eight channels.
constexpr Position kOrders[kMaxOrderedChannels][kMaxOrderedChannels] = {
    {FC},
    {FL, FR},
    {FL, FC, FR},
    {FL, FR, RL, RR},
    {FL, FC, FR, RL, RR},
    {FL, FC, FR, RL, RR, LFE},
    {FL, FC, FR, SL, SR, RC, LFE},
    {FL, FC, FR, SL, SR, RL, RR, LFE},
};

// A target-by-source table of gains, built before it is made sparse.
struct Table {
    // Indexed target first. Each source has its own column, so sources folded into one target stay
    // apart until the row is summed.
    float gain[kMaxOrderedChannels][kMaxOrderedChannels] = {};
};

class Router {
public:
    // The order row is picked without a check, so targetChannels must be 1 to 8; ChannelMix has
    // dealt with larger counts before it builds a Router.
    Router(Table& table, int targetChannels)
        : table_(table), order_(kOrders[targetChannels - 1]), count_(targetChannels) {}

    // Adds source channel `s` at position `p` to the target.
    void Route(int s, Position p) {
        // Add fails only where the target lacks the position, so everything below is a fallback.
        // LFE has none: six channels into two drop it.
        if (Add(s, p, 1.0f) || p == LFE) return;
        const bool mono = count_ == 1;
        switch (p) {
            case FC:
                // Reached for targets of two or four channels, the orders without FC; both have FL
                // and FR.
                Add(s, FL, kMinus3dB);
                Add(s, FR, kMinus3dB);
                break;
            case FL:
            case FR:
                Add(s, FC, kMinus3dB);  // only a mono target lacks them
                break;
            case SL:
            case SR:
            case RL:
            case RR: {
                const bool left = p == SL || p == RL;
                const Position other = p == SL ? RL : p == SR ? RR : p == RL ? SL : SR;
                // Seven channels into six: SL lands in RL at full level.
                if (Add(s, other, 1.0f)) break;
                // Targets of four or more channels have a side or a rear pair, so only one to
                // three channels get this far.
                if (mono)
                    Add(s, FC, kMinus6dB);
                else
                    Add(s, left ? FL : FR, kMinus3dB);
                break;
            }
            case RC:
                // An eight-channel target has both pairs; the rears win by being tested first.
                if (Has(RL) && Has(RR)) {
                    Add(s, RL, kMinus3dB), Add(s, RR, kMinus3dB);
                } else if (Has(SL) && Has(SR)) {
                    Add(s, SL, kMinus3dB), Add(s, SR, kMinus3dB);
                } else if (mono) {
                    Add(s, FC, kMinus3dB);
                } else {
                    Add(s, FL, kMinus3dB), Add(s, FR, kMinus3dB);
                }
                break;
            default:
                break;
        }
    }

private:
    int IndexOf(Position p) const {
        // The bound matters: unused entries of a row are zero, which is FL, so a search past
        // count_ would find FL in a mono target.
        for (int i = 0; i < count_; ++i)
            if (order_[i] == p) return i;
        return -1;
    }
    bool Has(Position p) const { return IndexOf(p) >= 0; }
    bool Add(int s, Position p, float g) {
        const int t = IndexOf(p);
        if (t < 0) return false;
        table_.gain[t][s] += g;
        return true;
    }

    Table& table_;
    const Position* order_;
    int count_;
};

}  // namespace

ChannelMix::ChannelMix(int sourceChannels, int targetChannels)
    : sourceChannels_(sourceChannels), targetChannels_(targetChannels) {
    // The term list stays empty here, so Apply leaves the target untouched and Gain gives 0.
    if (sourceChannels < 1 || sourceChannels > kMaxChannels || targetChannels < 1 || targetChannels > kMaxChannels)
        return;
    auto add = [this](int t, int s, float g) {
        // No bound test is needed: the direct cases add at most 255 terms and the table at most
        // 64, and terms_ holds 510.
        terms_[termCount_++] = {static_cast<uint8_t>(t), static_cast<uint8_t>(s), g};
    };
    if (sourceChannels == targetChannels) {
        for (int c = 0; c < targetChannels; ++c) add(c, c, 1.0f);
        return;
    }
    // Tested before the routing, which would put a mono source into FC alone where the target has
    // one.
    if (sourceChannels == 1) {
        for (int t = 0; t < targetChannels; ++t) add(t, 0, 1.0f);
        return;
    }
    if (sourceChannels > kMaxOrderedChannels || targetChannels > kMaxOrderedChannels) {
        // No defined order: channel by channel, the surplus folded round.
        // Each target channel t takes the sources t, t + T, t + 2T, ...
        const float g = 1.0f / static_cast<float>((sourceChannels + targetChannels - 1) / targetChannels);
        // Ten channels into four: (10 + 3) / 4 is 3, so g is 1/3; target 0 takes sources 0, 4 and
        // 8, target 2 takes 2 and 6. With fewer sources than targets g is 1 and the surplus
        // targets get no term.
        for (int t = 0; t < targetChannels; ++t)
            for (int s = t; s < sourceChannels; s += targetChannels) add(t, s, g);
        return;
    }
    Table table;
    Router router(table, targetChannels);
    for (int s = 0; s < sourceChannels; ++s) router.Route(s, kOrders[sourceChannels - 1][s]);
    // Starting at 1 keeps the scaling from raising a level. Six channels into two: FL sums to 1 +
    // 0.7071 + 0.7071 = 2.4142, so its gains become 0.4142, 0.2929 and 0.2929.
    float largest = 1.0f;
    for (int t = 0; t < targetChannels; ++t) {
        float sum = 0;
        for (int s = 0; s < sourceChannels; ++s) sum += table.gain[t][s];
        largest = std::max(largest, sum);
    }
    for (int t = 0; t < targetChannels; ++t)
        for (int s = 0; s < sourceChannels; ++s)
            if (table.gain[t][s] != 0) add(t, s, table.gain[t][s] / largest);  // largest is 1 at the least
}

float ChannelMix::Gain(int target, int source) const {
    for (int i = 0; i < termCount_; ++i)
        if (terms_[i].target == target && terms_[i].source == source) return terms_[i].gain;
    return 0.0f;
}

void ChannelMix::Apply(const float* const* source, long frames, float* const* target) const {
    if (frames <= 0 || termCount_ == 0) return;
    if (sourceChannels_ == targetChannels_) {
        for (int c = 0; c < targetChannels_; ++c)
            if (target[c] != source[c])
                std::memcpy(target[c], source[c], static_cast<std::size_t>(frames) * sizeof(float));
        return;
    }
    // The terms only add, so the planes must start at zero; a target without terms stays silent
    // this way.
    for (int t = 0; t < targetChannels_; ++t) std::fill(target[t], target[t] + frames, 0.0f);
    // A target channel with one gain of 1 is a copy: 0 + x is x.
    for (int i = 0; i < termCount_; ++i) {
        const Term& term = terms_[i];
        const float* in = source[term.source];
        float* out = target[term.target];
        for (long f = 0; f < frames; ++f) out[f] += term.gain * in[f];
    }
}

void MixToInt16(const float* const* source, int sourceChannels, long frames, unsigned char* target,
                int targetChannels) {
    if (sourceChannels <= 0 || targetChannels <= 0 || frames <= 0) return;
    if (sourceChannels == targetChannels) {
        // The same layout: exactly what the decoder's 16-bit output gives.
        kd_fast_float_to_s16(source, targetChannels, frames, target);
        return;
    }
    const ChannelMix mix(sourceChannels, targetChannels);
    // A chunk of mixed frames at a time, in a buffer of fixed size.
    constexpr long kBufferSamples = 8192;
    float buffer[kBufferSamples];
    // Stereo gives 4096 frames a chunk, six channels 1365 (8190 samples used), so the planes laid
    // end to end fit the buffer.
    const long chunk = kBufferSamples / std::min(targetChannels, ChannelMix::kMaxChannels);
    float* planes[ChannelMix::kMaxChannels];
    const float* in[ChannelMix::kMaxChannels];
    const int sources = std::min(sourceChannels, ChannelMix::kMaxChannels);
    const int targets = std::min(targetChannels, ChannelMix::kMaxChannels);
    for (int t = 0; t < targets; ++t) planes[t] = buffer + t * chunk;
    for (long done = 0; done < frames; done += chunk) {
        const long n = std::min(chunk, frames - done);
        for (int s = 0; s < sources; ++s) in[s] = source[s] + done;
        mix.Apply(in, n, planes);
        // The offset is in bytes, two per sample: the second stereo chunk starts at 4096 * 2 * 2 =
        // 16384.
        kd_fast_float_to_s16(planes, targets, n, target + done * targets * 2);
    }
}

}  // namespace kdreader
