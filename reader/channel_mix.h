// channel_mix.h - delivering a chained file's links in one channel layout.
//
// A host sees one PCM format per file: the first link's. A later link with
// another channel count is mixed into that layout while it is converted to
// 16 bits, so the host never receives frames that its format record does not
// describe and the frame position stays exact.
#ifndef KD_READER_CHANNEL_MIX_H
#define KD_READER_CHANNEL_MIX_H

#include <cstdint>

namespace kdreader {

// Converts `frames` frames of planar float PCM with `sourceChannels`
// channels into interleaved signed 16-bit PCM with `targetChannels`
// channels, using the rounding and clipping of the decoder's own 16-bit
// output. Mixing follows the Vorbis channel orders: a mono source feeds
// every channel; a channel that the target lacks is folded into its
// neighbours at -3 dB (LFE is dropped); a channel that the source lacks
// stays silent. Layouts above eight channels have no defined order and map
// channel by channel. Allocates nothing.
// `target` needs no alignment.
void MixToInt16(const float* const* source, int sourceChannels, long frames, unsigned char* target,
                int targetChannels);

// The decoder's float-to-16-bit conversion of one sample.
int16_t ConvertSample(float sample);

}  // namespace kdreader

#endif
