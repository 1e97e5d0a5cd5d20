// rate_converter.cpp - see rate_converter.h.
#include "reader/rate_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

namespace kdreader {
namespace {

using Wide = unsigned __int128;

// a * b / c rounded down and up; a, b, c are not negative and c > 0.
int64_t MulDivFloor(int64_t a, int64_t b, int64_t c) {
    return static_cast<int64_t>(static_cast<Wide>(a) * static_cast<Wide>(b) / static_cast<Wide>(c));
}

int64_t MulDivCeil(int64_t a, int64_t b, int64_t c) {
    return static_cast<int64_t>((static_cast<Wide>(a) * static_cast<Wide>(b) + static_cast<Wide>(c - 1)) /
                                static_cast<Wide>(c));
}

// Output frames asked of the library at a time, per channel.
constexpr int64_t kScratchFrames = 4096;
// Native frames given to the library beyond what an output room needs.
constexpr int64_t kFeedMargin = 1024;
// The smallest block, in output frames, and the unit blocks are sized in.
constexpr int64_t kMinBlockFrames = 16384;
constexpr int64_t kBlockUnit = 1024;
// A block's native span is at least this many times its warm-up and
// look-ahead together.
constexpr int64_t kSpanPerReach = 3;
// What counts as a tap of the filter when its reach is measured, relative
// to the largest: -200 dB, below the float arithmetic's own rounding. The
// transforms the library filters with leave rounding noise around 1e-12
// of the peak well beyond the filter's taps; it is not reach.
constexpr double kTapThreshold = 1e-10;
// The widest stretch the reach is measured over, in native frames.
constexpr int64_t kMaxProbe = int64_t{1} << 24;

class Resampler {
public:
    Resampler(int64_t from, int64_t to, int channels) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        // High quality: 20-bit precision, the small roll-off (0.01 dB up to
        // 91.3% of the lower Nyquist frequency), linear phase, computed by
        // the library's single-precision SSE engine, which keeps no state
        // shared between resamplers (its double-precision engine for more
        // bits shares a process-wide transform cache on processors without
        // AVX, locked only in an OpenMP build). For ratios the library
        // cannot make rational, its precise clock, so that a long stream's
        // output does not drift off the grid (the blocks restart on the grid
        // anyway).
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_HI_PREC_CLOCK);
        // One thread: the library then starts none, and its output does
        // not depend on how the work was split.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        handle_ = soxr_create(static_cast<double>(from), static_cast<double>(to), static_cast<unsigned>(channels),
                              &error, &io, &quality, &runtime);
        if (error != nullptr && handle_ != nullptr) {
            soxr_delete(handle_);
            handle_ = nullptr;
        }
    }
    ~Resampler() {
        if (handle_ != nullptr) soxr_delete(handle_);
    }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    soxr_t get() const { return handle_; }

private:
    soxr_t handle_ = nullptr;
};

}  // namespace

int64_t ConvertedLength(int64_t frames, int64_t fromRate, int64_t toRate) {
    if (frames <= 0 || fromRate <= 0 || toRate <= 0) return 0;
    const Wide twice = 2 * static_cast<Wide>(frames) * static_cast<Wide>(toRate) + static_cast<Wide>(fromRate);
    const Wide length = twice / (2 * static_cast<Wide>(fromRate));
    // A length a damaged file claims, converted up, can pass 2^63 frames.
    return length > static_cast<Wide>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(length);
}

RateConverter::~RateConverter() = default;

