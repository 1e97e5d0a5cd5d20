// channel_mix.h - delivering a chained file's links in one channel layout.
//
// A host sees one PCM format per file: the first link's. A later link with
// another channel count is mixed into that layout, so the host never
// receives frames that its format record does not describe and the frame
// position stays exact. The mix is a float-to-float step on planar audio,
// so that it can run before or after a change of rate; MixToInt16 mixes
// and converts to 16 bits in one call.
//
// The gains (the table is in the public header, beside the channel orders):
//   - the same layout is no mix: every sample as it is;
//   - a mono link feeds every channel at full level, so each channel is
//     exactly the mono link's audio;
//   - otherwise, between the Vorbis I layouts of one to eight channels,
//     each channel goes to the channel of the same position when the target
//     has it, else is folded in as the usual downmix matrices do: a centre
//     into left and right at -3 dB (0.7071), left or right into a mono
//     target at -3 dB, a side channel into the rear one of its side at full
//     level when the target has it (and a rear into the side one), else
//     into the front of its side at -3 dB or a mono target at -6 dB (0.5),
//     the rear centre into both rears, both sides or both fronts at -3 dB
//     (into mono at -3 dB); LFE goes only to an LFE channel and is dropped
//     where the target has none. A channel that the link lacks stays
//     silent;
//   - where either layout has more than eight channels (no defined order),
//     source channel i goes to target channel i modulo the target's count;
//   - last, every gain is divided by the largest sum of gains into one
//     target channel, when that exceeds 1: one factor for the whole table,
//     so the mix keeps its balance, and full-scale input cannot exceed full
//     scale in any channel. Copies (a row with one gain of 1) stay exact.
#ifndef KD_READER_CHANNEL_MIX_H
#define KD_READER_CHANNEL_MIX_H

#include <cstdint>

namespace kdreader {

class ChannelMix {
public:
    static constexpr int kMaxChannels = 255;

    // The mix from `sourceChannels` to `targetChannels`, 1 to kMaxChannels
    // each; with other counts Apply writes nothing.
    ChannelMix(int sourceChannels, int targetChannels);

    int sourceChannels() const { return sourceChannels_; }
    int targetChannels() const { return targetChannels_; }
    // The gain from source channel `source` into target channel `target`.
    float Gain(int target, int source) const;

    // Mixes `frames` frames: `source` holds sourceChannels() planes,
    // `target` targetChannels() planes. The planes must not overlap, except
    // that a layout mixed into itself may be given the same planes.
    void Apply(const float* const* source, long frames, float* const* target) const;

private:
    struct Term {
        uint8_t target, source;
        float gain;
    };
    // Every non-zero gain, ordered by target and then source, so that each
    // target sample is summed in one fixed order.
    Term terms_[kMaxChannels * 2];
    int termCount_ = 0;
    int sourceChannels_, targetChannels_;
};

// Converts `frames` frames of planar float PCM with `sourceChannels`
// channels into interleaved signed 16-bit PCM with `targetChannels`
// channels: ChannelMix's mix, then the decoder's own 16-bit conversion
// (kd_fast_float_to_s16: rounding to nearest even, saturation), so the same
// layout gives exactly the decoder's output. Allocates nothing. `target`
// needs no alignment.
void MixToInt16(const float* const* source, int sourceChannels, long frames, unsigned char* target, int targetChannels);

}  // namespace kdreader

#endif
