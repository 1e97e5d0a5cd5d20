// reference_timeline.h - the yardsticks for what Read delivers: a file's
// plain decode with libvorbisfile directly, and the comparison of a damaged
// file's decode with the decode of the file before the damage.
#ifndef KD_TESTS_READER_REFERENCE_TIMELINE_H
#define KD_TESTS_READER_REFERENCE_TIMELINE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kdtest {

struct Timeline {
    int channels = 0;  // of the first link
    int64_t totalFrames = 0;
    // totalFrames frames in the first link's layout, every chunk right
    // after the previous one (silence where the decode ends early); links
    // with other channel counts mixed as the reader mixes them.
    std::vector<unsigned char> pcm;
};

// Decodes the whole file from its first byte with ov_read: on a well-formed
// file whose links share one rate, the timeline itself.
Timeline ReferenceTimeline(const std::string& path);

// The timeline of a well-formed chain at any rates: each link decoded on
// its own with ov_read_float; a link at the first link's rate as it is, a
// link at another rate converted to it block by block with the reader's
// rate converter; each mixed into the first link's layout and converted to
// 16 bits as the reader does. The blocks are what the reader computes from
// the same frames, so what this tests is where the reader takes them from.
Timeline ChainReference(const std::string& path);

// How a damaged file's decode `got` compares with the decode of the same
// file before the damage, frame by frame over the frames both have.
struct AgainstTruth {
    int64_t wrong = 0;  // frames with audio that is not the truth's
    int64_t firstWrong = -1;
    int64_t lost = 0;  // silent frames where the truth has audio
    int64_t firstLost = -1;
    int64_t lastLost = -1;
};
AgainstTruth CompareWithTruth(const std::vector<unsigned char>& got, const std::vector<unsigned char>& truth,
                              int channels);

}  // namespace kdtest

#endif
