// wav.h - the files that decode writes: WAV, RF64 beyond the 4 GiB that a
// RIFF size can state, and the one table that puts each Vorbis channel on
// the speaker a WAV player gives it.
#ifndef KD_TOOLS_KDOGG_WAV_H
#define KD_TOOLS_KDOGG_WAV_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kd_ogg_reader/kd_ogg_reader.h"

namespace kdogg {

// Where a stream's channels go in a WAV file. The reader delivers them in
// the Vorbis I order; WAV files hold them in the order of the speaker bits
// of their channel mask.
struct SpeakerLayout {
    int channels = 0;
    // The WAVE_FORMAT_EXTENSIBLE channel mask; 0 for mono and stereo (which
    // keep the plain PCM header) and for more than 8 channels, whose order
    // the Vorbis I specification leaves to the application.
    uint32_t mask = 0;
    // source[w] is the Vorbis channel that becomes WAV channel w.
    std::vector<int> source;
    bool Reorders() const;
};

SpeakerLayout LayoutFor(int channels);

// Puts `frames` interleaved 16-bit frames from the Vorbis order into the
// layout's WAV order, in place.
void ToWavOrder(const SpeakerLayout& layout, unsigned char* pcm, std::size_t frames);

// The header of a WAV file of `dataBytes` PCM bytes (`frames` frames) in
// `format`: a plain PCM header for one or two channels, an extensible one
// with the layout's mask for more, and RF64 (EBU Tech 3306) when the file
// would pass the 4 GiB that a RIFF header can state.
std::vector<unsigned char> WavHeader(const WAVEFORMATEX& format, const SpeakerLayout& layout, uint64_t dataBytes,
                                     uint64_t frames);

}  // namespace kdogg

#endif
