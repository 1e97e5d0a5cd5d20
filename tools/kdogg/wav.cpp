// wav.cpp - see wav.h.
#include "wav.h"

#include <cstring>

namespace kdogg {
namespace {

// Speaker bits of a WAVE_FORMAT_EXTENSIBLE channel mask.
constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kFrontCenter = 0x4, kLowFrequency = 0x8, kBackLeft = 0x10,
                   kBackRight = 0x20, kBackCenter = 0x100, kSideLeft = 0x200, kSideRight = 0x400;

// The Vorbis I channel order for 3 to 8 channels, each channel named by
// its speaker. The mask is their union, and the WAV order is the order of
// their bits, which gives the masks of the usual layouts: 3.0 (0x7), quad
// (0x33), 5.0 (0x37), 5.1 (0x3F), 6.1 (0x70F) and 7.1 surround (0x63F).
constexpr uint32_t kVorbisOrder[][8] = {
    /* 3 */ {kFrontLeft, kFrontCenter, kFrontRight},
    /* 4 */ {kFrontLeft, kFrontRight, kBackLeft, kBackRight},
    /* 5 */ {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight},
    /* 6 */ {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight, kLowFrequency},
    /* 7 */ {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackCenter, kLowFrequency},
    /* 8 */ {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackLeft, kBackRight, kLowFrequency},
};
constexpr int kFirstMapped = 3, kLastMapped = 8;

constexpr uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM, as its bytes lie in the file.
constexpr unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int BitsBelow(uint32_t mask, uint32_t bit) {
    int count = 0;
    for (uint32_t b = 1; b < bit; b <<= 1) count += (mask & b) != 0;
    return count;
}

class Writer {
public:
    void Tag(const char* fourcc) { bytes_.insert(bytes_.end(), fourcc, fourcc + 4); }
    void U16(uint32_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void Bytes(const unsigned char* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    std::vector<unsigned char>& Result() { return bytes_; }

private:
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    std::vector<unsigned char> bytes_;
};

}  // namespace

bool SpeakerLayout::Reorders() const {
    for (std::size_t w = 0; w < source.size(); ++w)
        if (source[w] != static_cast<int>(w)) return true;
    return false;
}

SpeakerLayout LayoutFor(int channels) {
    SpeakerLayout layout;
    layout.channels = channels;
    for (int c = 0; c < channels; ++c) layout.source.push_back(c);
    if (channels < kFirstMapped || channels > kLastMapped) return layout;
    const uint32_t* speakers = kVorbisOrder[channels - kFirstMapped];
    for (int c = 0; c < channels; ++c) layout.mask |= speakers[c];
    for (int c = 0; c < channels; ++c) layout.source[BitsBelow(layout.mask, speakers[c])] = c;
    return layout;
}

void ToWavOrder(const SpeakerLayout& layout, unsigned char* pcm, std::size_t frames) {
    if (!layout.Reorders()) return;
    const std::size_t frameBytes = static_cast<std::size_t>(layout.channels) * 2;
    unsigned char frame[2 * kLastMapped];
    for (std::size_t f = 0; f < frames; ++f, pcm += frameBytes) {
        std::memcpy(frame, pcm, frameBytes);
        for (int w = 0; w < layout.channels; ++w) std::memcpy(pcm + 2 * w, frame + 2 * layout.source[w], 2);
    }
}

std::vector<unsigned char> WavHeader(const WAVEFORMATEX& format, const SpeakerLayout& layout, uint64_t dataBytes,
                                     uint64_t frames) {
    const bool extensible = format.nChannels > 2;
    const uint32_t fmtBytes = extensible ? 40 : 16;
    constexpr uint32_t kDs64Bytes = 28;
    // What the RIFF size would state: "WAVE", the fmt chunk and the data.
    const uint64_t riffBytes = 4 + (8 + fmtBytes) + 8 + dataBytes;
    const bool rf64 = riffBytes > 0xFFFFFFFFu;

    Writer w;
    if (rf64) {
        w.Tag("RF64");
        w.U32(0xFFFFFFFFu);
        w.Tag("WAVE");
        w.Tag("ds64");
        w.U32(kDs64Bytes);
        w.U64(riffBytes + 8 + kDs64Bytes);
        w.U64(dataBytes);
        w.U64(frames);
        w.U32(0);  // no table of other chunks' sizes
    } else {
        w.Tag("RIFF");
        w.U32(static_cast<uint32_t>(riffBytes));
        w.Tag("WAVE");
    }
    w.Tag("fmt ");
    w.U32(fmtBytes);
    w.U16(extensible ? kFormatExtensible : WAVE_FORMAT_PCM);
    w.U16(format.nChannels);
    w.U32(format.nSamplesPerSec);
    w.U32(format.nAvgBytesPerSec);
    w.U16(format.nBlockAlign);
    w.U16(format.wBitsPerSample);
    if (extensible) {
        w.U16(22);                     // the extension's size
        w.U16(format.wBitsPerSample);  // valid bits per sample
        w.U32(layout.mask);
        w.Bytes(kPcmSubFormat, sizeof kPcmSubFormat);
    }
    w.Tag("data");
    w.U32(rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes));
    return std::move(w.Result());
}

}  // namespace kdogg
