// rate_bench - the resampler's choice and cost, in figures.
//
//   rate_bench            the rate converter's cost: block by block (as the
//                         reader computes a link) against one streaming
//                         conversion, one block (a seek's share), Prepare
//   rate_bench --choice   the libraries compared on quality and speed (built
//                         with libsamplerate when its -dev package is there)
//
// Every pair of 8, 22.05, 44.1, 48 and 96 kHz, up and down.
#include <soxr.h>
#if defined(KD_BENCH_SAMPLERATE)
#include <samplerate.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reader/rate_converter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Choice and Cost both walk this list twice, as source and as target, and skip equal rates: 5 x 4
// = 20 ordered pairs.
const long kRates[] = {8000, 22050, 44100, 48000, 96000};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The tiny addend keeps a zero argument finite: Decibels(0) is -600 rather than minus infinity.
double Decibels(double x) { return 20 * std::log10(x + 1e-30); }

// Seeded white noise, interleaved or planar.
std::vector<float> Noise(std::size_t samples) {
    std::vector<float> v(samples);
    // Xorshift needs a nonzero seed, since zero would stay zero for good. The fixed seed gives the
    // same samples on each run, so timings compare like with like.
    uint32_t state = 1;
    for (float& x : v) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        // Maps 32 bits to about -0.5..0.5. From seed 1 the first state is 270369, which gives
        // 270369 / 2^32 - 0.5, about -0.49994.
        x = static_cast<float>(state) / 4294967296.0f - 0.5f;
    }
    return v;
}

// ---- the libraries compared --------------------------------------------------

struct Engine {
    const char* name;
    // Selects the branch in Convert, and with it whose constants `quality` holds: a libsoxr recipe
    // or a libsamplerate converter type.
    bool soxr;
    int quality;
};

// One conversion of interleaved float audio, flushed, cut to the length rule.
std::vector<float> Convert(const Engine& e, double from, double to, const std::vector<float>& in, int channels) {
    const std::size_t frames = in.size() / channels;
    // Each library is held to the length kdreader's own rule gives, so the outputs compared have
    // equal length.
    const std::size_t want = static_cast<std::size_t>(
        kdreader::ConvertedLength(static_cast<int64_t>(frames), static_cast<int64_t>(from), static_cast<int64_t>(to)));
    std::vector<float> out((want + 4096) * channels);
    std::size_t total = 0;
    if (e.soxr) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t q = soxr_quality_spec(e.quality, 0);
        // One thread, so that the speed column compares single-threaded work.
        soxr_runtime_spec_t rt = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        soxr_t s = soxr_create(from, to, channels, &error, &io, &q, &rt);
        std::size_t used = 0, made = 0;
        soxr_process(s, in.data(), frames, &used, out.data(), want, &made);
        total = made;
        // A null input tells libsoxr that the signal has ended, and it hands out the frames its
        // filter still holds. The loop must also stop on an empty result, or a conversion that
        // ends short of `want` would spin forever.
        while (total < want) {
            soxr_process(s, nullptr, 0, nullptr, out.data() + total * channels, want - total, &made);
            if (made == 0) break;
            total += made;
        }
        soxr_delete(s);
    }
#if defined(KD_BENCH_SAMPLERATE)
    else {
        int error = 0;
        SRC_STATE* s = src_new(e.quality, channels, &error);
        SRC_DATA d{};
        d.data_in = in.data();
        d.input_frames = static_cast<long>(frames);
        d.data_out = out.data();
        d.output_frames = static_cast<long>(want);
        // The whole signal is offered from the first call on, so the end is declared at once and
        // the filter's tail gets flushed.
        d.end_of_input = 1;
        // libsamplerate takes output over input: 44100 to 48000 is about 1.0884.
        d.src_ratio = to / from;
        do {
            src_process(s, &d);
            total += d.output_frames_gen;
            // The library counts in frames while the pointers step in samples, hence the factor
            // `channels` here and for the output.
            d.data_in += d.input_frames_used * channels;
            d.input_frames -= d.input_frames_used;
            d.data_out += d.output_frames_gen * channels;
            d.output_frames -= d.output_frames_gen;
        } while (d.output_frames_gen != 0 && d.output_frames > 0);
        src_delete(s);
    }
#endif
    // Drops the 4096 spare frames. If a library delivered fewer than `want`, the missing end stays
    // at the zeros the vector was created with.
    out.resize(want * channels);
    return out;
}

