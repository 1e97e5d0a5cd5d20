// stream_description.cpp - see stream_description.h.
#include "reader/stream_description.h"

#include <cstdio>

namespace kdreader {

// Formats three numeric fields of the record into its fixed text buffer; 48000, 6 channels and 192
// give "48000 Hz, Stereo, 192 kBit/s".
void BuildDescription(AudioReaderInfo& info) {
    const char* layout = info.waveFormat.nChannels == 1 ? "Mono" : "Stereo";
    std::snprintf(info.description, sizeof(info.description), "%d Hz, %s, %d kBit/s",
                  static_cast<int>(info.waveFormat.nSamplesPerSec), layout, static_cast<int>(info.bitrateKbit));
}

}  // namespace kdreader
