// converted_links.h - the links of a chain whose rate is not the first
// link's, delivered at the first link's rate.
//
// The file's timeline counts frames at the first link's rate, so a link at
// another rate takes its length converted to that rate (ConvertedLength)
// and its frames come from the rate converter (rate_converter.h) in blocks:
// block j of the link's converted frames is computed from a window of the
// link's own frames, decoded by the engine from their positions on the
// link's timeline (silence where the engine places nothing), and is the
// same whatever was read before, so reading on and seeking give the same
// bytes here too. The block last computed is kept: reading on takes the
// rest of it, and the next block reuses the native frames the two windows
// share and decodes only the rest, reading on. A seek into such a link
// costs one block: decoding its window and converting it.
#ifndef KD_READER_CONVERTED_LINKS_H
#define KD_READER_CONVERTED_LINKS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/rate_converter.h"
#include "reader/timeline_engine.h"

namespace kdreader {

class ConvertedLinks {
public:
    // Sets up for the engine's links, delivered at `targetRate`; allocates
    // nothing for a file whose links all have that rate. False when memory
    // is exhausted.
    bool Attach(const TimelineEngine& engine, long targetRate);
    void Clear();
    // Forgets the block kept (after a fault that may have cut it short).
    void Forget() { blockLink_ = -1; }

    // Whether `link` is converted, and its length at the target rate.
    bool Converted(int link) const { return !links_.empty() && links_[static_cast<std::size_t>(link)] != nullptr; }
    int64_t Frames(int link) const;

    // Converted frames of `link` from frame `frame` on (of its converted
    // timeline): planar, `channels` planes of `frames` frames, valid until
    // the next call. False, with nothing, when the block cannot be computed
    // (the rate pair is refused, memory runs out, the file cannot be read):
    // the caller delivers silence for the `frames` frames named.
    struct Span {
        const float* const* planes;
        int channels;
        int64_t frames;
    };
    bool Get(TimelineEngine& engine, int link, int64_t frame, Span& span);

private:
    struct Link {
        long rate = 0;
        int channels = 0;
        int64_t nativeFrames = 0;
        int64_t frames = 0;
        bool tried = false;  // Prepare has been asked
        RateConverter converter;
    };

    bool Compute(TimelineEngine& engine, int link, Link& l, int64_t block);
    bool FetchNative(TimelineEngine& engine, int link, int64_t from, int64_t to, int channels);

    long targetRate_ = 0;
    std::vector<std::unique_ptr<Link>> links_;
    // The block last computed, and the native frames it was computed from.
    int blockLink_ = -1;
    int64_t block_ = -1;
    NativeWindow window_;
    std::vector<float> native_;
    std::vector<float> output_;
    int64_t nativeStride_ = 0;  // frames per plane in native_
    int64_t outputStride_ = 0;
    std::vector<const float*> planes_;
};

}  // namespace kdreader

#endif
