// converted_links.cpp - see converted_links.h.
#include "reader/converted_links.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kdreader {

// Delivers links of other rates at the target rate, one cached block at a time. Attach only
// records each such link and its converted length; Get prepares the converter on first use, finds
// the block that holds the frame and has Compute build it if it is not the one kept. Compute
// slides or refills the window of native frames through FetchNative, then converts it. The engine
// is shared and moved by this, so a caller that also reads it directly must seek again afterwards.
bool ConvertedLinks::Attach(const TimelineEngine& engine, long targetRate) {
    Clear();
    targetRate_ = targetRate;
    try {
        bool any = false;
        for (int i = 0; i < engine.links(); ++i) any |= engine.LinkRate(i) != targetRate;
        // With links_ left empty, Converted answers false for every link.
        if (!any || targetRate <= 0) return true;
        links_.resize(static_cast<std::size_t>(engine.links()));
        for (int i = 0; i < engine.links(); ++i) {
            const long rate = engine.LinkRate(i);
            // The slot stays null, which marks the link as not converted.
            if (rate == targetRate || rate <= 0) continue;
            auto link = std::make_unique<Link>();
            link->rate = rate;
            link->channels = engine.LinkChannels(i);
            link->nativeFrames = engine.LinkFrames(i);
            link->frames = ConvertedLength(link->nativeFrames, rate, targetRate);
            links_[static_cast<std::size_t>(i)] = std::move(link);
        }
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    return true;
}

void ConvertedLinks::Clear() {
    links_.clear();
    // This also retires window_, which Compute uses only when blockLink_ matches the link asked
    // for.
    blockLink_ = -1;
    block_ = -1;
    // Assigning a new vector gives the memory back, where clear() would keep the capacity.
    native_ = std::vector<float>();
    output_ = std::vector<float>();
    planes_.clear();
    nativeStride_ = outputStride_ = 0;
}

// Only for a link that Converted accepts; the slot of any other is null or does not exist.
int64_t ConvertedLinks::Frames(int link) const { return links_[static_cast<std::size_t>(link)]->frames; }

bool ConvertedLinks::Get(TimelineEngine& engine, int link, int64_t frame, Span& span) {
    Link& l = *links_[static_cast<std::size_t>(link)];
    if (!l.tried) {
        // Prepared when first read, which measures the filter once.
        l.tried = true;
        // If this leaves Prepared() false, tried stays set and later reads fail at the next test
        // without preparing again.
        l.converter.Prepare(l.rate, targetRate_, l.channels, l.nativeFrames);
    }
    if (!l.converter.Prepared() || frame < 0 || frame >= l.converter.OutputFrames()) return false;
    const int64_t block = frame / l.converter.BlockFrames();
    if ((blockLink_ != link || block_ != block) && !Compute(engine, link, l, block)) {
        blockLink_ = -1;
        block_ = -1;
        return false;
    }
    // With blocks of 1000 frames, frame 2500 lies in block 2 at offset 500, and a full block
    // leaves a span of 500.
    const int64_t offset = frame - block * l.converter.BlockFrames();
    for (int c = 0; c < l.channels; ++c)
        planes_[static_cast<std::size_t>(c)] = output_.data() + c * outputStride_ + offset;
    span.planes = planes_.data();
    span.channels = l.channels;
    span.frames = l.converter.BlockLength(block) - offset;
    return true;
}

bool ConvertedLinks::Compute(TimelineEngine& engine, int link, Link& l, int64_t block) {
    const NativeWindow window = l.converter.Window(block);
    const int64_t length = l.converter.BlockLength(block);
    const int channels = l.channels;
    const int64_t end = window.first + window.count;
    // What the window shares with the one before it is kept, moved to the
    // start of each plane; only the rest is decoded.
    int64_t kept = 0;
    const int64_t previousEnd = window_.first + window_.count;
    // Reuse needs the last completed block to be of this link, with a window that overlaps the new
    // one, starts and ends no later, and a stride that holds the new window. After a failure
    // blockLink_ is -1, so half-filled planes are not reused.
    const bool follows = blockLink_ == link && window_.first <= window.first && window.first < previousEnd &&
                         previousEnd <= end && window.count <= nativeStride_;
    blockLink_ = -1;  // until this block is complete
    try {
        if (!follows && window.count > nativeStride_) {
            nativeStride_ = window.count;
            native_.assign(static_cast<std::size_t>(channels * nativeStride_), 0.0f);
        } else if (native_.size() < static_cast<std::size_t>(channels * nativeStride_)) {
            // The stride can be long enough while the storage is not: a link with more channels
            // follows, or an earlier assign ran out of memory. When the window follows on, neither
            // branch runs, so the frames to keep survive.
            native_.assign(static_cast<std::size_t>(channels * nativeStride_), 0.0f);
        }
        if (length > outputStride_ || output_.size() < static_cast<std::size_t>(channels * outputStride_)) {
            outputStride_ = std::max(outputStride_, length);
            output_.assign(static_cast<std::size_t>(channels * outputStride_), 0.0f);
        }
        // Sized here, inside the try, so that Get can fill it without allocating.
        planes_.resize(static_cast<std::size_t>(channels));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (follows) {
        // Windows [1000, 1600) and then [1400, 2000): 200 frames are kept, moved down by 400, and
        // only [1600, 2000) is decoded.
        kept = previousEnd - window.first;
        const int64_t shift = window.first - window_.first;
        for (int c = 0; c < channels; ++c) {
            float* plane = native_.data() + c * nativeStride_;
            std::memmove(plane, plane + shift, static_cast<std::size_t>(kept) * sizeof(float));
        }
    }
    // Set after the shift, which needs the old start, and before FetchNative, which places frames
    // relative to the new one.
    window_ = window;
    if (!FetchNative(engine, link, window.first + kept, end, channels)) return false;
    std::vector<const float*> input(static_cast<std::size_t>(channels));
    std::vector<float*> output(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        input[static_cast<std::size_t>(c)] = native_.data() + c * nativeStride_;
        output[static_cast<std::size_t>(c)] = output_.data() + c * outputStride_;
    }
    if (!l.converter.ConvertBlock(block, input.data(), output.data())) return false;
    // Marked as kept only now, when every step has succeeded.
    blockLink_ = link;
    block_ = block;
    return true;
}

// The link's frames [from, to) of the window into the native planes, as
// the engine places them; silence where it places none.
bool ConvertedLinks::FetchNative(TimelineEngine& engine, int link, int64_t from, int64_t to, int channels) {
    const int64_t base = window_.first;
    // Silence goes in first, so gaps between chunks, channels a chunk lacks and an early end of
    // the link need no handling below.
    for (int c = 0; c < channels; ++c) std::fill_n(native_.data() + c * nativeStride_ + (from - base), to - from, 0.0f);
    // A window that ends where the last one did needs no decoding, and so no seek.
    if (from >= to) return true;
    if (!engine.Seek(link, from)) return false;
    DecodedChunk chunk;
    while (engine.Peek(chunk) && chunk.link == link && chunk.start < to) {
        if (chunk.start < from) {
            // With from at 1000, a chunk [900, 1156) loses 100 frames and is peeked again; one
            // that ends before 1000 is consumed whole.
            engine.Consume(static_cast<int32_t>(std::min<int64_t>(from - chunk.start, chunk.frames)));
            continue;
        }
        // Frames from `to` on are not consumed, so the next window can read on from there.
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(chunk.frames, to - chunk.start));
        const int shared = std::min(chunk.channels, channels);
        for (int c = 0; c < shared; ++c)
            std::memcpy(native_.data() + c * nativeStride_ + (chunk.start - base), chunk.pcm[c],
                        static_cast<std::size_t>(frames) * sizeof(float));
        engine.Consume(frames);
    }
    return true;
}

}  // namespace kdreader
