// channel_mix.cpp - up- and down-mixing between the Vorbis channel orders.
#include "reader/channel_mix.h"

#include <emmintrin.h>

#include <cstring>

namespace kdreader {
namespace {

enum Position { FL, FR, FC, LFE, SL, SR, RL, RR, RC, kPositionCount };

constexpr int kMaxOrderedChannels = 8;
constexpr float kMinus3dB = 0.70710678f;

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

// Gains of a target-by-source mix for ordered layouts.
struct MixMatrix {
    float gain[kMaxOrderedChannels][kMaxOrderedChannels] = {};
};

int IndexOf(const Position* order, int channels, Position p) {
    for (int i = 0; i < channels; ++i)
        if (order[i] == p) return i;
    return -1;
}

// Adds source channel `s` at `p` to the target, trying the positions of
// `fallbacks` in turn when the target lacks `p`.
void Route(MixMatrix& m, int s, Position p, const Position* target, int targetChannels) {
    int direct = IndexOf(target, targetChannels, p);
    if (direct >= 0) {
        m.gain[direct][s] += 1.0f;
        return;
    }
    if (p == LFE) return;
    if (targetChannels == 1) {
        m.gain[0][s] += kMinus3dB;
        return;
    }
    auto add = [&](Position to, float g) {
        int t = IndexOf(target, targetChannels, to);
        if (t < 0) return false;
        m.gain[t][s] += g;
        return true;
    };
    switch (p) {
        case FC:
            add(FL, kMinus3dB);
            add(FR, kMinus3dB);
            break;
        case SL:
            if (!add(RL, 1.0f)) add(FL, kMinus3dB);
            break;
        case SR:
            if (!add(RR, 1.0f)) add(FR, kMinus3dB);
            break;
        case RL:
            if (!add(SL, 1.0f)) add(FL, kMinus3dB);
            break;
        case RR:
            if (!add(SR, 1.0f)) add(FR, kMinus3dB);
            break;
        case RC:
            if (!(add(RL, kMinus3dB) && add(RR, kMinus3dB)) && !(add(SL, kMinus3dB) && add(SR, kMinus3dB))) {
                add(FL, kMinus3dB);
                add(FR, kMinus3dB);
            }
            break;
        default:
            break;
    }
}

MixMatrix BuildMatrix(int sourceChannels, int targetChannels) {
    MixMatrix m;
    const Position* source = kOrders[sourceChannels - 1];
    const Position* target = kOrders[targetChannels - 1];
    for (int s = 0; s < sourceChannels; ++s) {
        if (sourceChannels == 1) {
            for (int t = 0; t < targetChannels; ++t) m.gain[t][s] = 1.0f;
        } else {
            Route(m, s, source[s], target, targetChannels);
        }
    }
    return m;
}

int16_t Clip(int value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<int16_t>(value);
}

}  // namespace

int16_t ConvertSample(float sample) {
    // As the decoder's 16-bit output: scale in single precision, round to
    // nearest with the SSE2 conversion (out-of-range values give INT_MIN),
    // then clip.
    double scaled = sample * 32768.f;
    return Clip(_mm_cvtsd_si32(_mm_load_sd(&scaled)));
}

void MixToInt16(const float* const* source, int sourceChannels, long frames, unsigned char* target,
                int targetChannels) {
    auto store = [target, targetChannels](long frame, int channel, float value) {
        int16_t sample = ConvertSample(value);
        std::memcpy(target + (frame * targetChannels + channel) * 2, &sample, 2);
    };
    if (sourceChannels <= 0 || targetChannels <= 0) return;
    if (sourceChannels == targetChannels) {
        // The same layout: exactly what the decoder's 16-bit output gives.
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < targetChannels; ++c) store(f, c, source[c][f]);
        return;
    }
    if (sourceChannels > kMaxOrderedChannels || targetChannels > kMaxOrderedChannels) {
        for (long f = 0; f < frames; ++f)
            for (int t = 0; t < targetChannels; ++t) {
                float v = sourceChannels == 1 ? source[0][f] : (t < sourceChannels ? source[t][f] : 0.0f);
                store(f, t, v);
            }
        return;
    }
    const MixMatrix m = BuildMatrix(sourceChannels, targetChannels);
    for (long f = 0; f < frames; ++f) {
        for (int t = 0; t < targetChannels; ++t) {
            float v = 0.0f;
            for (int s = 0; s < sourceChannels; ++s) v += m.gain[t][s] * source[s][f];
            store(f, t, v);
        }
    }
}

}  // namespace kdreader
