// rate_converter.h - a link's audio at another sample rate, in blocks that
// can be computed in any order.
//
// A chained file is delivered at its first link's rate, so a later link at
// another rate is resampled. The timeline must stay exact: a frame read
// after a seek is the frame that reading on gives, byte for byte. A
// resampler carries state from one frame to the next, so the converter cuts
// a link's output into fixed blocks and computes each block on its own:
//
//   - Output frame m of a link lies at native position m * r / R (r the
//     link's rate, R the target rate): frame 0 of both is the link's start.
//   - Block j is output frames [j*K, min((j+1)*K, L)), L the link's output
//     length (OutputLength). K is chosen per rate pair (BlockFrames).
//   - Block j is a pure function of the window of native frames that
//     Window(j) names: its first frame lies at least the filter's reach
//     before the block's first output frame (the warm-up), its end at least
//     the filter's reach after the block's last (the look-ahead), both
//     clipped to the link. Each block runs a resampler of its own, created
//     afresh, over the whole window in one pass, so the same block gives
//     the same bytes whatever was computed before it.
//   - The window starts on a native frame where the two rates' sample
//     grids meet (a multiple of r / gcd(r, R)), so that the fresh
//     resampler's output grid is the link's. What an impulse moves beyond
//     the reach is below 1e-10 of its largest output, which is why blocks
//     laid end to end match one streaming conversion of the link to within
//     float rounding.
//
// The resampler is libsoxr at its high quality setting (20-bit precision,
// passband flat to 0.01 dB up to 91% of the lower rate's Nyquist frequency,
// linear phase, single-precision SSE arithmetic on every x86-64 processor);
// docs/resampling.md gives the measurements behind that choice. Links at
// the target rate are copied unchanged.
#ifndef KD_READER_RATE_CONVERTER_H
#define KD_READER_RATE_CONVERTER_H

#include <cstdint>
#include <vector>

namespace kdreader {

// The output length of a link of `frames` native frames at `fromRate`
// converted to `toRate`: frames * toRate / fromRate rounded to the nearest
// integer, halves up. Exact for every frame count and rate of a link
// (the product is taken in 128 bits), and 2^63-1 where the result would
// not fit. Both rates must be positive.
int64_t ConvertedLength(int64_t frames, int64_t fromRate, int64_t toRate);

// A stretch of a link's native frames: the first frame and the count.
struct NativeWindow {
    int64_t first = 0;
    int64_t count = 0;
};

class RateConverter {
public:
    // The largest ratio between the two rates that Prepare accepts, either
    // way (8 kHz to 2.048 MHz, say).
    static constexpr int64_t kMaxRatio = 256;

    RateConverter() = default;
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Prepares the conversion of a link of `linkFrames` frames with
    // `channels` channels (1 to 255) at `linkRate` to `targetRate`.
    // Measures the filter's reach for this pair of rates once (a few
    // milliseconds at most). Returns false, and leaves the converter
    // unprepared, when a rate is not positive, the ratio exceeds kMaxRatio,
    // the channel count or frame count is out of range, memory runs out, or
    // the library refuses the pair.
    bool Prepare(int64_t linkRate, int64_t targetRate, int channels, int64_t linkFrames);

    bool Prepared() const { return prepared_; }
    int64_t OutputFrames() const { return outputFrames_; }
    // K: output frames per block. At least 16,384, and enough for a block's
    // native span to be three times its warm-up and look-ahead together:
    // computing a link block by block then costs 1.03 times one streaming
    // conversion on average over the usual rates, 2.3 times at most (a
    // fresh resampler per block is most of it; bench/rate_bench), and a
    // seek costs one block (0.1 to 0.8 ms of conversion for stereo).
    int64_t BlockFrames() const { return blockFrames_; }
    int64_t BlockCount() const;
    // The output frames of block `block` (BlockFrames, less for the last).
    int64_t BlockLength(int64_t block) const;
    // The native frames that block `block` is computed from.
    NativeWindow Window(int64_t block) const;
    // Native frames of filter reach before an output frame's position
    // (warm-up) and after it (look-ahead), as measured by Prepare.
    int64_t Reach(bool before) const { return before ? reachBefore_ : reachAfter_; }

    // Computes block `block`: `input` holds one plane per channel of
    // Window(block).count native frames starting at Window(block).first;
    // `output` one plane per channel with room for BlockLength(block)
    // frames. Returns false (output unspecified) when memory runs out or
    // the library fails.
    bool ConvertBlock(int64_t block, const float* const* input, float* const* output);

    // The plain streaming conversion of the whole link in one run, with the
    // same resampler settings: `input` holds the link's frames, `output`
    // room for OutputFrames(). What the blocks are measured against.
    bool ConvertStream(const float* const* input, float* const* output);

private:
    // Runs a fresh resampler over `count` native frames from `input` (whose
    // first frame is a grid meeting point) and writes its output frames
    // [skip, skip + length) to `output`, silence past the resampler's end.
    bool Run(const float* const* input, int64_t count, int64_t skip, int64_t length, float* const* output);
    bool MeasureReach();

    bool prepared_ = false;
    int64_t linkRate_ = 0, targetRate_ = 0;
    int channels_ = 0;
    int64_t linkFrames_ = 0, outputFrames_ = 0;
    // The rates' grids meet every gridNative_ native and gridOutput_
    // output frames.
    int64_t gridNative_ = 1, gridOutput_ = 1;
    int64_t reachBefore_ = 0, reachAfter_ = 0;
    int64_t blockFrames_ = 0;
    // Scratch planes for what a fresh resampler gives before the block.
    std::vector<float> scratch_;
    std::vector<float*> planes_;
};

}  // namespace kdreader

#endif