// Least-squares fit of a sine of `omega` rad/sample over [a, b): amplitude
// and the RMS of the rest.
void FitSine(const std::vector<float>& x, double omega, std::size_t a, std::size_t b, double& amplitude, double& rest) {
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t n = a; n < b; ++n) {
        const double s = std::sin(omega * n), c = std::cos(omega * n);
        ss += s * s, cc += c * c, sc += s * c, xs += x[n] * s, xc += x[n] * c;
    }
    // Solves the 2 x 2 normal equations for A sin + B cos. The range must not be empty and omega
    // must not be a multiple of pi, or det vanishes; Choice stays at or below 0.9 pi.
    const double det = ss * cc - sc * sc, A = (xs * cc - xc * sc) / det, B = (xc * ss - xs * sc) / det;
    double e = 0;
    for (std::size_t n = a; n < b; ++n) {
        const double d = x[n] - (A * std::sin(omega * n) + B * std::cos(omega * n));
        e += d * d;
    }
    // Combining both parts makes the amplitude independent of phase, so a delay in the filter is
    // not counted as a loss: A = 0.3 and B = 0.4 give 0.5.
    amplitude = std::hypot(A, B);
    rest = std::sqrt(e / static_cast<double>(b - a));
}

void Choice() {
    std::vector<Engine> engines = {{"libsoxr HQ (20-bit)", true, SOXR_HQ}, {"libsoxr VHQ (28-bit)", true, SOXR_VHQ}};
#if defined(KD_BENCH_SAMPLERATE)
    engines.push_back({"libsamplerate best sinc", false, SRC_SINC_BEST_QUALITY});
    engines.push_back({"libsamplerate medium sinc", false, SRC_SINC_MEDIUM_QUALITY});
#else
    std::printf("(libsamplerate's -dev package is not installed: libsoxr only)\n");
#endif
    std::printf("%-26s %12s %12s %12s %16s\n", "library", "passband dB", "spurious dB", "alias dB", "x real time");
    const double amplitude = 0.5;
    for (const Engine& e : engines) {
        // Ripple, spurious and alias keep the worst value over all pairs and tones; seconds and
        // audio add up.
        double ripple = 0, spurious = -300, alias = -300, seconds = 0, audio = 0;
        for (long from : kRates)
            for (long to : kRates) {
                if (from == to) continue;
                const double nyquist = std::min(from, to) / 2.0;
                const std::size_t n = static_cast<std::size_t>(from);
                // Tones in the passband (to 90% of the lower Nyquist frequency).
                for (int k = 0; k <= 16; ++k) {
                    // For 44100 to 48000 the lower Nyquist frequency is 22050 Hz, so the tones are
                    // 20 Hz, then 1240 Hz up to 19845 Hz in equal steps.
                    const double f = k == 0 ? 20 : 0.9 * nyquist * k / 16;
                    std::vector<float> in(n);
                    for (std::size_t i = 0; i < n; ++i)
                        in[i] = static_cast<float>(amplitude * std::sin(2 * kPi * f / from * i));
                    const std::vector<float> out = Convert(e, from, to, in, 1);
                    double a, rest;
                    // Fits only the middle three quarters, because the filter reaches past the
                    // signal near both ends. Of 48000 output frames, 6000 to 42000 count.
                    FitSine(out, 2 * kPi * f / to, out.size() / 8, out.size() - out.size() / 8, a, rest);
                    ripple = std::max(ripple, std::fabs(Decibels(a / amplitude)));
                    // The square root of 2 turns the RMS into the peak of a sine of equal power,
                    // comparable with `amplitude`: a rest of 0.0005 reads about -57 dB.
                    spurious = std::max(spurious, Decibels(rest * std::sqrt(2.0) / amplitude));
                }
                // Tones above the target's Nyquist frequency, downwards.
                for (int k = 0; to < from && k <= 8; ++k) {
                    // For 48000 to 8000 the tones run from 4000 Hz to 23760 Hz in steps of 2470
                    // Hz. The target rate cannot carry those above 4000 Hz, so whatever comes out
                    // is counted as alias, with no sine fitted.
                    const double f = to / 2.0 + (0.99 * from / 2 - to / 2.0) * k / 8;
                    std::vector<float> in(n);
                    for (std::size_t i = 0; i < n; ++i)
                        in[i] = static_cast<float>(amplitude * std::sin(2 * kPi * f / from * i));
                    const std::vector<float> out = Convert(e, from, to, in, 1);
                    double energy = 0;
                    const std::size_t a = out.size() / 8, b = out.size() - a;
                    for (std::size_t i = a; i < b; ++i) energy += static_cast<double>(out[i]) * out[i];
                    alias = std::max(alias, Decibels(std::sqrt(2 * energy / (b - a)) / amplitude));
                }
                // Speed: 10 s of stereo noise.
                const std::vector<float> noise = Noise(static_cast<std::size_t>(from) * 10 * 2);
                const auto start = std::chrono::steady_clock::now();
                // The time includes creating and deleting the resampler and allocating the output,
                // for libsoxr and libsamplerate alike.
                Convert(e, from, to, noise, 2);
                seconds += Seconds(start);
                audio += 10;
            }
        // Speed is total audio over total time, 200 s for the 20 pairs, so slow pairs weigh more
        // than quick ones.
        std::printf("%-26s %12.4f %12.1f %12.1f %16.0f\n", e.name, ripple, spurious, alias, audio / seconds);
    }
}