bool RateConverter::Prepare(int64_t linkRate, int64_t targetRate, int channels, int64_t linkFrames) {
    prepared_ = false;
    if (linkRate <= 0 || targetRate <= 0 || channels < 1 || channels > 255 || linkFrames < 0) return false;
    if (linkRate > targetRate * kMaxRatio || targetRate > linkRate * kMaxRatio) return false;
    if (linkFrames > INT64_MAX / (2 * kMaxRatio)) return false;
    linkRate_ = linkRate;
    targetRate_ = targetRate;
    channels_ = channels;
    linkFrames_ = linkFrames;
    outputFrames_ = ConvertedLength(linkFrames, linkRate, targetRate);
    const int64_t common = std::gcd(linkRate, targetRate);
    gridNative_ = linkRate / common;
    gridOutput_ = targetRate / common;
    reachBefore_ = reachAfter_ = 0;
    try {
        scratch_.assign(static_cast<std::size_t>(channels) * kScratchFrames, 0.0f);
        planes_.assign(static_cast<std::size_t>(channels), nullptr);
        for (int c = 0; c < channels; ++c) planes_[c] = scratch_.data() + c * kScratchFrames;
        if (linkRate != targetRate && !MeasureReach()) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The block's native span covers kSpanPerReach times the warm-up, the
    // look-ahead and the alignment of the window's start to the grid.
    const int64_t reach = reachBefore_ + reachAfter_ + gridNative_ - 1;
    const int64_t span = MulDivCeil(kSpanPerReach * reach, targetRate, linkRate);
    blockFrames_ = std::max(kMinBlockFrames, (span + kBlockUnit - 1) / kBlockUnit * kBlockUnit);
    prepared_ = true;
    return true;
}

int64_t RateConverter::BlockCount() const { return prepared_ ? (outputFrames_ + blockFrames_ - 1) / blockFrames_ : 0; }

int64_t RateConverter::BlockLength(int64_t block) const {
    if (block < 0 || block >= BlockCount()) return 0;
    return std::min(blockFrames_, outputFrames_ - block * blockFrames_);
}

NativeWindow RateConverter::Window(int64_t block) const {
    const int64_t length = BlockLength(block);
    if (length == 0) return {};
    const int64_t start = block * blockFrames_;
    if (linkRate_ == targetRate_) return {start, length};
    int64_t first = MulDivFloor(start, linkRate_, targetRate_) - reachBefore_;
    first = first <= 0 ? 0 : first / gridNative_ * gridNative_;
    const int64_t end = std::min(linkFrames_, MulDivCeil(start + length - 1, linkRate_, targetRate_) + reachAfter_ + 1);
    return {first, std::max<int64_t>(0, end - first)};
}

bool RateConverter::ConvertBlock(int64_t block, const float* const* input, float* const* output) {
    const int64_t length = BlockLength(block);
    if (length == 0) return false;  // no such block, or not prepared
    const NativeWindow window = Window(block);
    if (linkRate_ == targetRate_) {
        for (int c = 0; c < channels_; ++c)
            std::memcpy(output[c], input[c], static_cast<std::size_t>(length) * sizeof(float));
        return true;
    }
    // The fresh resampler's output frame 0 is the link's output frame at
    // the window's first native frame, a grid meeting point.
    const int64_t origin = window.first / gridNative_ * gridOutput_;
    return Run(input, window.count, block * blockFrames_ - origin, length, output);
}

bool RateConverter::ConvertStream(const float* const* input, float* const* output) {
    if (!prepared_) return false;
    if (linkRate_ == targetRate_) {
        for (int c = 0; c < channels_; ++c)
            std::memcpy(output[c], input[c], static_cast<std::size_t>(linkFrames_) * sizeof(float));
        return true;
    }
    return Run(input, linkFrames_, 0, outputFrames_, output);
}

bool RateConverter::Run(const float* const* input, int64_t count, int64_t skip, int64_t length, float* const* output) {
    Resampler resampler(linkRate_, targetRate_, channels_);
    if (resampler.get() == nullptr) return false;
    std::vector<const float*> in;
    std::vector<float*> out;
    try {
        in.resize(static_cast<std::size_t>(channels_));
        out.resize(static_cast<std::size_t>(channels_));
    } catch (const std::bad_alloc&) {
        return false;
    }
    int64_t consumed = 0, produced = 0;
    const int64_t wanted = skip + length;
    while (produced < wanted) {
        // Output before the block goes to the scratch planes, the block's
        // own straight to the caller's. Either is asked for in pieces: the
        // library gathers all that is asked for in a buffer it grows a
        // little at a time.
        std::size_t room;
        if (produced < skip) {
            room = static_cast<std::size_t>(std::min(kScratchFrames, skip - produced));
            for (int c = 0; c < channels_; ++c) out[c] = planes_[c];
        } else {
            room = static_cast<std::size_t>(std::min(kScratchFrames, wanted - produced));
            for (int c = 0; c < channels_; ++c) out[c] = output[c] + (produced - skip);
        }
        std::size_t used = 0, made = 0;
        soxr_error_t error;
        if (consumed < count) {
            // Input in pieces of about what the room needs, so that the
            // library's input buffer stays as small.
            const int64_t feed = std::min(count - consumed,
                                          MulDivCeil(static_cast<int64_t>(room), linkRate_, targetRate_) + kFeedMargin);
            for (int c = 0; c < channels_; ++c) in[c] = input[c] + consumed;
            error = soxr_process(resampler.get(), in.data(), static_cast<std::size_t>(feed), &used, out.data(), room,
                                 &made);
        } else {
            // No more input: the library drains its filters (the link's
            // end, or a window's, whose look-ahead covers what this needs).
            error = soxr_process(resampler.get(), nullptr, 0, nullptr, out.data(), room, &made);
            if (error == nullptr && made == 0) break;
        }
        if (error != nullptr || (used == 0 && made == 0)) return false;
        consumed += static_cast<int64_t>(used);
        produced += static_cast<int64_t>(made);
    }
    // Past the library's last output: silence, as past the link's end.
    for (int64_t f = std::max(produced, skip); f < wanted; ++f)
        for (int c = 0; c < channels_; ++c) output[c][f - skip] = 0.0f;
    return true;
}

bool RateConverter::MeasureReach() {
    // An impulse in silence, at a few phases of the grid: the output frames
    // it reaches give the filter's reach in native frames on either side.
    const int channels = channels_;
    channels_ = 1;
    struct Restore {
        int& value;
        int saved;
        ~Restore() { value = saved; }
    } restore{channels_, channels};
    const int64_t ratio = std::max<int64_t>(1, (linkRate_ + targetRate_ - 1) / targetRate_);
    for (int64_t half = 4096 * ratio; half <= kMaxProbe; half *= 2) {
        const int64_t centre = (half + gridNative_ - 1) / gridNative_ * gridNative_;
        const int64_t count = 2 * centre;
        const int64_t outputs = ConvertedLength(count, linkRate_, targetRate_);
        std::vector<float> impulse(static_cast<std::size_t>(count), 0.0f), response(static_cast<std::size_t>(outputs));
        const float* in[] = {impulse.data()};
        float* out[] = {response.data()};
        bool inside = true;
        double before = 0, after = 0;
        for (int64_t phase : {int64_t{0}, gridNative_ / 2, gridNative_ - 1}) {
            const int64_t at = centre + phase;
            impulse[static_cast<std::size_t>(at)] = 1.0f;
            const bool ok = Run(in, count, 0, outputs, out);
            impulse[static_cast<std::size_t>(at)] = 0.0f;
            if (!ok) return false;
            float peak = 0;
            for (float v : response) peak = std::max(peak, std::fabs(v));
            if (!(peak > 0)) return false;
            int64_t lo = -1, hi = -1;
            for (int64_t i = 0; i < outputs; ++i)
                if (std::fabs(response[static_cast<std::size_t>(i)]) > kTapThreshold * peak) {
                    if (lo < 0) lo = i;
                    hi = i;
                }
            // Native positions of the first and last output frames reached.
            const double scale = static_cast<double>(linkRate_) / static_cast<double>(targetRate_);
            const double first = static_cast<double>(lo) * scale, last = static_cast<double>(hi) * scale;
            after = std::max(after, static_cast<double>(at) - first);
            before = std::max(before, last - static_cast<double>(at));
            // The response must die out well inside the probe.
            inside &= first > static_cast<double>(centre) / 4 && last < static_cast<double>(count - centre / 4);
        }
        if (inside) {
            // A margin of one output frame and two native frames.
            const int64_t margin = 2 + ratio;
            reachBefore_ = static_cast<int64_t>(std::ceil(before)) + margin;
            reachAfter_ = static_cast<int64_t>(std::ceil(after)) + margin;
            return true;
        }
    }
    return false;
}

}  // namespace kdreader
