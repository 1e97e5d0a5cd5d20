// reference_timeline.cpp - see reference_timeline.h.
#include "reference_timeline.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "reader/channel_mix.h"

namespace kdtest {

Timeline ReferenceTimeline(const std::string& path, Placement placement) {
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
    int64_t expected = 0;  // where the next chunk lies if nothing jumps
    int64_t placed = 0;    // frames before this are placed for good
    bool afterHole = false;
    int lastLink = -1;  // of the last chunk
    int64_t shift = 0;     // frames the decoder counted that were dropped
    // Where the first link's granule positions start above 0 (a stream cut
    // from a longer one), the decoder counts that link from 0 after the
    // raw seek until it meets a granule position, and from then on reports
    // the granule positions themselves: frame N of the timeline is granule
    // position N + start.
    const int64_t start = vf.pcmlengths != nullptr ? vf.pcmlengths[0] : 0;
    bool countsGranules = false;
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
        if (frames == OV_HOLE) {
            afterHole = lastLink == vf.current_link;  // after audio of the same link
            continue;
        }
        if (frames <= 0) break;
        lastLink = link;
        if (afterHole && placement == Placement::ByPosition) {
            // The packet after a hole overlaps with audio that is gone; the
            // decoder counts it, a seek past the hole does not. Chunks of
            // 8192 frames hold a whole packet.
            afterHole = false;
            shift += frames;
            continue;
        }
        int64_t first = expected;
        const int64_t tell = ov_pcm_tell(&vf);
        if (placement == Placement::ByPosition && tell >= frames) {
            first = tell - frames;
            if (link == 0 && start > 0) {
                if (!countsGranules && first - shift == expected + start) countsGranules = true;
                if (countsGranules) first -= start;
            }
        }
        if (shift != 0) {
            if (first - shift == expected)
                first -= shift;
            else
                shift = 0;  // placed by a granule position again
        }
        if (first != expected) ++timeline.jumps;
        expected = first + frames;
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t at = first + i;
            if (at < placed || at >= timeline.totalFrames) continue;
            std::memcpy(timeline.pcm.data() + at * frameBytes, chunk.data() + i * frameBytes, frameBytes);
            placed = at + 1;
        }
    }
    ov_clear(&vf);
    return timeline;
}

}  // namespace kdtest
