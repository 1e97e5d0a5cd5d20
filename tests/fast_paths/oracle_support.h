// oracle_support.h - what the oracle tests share: exact float comparison,
// the kinds of random input, and side-by-side timing for --bench.
#ifndef KD_TESTS_FAST_PATHS_ORACLE_SUPPORT_H
#define KD_TESTS_FAST_PATHS_ORACLE_SUPPORT_H

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fast_paths.h"

namespace kdoracle {

inline uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline bool SameFloat(float a, float b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }

inline std::string Describe(float value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.9g (0x%08" PRIx32 ")", value, Bits(value));
    return text;
}

// Index of the first element where the arrays differ, or -1.
inline long FirstDifference(const float* a, const float* b, long count) {
    for (long i = 0; i < count; ++i)
        if (!SameFloat(a[i], b[i])) return i;
    return -1;
}

// One form of a routine (plain C, SSE2, AVX2).
template <typename Fn>
struct Form {
    const char* name;
    Fn fn;
};

// The forms of a routine this build has and this processor runs; a form
// the build lacks is given as nullptr (KD_SSE2_FORM, KD_AVX2_FORM).
template <typename Fn>
std::vector<Form<Fn>> FormsOf(Fn plain, Fn sse2, Fn avx2) {
    std::vector<Form<Fn>> forms = {{"plain C", plain}};
    if (sse2 != nullptr) forms.push_back({"SSE2", sse2});
#if defined(KD_FAST_HAVE_AVX2)
    if (avx2 != nullptr && kd_fast_cpu_has_avx2()) forms.push_back({"AVX2", avx2});
#else
    (void)avx2;
#endif
    return forms;
}
#if defined(KD_FAST_HAVE_SSE2)
#define KD_SSE2_FORM(fn) fn
#else
#define KD_SSE2_FORM(fn) nullptr
#endif
#if defined(KD_FAST_HAVE_AVX2)
#define KD_AVX2_FORM(fn) fn
#else
#define KD_AVX2_FORM(fn) nullptr
#endif

// ---- inputs ----------------------------------------------------------------

// Kinds of input. Decoded blocks are the first two; the rest are what a
// damaged or hostile file can make the decoder produce (codebook values up
// to infinity, their sums and products overflowing, NaN from inf - inf).
enum class Kind { Spectrum, Uniform, WideExponents, Extremes, AnyBits, Impulse };
inline const Kind kKinds[] = {Kind::Spectrum, Kind::Uniform, Kind::WideExponents,
                              Kind::Extremes, Kind::AnyBits, Kind::Impulse};
inline const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Spectrum:
            return "spectrum";
        case Kind::Uniform:
            return "uniform";
        case Kind::WideExponents:
            return "wide exponents";
        case Kind::Extremes:
            return "extremes";
        case Kind::AnyBits:
            return "any bits";
        case Kind::Impulse:
            return "impulse";
    }
    return "?";
}

class Inputs {
public:
    explicit Inputs(uint32_t seed) : random(seed) {}

    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }

    // Any finite or infinite float with a random sign, its exponent spread
    // evenly from the denormals to the largest.
    float WideExponent() {
        const uint32_t sign = random() & 0x80000000u;
        const uint32_t exponent = random() % 256;  // 255: infinity or NaN, 0: zero or denormal
        uint32_t mantissa = random() & 0x7fffffu;
        if (exponent == 255) mantissa = random() % 8 == 0 ? 1 : 0;  // mostly infinities
        return FromBits(sign | exponent << 23 | mantissa);
    }

    float Extreme() {
        static const float kValues[] = {0.0f,
                                        -0.0f,
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        std::numeric_limits<float>::quiet_NaN(),
                                        -std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::max(),
                                        -std::numeric_limits<float>::max(),
                                        std::numeric_limits<float>::min(),
                                        -std::numeric_limits<float>::min(),
                                        std::numeric_limits<float>::denorm_min(),
                                        -std::numeric_limits<float>::denorm_min(),
                                        1e30f,
                                        -1e30f,
                                        3e38f,
                                        1e-40f,
                                        -1e-40f};
        switch (random() % 4) {
            case 0:
                return kValues[random() % (sizeof(kValues) / sizeof(kValues[0]))];
            case 1:
                return WideExponent();
            case 2:
                return Uniform(-1e38f, 1e38f);
            default:
                return Uniform(-1.0f, 1.0f);
        }
    }

    void Fill(Kind kind, float* values, long count) {
        switch (kind) {
            case Kind::Spectrum: {
                // Falling envelope, noisy, with runs of zeros where the
                // residue is not coded.
                const float top = std::pow(10.0f, Uniform(-3.0f, 2.0f));
                for (long i = 0; i < count; ++i) {
                    const float envelope = top / (1.0f + 8.0f * i / count);
                    values[i] = random() % 3 == 0 ? 0.0f : envelope * Uniform(-1.0f, 1.0f);
                }
                return;
            }
            case Kind::Uniform:
                for (long i = 0; i < count; ++i) values[i] = Uniform(-1.0f, 1.0f);
                return;
            case Kind::WideExponents:
                for (long i = 0; i < count; ++i) values[i] = WideExponent();
                return;
            case Kind::Extremes:
                for (long i = 0; i < count; ++i) values[i] = Extreme();
                return;
            case Kind::AnyBits:
                for (long i = 0; i < count; ++i) values[i] = FromBits(static_cast<uint32_t>(random()));
                return;
            case Kind::Impulse:
                std::fill(values, values + count, 0.0f);
                values[random() % count] = random() % 2 ? Uniform(-1.0f, 1.0f) : Extreme();
                return;
        }
    }

    uint32_t Next() { return static_cast<uint32_t>(random()); }

private:
    std::mt19937 random;
};

// ---- timing for --bench ------------------------------------------------------

inline double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline void TimeSideBySide(const char* what,
                           const std::vector<std::pair<const char*, std::function<void()>>>& candidates,
                           int callsPerRound) {
    std::vector<double> best(candidates.size(), 1e30);
    for (int round = 0; round < 15; ++round) {
        for (size_t c = 0; c < candidates.size(); ++c) {
            const double start = Seconds();
            for (int i = 0; i < callsPerRound; ++i) candidates[c].second();
            best[c] = std::min(best[c], (Seconds() - start) / callsPerRound);
        }
    }
    std::printf("%-28s", what);
    for (size_t c = 0; c < candidates.size(); ++c)
        std::printf("  %s %9.1f ns (%.3f)", candidates[c].first, best[c] * 1e9, best[c] / best[0]);
    std::printf("\n");
}

// The benchmarks of each test file, run by `fast_paths_oracle --bench`.
void BenchTransforms();
void BenchCodebooks();
void BenchFloors();

}  // namespace kdoracle

#endif
