// reference_timeline.h - a file's timeline decoded with libvorbisfile
// directly: the yardstick for what Read delivers from any position.
#ifndef KD_TESTS_READER_REFERENCE_TIMELINE_H
#define KD_TESTS_READER_REFERENCE_TIMELINE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kdtest {

enum class Placement {
    // Every chunk where the decoder says it lies (ov_pcm_tell after the
    // call, less the chunk). Frames the decoder never gives are silence;
    // frames it places before frames already placed, or past the file's
    // length, are left out. The packet after a hole, which overlaps with
    // audio that is gone, is left out and not counted. In a first link
    // whose granule positions start above 0, positions are counted from
    // the link's first frame.
    ByPosition,
    // Every chunk right after the previous one: a plain decode.
    AsDecoded,
};

struct Timeline {
    int channels = 0;  // of the first link
    int64_t totalFrames = 0;
    // totalFrames frames in the first link's layout (silence where nothing
    // was placed); links with other channel counts mixed as the reader
    // mixes them.
    std::vector<unsigned char> pcm;
    // How often a chunk did not start where the previous one ended.
    int jumps = 0;
};

// Decodes the whole file from its first byte.
Timeline ReferenceTimeline(const std::string& path, Placement placement);

}  // namespace kdtest

#endif