// ---- the converter's cost -------------------------------------------------------

void Cost() {
    std::printf("%-16s %7s %7s %7s %11s %11s %9s %11s %11s\n", "pair", "before", "after", "K", "stream ms", "blocks ms",
                "ratio", "block ms", "Prepare ms");
    double worst = 0, sum = 0;
    int pairs = 0;
    for (long from : kRates)
        for (long to : kRates) {
            if (from == to) continue;
            const int64_t frames = from * 10;  // ten seconds of stereo
            std::vector<float> left = Noise(static_cast<std::size_t>(frames)), right = left;
            std::reverse(right.begin(), right.end());
            const float* in[] = {left.data(), right.data()};
            kdreader::RateConverter converter;
            auto start = std::chrono::steady_clock::now();
            // Timed once, outside the repeats. It has to come first: the output buffers below are
            // sized from the converter it sets up.
            converter.Prepare(from, to, 2, frames);
            const double prepare = Seconds(start);
            std::vector<float> a(static_cast<std::size_t>(converter.OutputFrames())), b(a.size());
            float* out[] = {a.data(), b.data()};
            double stream = 1e9, blocks = 1e9;
            for (int repeat = 0; repeat < 3; ++repeat) {
                start = std::chrono::steady_clock::now();
                converter.ConvertStream(in, out);
                // The best of three runs filters out interference from other work on the machine.
                stream = std::min(stream, Seconds(start));
                start = std::chrono::steady_clock::now();
                for (int64_t j = 0; j < converter.BlockCount(); ++j) {
                    const kdreader::NativeWindow w = converter.Window(j);
                    // The window points straight into the source arrays, so the block figure holds
                    // no copying of input.
                    const float* win[] = {left.data() + w.first, right.data() + w.first};
                    // Block j starts at output frame j * BlockFrames(): with 1000 frames per
                    // block, block 3 starts at 3000.
                    float* o[] = {a.data() + j * converter.BlockFrames(), b.data() + j * converter.BlockFrames()};
                    converter.ConvertBlock(j, win, o);
                }
                blocks = std::min(blocks, Seconds(start));
            }
            // Blocks at 12 ms against a stream at 10 ms give 1.20, the extra cost of converting
            // block by block. `block` is the mean time of one block.
            const double ratio = blocks / stream, block = blocks / static_cast<double>(converter.BlockCount());
            worst = std::max(worst, ratio);
            sum += ratio;
            ++pairs;
            std::printf("%6ld -> %6ld %7lld %7lld %7lld %11.2f %11.2f %9.2f %11.3f %11.2f\n", from, to,
                        static_cast<long long>(converter.Reach(true)), static_cast<long long>(converter.Reach(false)),
                        static_cast<long long>(converter.BlockFrames()), stream * 1e3, blocks * 1e3, ratio, block * 1e3,
                        prepare * 1e3);
        }
    // The mean gives each pair equal weight, however long it took.
    std::printf(
        "blocks against one stream: mean %.2f, worst %.2f (ten seconds of stereo per pair; before and after:\n"
        "the filter's reach in native frames; K: output frames per block)\n",
        sum / pairs, worst);
}

}  // namespace

int main(int argc, char** argv) {
    // Any other first argument, or none, runs the cost table.
    if (argc > 1 && std::strcmp(argv[1], "--choice") == 0)
        Choice();
    else
        Cost();
    return 0;
}
