// reference_decode.cpp - see reference_decode.h.
#include "support/reference_decode.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

namespace kdtest {
namespace {

// Decodes Ogg Vorbis files with libvorbisfile into interleaved 16-bit samples. Both public
// functions open the file, set the position and let ReadAll collect bytes up to a limit, the end
// or an error; a negative limit means no limit. After a successful open, ov_clear frees the
// decoder and closes the file.
std::vector<unsigned char> ReadAll(OggVorbis_File& vf, int64_t maxBytes) {
    std::vector<unsigned char> out;
    char buffer[8192];
    int bitstream;
    while (maxBytes < 0 || static_cast<int64_t>(out.size()) < maxBytes) {
        int want = sizeof buffer;
        // With a limit of 10000, the first call asks for 8192 bytes; if it gets them all, the next
        // asks for 1808.
        if (maxBytes >= 0 && maxBytes - static_cast<int64_t>(out.size()) < want)
            want = static_cast<int>(maxBytes - static_cast<int64_t>(out.size()));
        long n = ov_read(&vf, buffer, want, 0, 2, 1, &bitstream);
        // A hole is a gap in the data, after which reading can go on; other negative results end
        // the loop.
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

}  // namespace

ReferenceStream DecodeReference(const std::string& path) {
    ReferenceStream stream;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        ADD_FAILURE() << "reference decoder cannot open " << path;
        return stream;
    }
    // The library can leave the decoder past a first link of one audio
    // page after opening; the yardstick decodes every link from the start.
    ov_raw_seek(&vf, 0);
    // -1 selects the current link, which is the first one after the seek.
    vorbis_info* info = ov_info(&vf, -1);
    stream.channels = info->channels;
    stream.rate = info->rate;
    stream.totalFrames = ov_pcm_total(&vf, -1);
    stream.bitrate = ov_bitrate(&vf, -1);
    stream.pcm = ReadAll(vf, -1);
    ov_clear(&vf);
    return stream;
}

std::vector<unsigned char> DecodeReferenceRange(const std::string& path, int64_t start, int64_t frames) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        ADD_FAILURE() << "reference decoder cannot open " << path;
        return {};
    }
    int channels = ov_info(&vf, -1)->channels;
    std::vector<unsigned char> out;
    // Two bytes per sample: 100 stereo frames are 400 bytes. A failed seek gives an empty result.
    if (ov_pcm_seek(&vf, start) == 0) out = ReadAll(vf, frames * channels * 2);
    ov_clear(&vf);
    return out;
}

}  // namespace kdtest
