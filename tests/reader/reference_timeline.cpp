// reference_timeline.cpp - see reference_timeline.h.
#include "reference_timeline.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "reader/channel_mix.h"

namespace kdtest {

Timeline ReferenceTimeline(const std::string& path) {
    Timeline timeline;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        ADD_FAILURE() << "reference decoder cannot open " << path;
        return timeline;
    }
    timeline.channels = ov_info(&vf, 0)->channels;
    timeline.totalFrames = ov_pcm_total(&vf, -1);
    const std::size_t frameBytes = static_cast<std::size_t>(timeline.channels) * 2;
    timeline.pcm.assign(static_cast<std::size_t>(timeline.totalFrames) * frameBytes, 0);
    bool mixed = false;
    for (int link = 1; link < ov_streams(&vf); ++link) mixed |= ov_info(&vf, link)->channels != timeline.channels;

    // From the first page: the library can leave its decoder past a first
    // link of one audio page after opening.
    ov_raw_seek(&vf, 0);
    std::vector<unsigned char> chunk(8192 * frameBytes);
    int64_t at = 0;
    for (;;) {
        int link;
        long frames;
        if (mixed) {
            float** pcm;
            frames = ov_read_float(&vf, &pcm, 8192, &link);
            if (frames > 0)
                kdreader::MixToInt16(pcm, ov_info(&vf, -1)->channels, frames, chunk.data(), timeline.channels);
        } else {
            long bytes = ov_read(&vf, reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), 0, 2, 1,
                                 &link);
            frames = bytes > 0 ? bytes / static_cast<long>(frameBytes) : bytes;
        }
        if (frames == OV_HOLE) continue;
        if (frames <= 0) break;
        const int64_t fit = std::min<int64_t>(frames, timeline.totalFrames - at);
        if (fit <= 0) break;
        std::memcpy(timeline.pcm.data() + at * frameBytes, chunk.data(), static_cast<std::size_t>(fit) * frameBytes);
        at += fit;
    }
    ov_clear(&vf);
    return timeline;
}

AgainstTruth CompareWithTruth(const std::vector<unsigned char>& got, const std::vector<unsigned char>& truth,
                              int channels) {
    AgainstTruth result;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    const int64_t frames = static_cast<int64_t>(std::min(got.size(), truth.size()) / frameBytes);
    auto silent = [frameBytes](const unsigned char* frame) {
        return std::all_of(frame, frame + frameBytes, [](unsigned char b) { return b == 0; });
    };
    for (int64_t f = 0; f < frames; ++f) {
        const unsigned char* g = got.data() + f * frameBytes;
        const unsigned char* t = truth.data() + f * frameBytes;
        if (std::memcmp(g, t, frameBytes) == 0) continue;
        if (!silent(g)) {
            if (result.wrong++ == 0) result.firstWrong = f;
        } else {
            if (result.lost++ == 0) result.firstLost = f;
            result.lastLost = f;
        }
    }
    return result;
}

}  // namespace kdtest
