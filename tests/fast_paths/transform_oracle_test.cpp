// transform_oracle_test.cpp - the fast paths of the signal processing (the
// inverse MDCT, the inverse coupling, the overlap-add, the conversion to
// 16-bit) against the library's own routines, bit for bit, on random
// inputs.
//
// The oracles:
// - the inverse MDCT: Debian's shared libvorbis exports its transform
//   (mdct_init, mdct_backward, mdct_clear), called directly;
// - the inverse coupling: the library's mapping, which holds the loop, run
//   on the test's values (library_harness.h); a table of the cases that
//   matter (signs, zeros, NaN) pins what it does with them;
// - the overlap-add: Debian's block assembly (vorbis_synthesis_blockin),
//   given two blocks in a row of every pair of sizes;
// - the float to 16-bit conversion: Debian's libvorbisfile's own read, made
//   to convert chosen values through the filter hook of ov_read_filter,
//   which may rewrite the decoded samples just before they are converted.
//
// Every form of each routine is checked. NaN is compared as "any NaN":
// which NaN's payload an operation passes on is the one freedom the fast
// paths take (see fast_paths.h).
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include "fast_paths.h"
#include "library_harness.h"
#include "oggsynth.h"
#include "oracle_support.h"

// The library's transform, as Debian's libvorbis exports it. Its lookup has
// the layout of kd_mdct_lookup.
extern "C" {
void mdct_init(kd_mdct_lookup* lookup, int n);
void mdct_clear(kd_mdct_lookup* lookup);
void mdct_backward(kd_mdct_lookup* lookup, float* in, float* out);
}

namespace kdoracle {
namespace {
using MdctFn = void (*)(const kd_mdct_lookup*, float*, float*);
using CouplingFn = void (*)(float*, float*, long);
using ConvertFn = void (*)(const float* const*, int, long, void*);
using OverlapFn = void (*)(float*, const float*, const float*, long);

std::vector<Form<MdctFn>> MdctForms() {
    return FormsOf<MdctFn>(kd_fast_mdct_backward_c, KD_SSE2_FORM(kd_fast_mdct_backward_sse2), nullptr);
}

std::vector<Form<CouplingFn>> CouplingForms() {
    return FormsOf<CouplingFn>(kd_fast_inverse_coupling_c, KD_SSE2_FORM(kd_fast_inverse_coupling_sse2),
                               KD_AVX2_FORM(kd_fast_inverse_coupling_avx2));
}

std::vector<Form<OverlapFn>> OverlapForms() {
    return FormsOf<OverlapFn>(kd_fast_overlap_add_c, KD_SSE2_FORM(kd_fast_overlap_add_sse2),
                              KD_AVX2_FORM(kd_fast_overlap_add_avx2));
}

std::vector<Form<ConvertFn>> ConvertForms() {
    return FormsOf<ConvertFn>(kd_fast_float_to_s16_c, KD_SSE2_FORM(kd_fast_float_to_s16_sse2),
                              KD_AVX2_FORM(kd_fast_float_to_s16_avx2));
}

// ---- the inverse MDCT --------------------------------------------------------

class LibraryMdct {
public:
    explicit LibraryMdct(int n) {
        std::memset(&lookup, 0, sizeof(lookup));
        mdct_init(&lookup, n);
    }
    ~LibraryMdct() { mdct_clear(&lookup); }
    LibraryMdct(const LibraryMdct&) = delete;
    LibraryMdct& operator=(const LibraryMdct&) = delete;
    kd_mdct_lookup lookup;
};

// Vectors per block size and kind: many for the short blocks, at least a
// few hundred for the longest.
long VectorsFor(int n) { return std::max(64L, (1L << 19) / n); }

TEST(InverseMdct, MatchesTheLibraryBitForBitOnEveryBlockSize) {
    Inputs inputs(20240601);
    for (int log2n = 6; log2n <= 13; ++log2n) {
        const int n = 1 << log2n;
        LibraryMdct library(n);
        ASSERT_EQ(library.lookup.n, n);
        ASSERT_EQ(library.lookup.log2n, log2n);
        // One float of padding in front, so that both aligned and unaligned
        // blocks are transformed.
        std::vector<float> source(n / 2), expected(n + 1), actual(n + 1), input(n + 1);
        for (Kind kind : kKinds) {
            for (long vector = 0; vector < VectorsFor(n); ++vector) {
                inputs.Fill(kind, source.data(), n / 2);
                // The library transforms in place; apart must give the same.
                std::copy(source.begin(), source.end(), expected.begin());
                mdct_backward(&library.lookup, expected.data(), expected.data());
                for (const Form<MdctFn>& form : MdctForms()) {
                    const bool inPlace = vector % 2 == 0;
                    float* out = actual.data() + vector % 4 / 2;
                    std::fill(actual.begin(), actual.end(), -1.0f);
                    if (inPlace) {
                        std::copy(source.begin(), source.end(), out);
                        form.fn(&library.lookup, out, out);
                    } else {
                        std::copy(source.begin(), source.end(), input.begin());
                        form.fn(&library.lookup, input.data(), out);
                    }
                    const long at = FirstDifference(expected.data(), out, n);
                    ASSERT_EQ(at, -1) << form.name << ", n=" << n << ", " << KindName(kind) << " vector " << vector
                                      << (inPlace ? " in place" : " apart") << ": sample " << at << " is "
                                      << Describe(out[at]) << ", the library's " << Describe(expected[at]);
                }
            }
        }
    }
}

// ---- the inverse coupling --------------------------------------------------

TEST(InverseCoupling, MatchesTheLibraryOnSignsZerosAndNaN) {
    // What Debian's compiled loop gives (its comparisons are "ordered
    // greater than": false for NaN); expected pairs written as magnitude,
    // angle after the step.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float magnitude, angle;
        float wantMagnitude, wantAngle;
    } const cases[] = {
        {3, 1, 3, 2},          {3, -1, 2, 3},          {-3, 1, -3, -2},      {-3, -1, -2, -3},
        {0, 1, 0, 1},          {0, -1, 1, 0},          {-0.0f, 1, -0.0f, 1}, {1, 0, 1, 1},
        {1, -0.0f, 1, 1},      {0, 0, 0, 0},           {nan, 1, nan, nan},   {nan, -1, nan, nan},
        {1, nan, nan, 1},      {-1, nan, nan, -1},     {inf, inf, inf, nan}, {-inf, -inf, nan, -inf},
        {inf, -inf, nan, inf}, {-inf, inf, -inf, nan},
    };
    for (const Form<CouplingFn>& form : CouplingForms()) {
        // Each case alone (the plain tail of the vector forms) and in
        // blocks of four and eight, at every place of the block.
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
            const Case& c = cases[i];
            for (long count : {1L, 4L, 8L}) {
                for (long at = 0; at < count; ++at) {
                    float magnitude[8], angle[8];
                    std::fill(magnitude, magnitude + 8, 0.5f);
                    std::fill(angle, angle + 8, -0.25f);
                    magnitude[at] = c.magnitude;
                    angle[at] = c.angle;
                    float refMagnitude[8], refAngle[8];
                    std::copy(magnitude, magnitude + 8, refMagnitude);
                    std::copy(angle, angle + 8, refAngle);
                    form.fn(magnitude, angle, count);
                    kdtest_library_coupling(refMagnitude, refAngle, count);
                    EXPECT_TRUE(SameFloat(magnitude[at], c.wantMagnitude) && SameFloat(angle[at], c.wantAngle))
                        << form.name << ", case " << i << " at " << at << " of " << count << ": ("
                        << Describe(magnitude[at]) << ", " << Describe(angle[at]) << ")";
                    EXPECT_TRUE(SameFloat(refMagnitude[at], c.wantMagnitude) && SameFloat(refAngle[at], c.wantAngle))
                        << "the library, case " << i << " at " << at << " of " << count;
                }
            }
        }
    }
}

TEST(InverseCoupling, MatchesTheLibraryOnRandomBlocks) {
    Inputs inputs(7);
    std::vector<float> magnitude(4099), angle(4099), refMagnitude(4099), refAngle(4099);
    for (Kind kind : kKinds) {
        for (int vector = 0; vector < 400; ++vector) {
            // Block halves as the decoder has them (16 to 4096), and counts
            // that leave a tail.
            const long count = vector % 3 == 0 ? 1L << (4 + vector % 9) : 1 + inputs.Next() % 4099;
            inputs.Fill(kind, refMagnitude.data(), count);
            inputs.Fill(kind == Kind::Impulse ? Kind::Uniform : kind, refAngle.data(), count);
            const std::vector<float> sourceMagnitude(refMagnitude.begin(), refMagnitude.begin() + count);
            const std::vector<float> sourceAngle(refAngle.begin(), refAngle.begin() + count);
            kdtest_library_coupling(refMagnitude.data(), refAngle.data(), count);
            for (const Form<CouplingFn>& form : CouplingForms()) {
                std::copy(sourceMagnitude.begin(), sourceMagnitude.end(), magnitude.begin());
                std::copy(sourceAngle.begin(), sourceAngle.end(), angle.begin());
                form.fn(magnitude.data(), angle.data(), count);
                long at = FirstDifference(refMagnitude.data(), magnitude.data(), count);
                ASSERT_EQ(at, -1) << form.name << ", " << KindName(kind) << " vector " << vector << ": magnitude " << at
                                  << " of (" << Describe(sourceMagnitude[at]) << ", " << Describe(sourceAngle[at])
                                  << ")";
                at = FirstDifference(refAngle.data(), angle.data(), count);
                ASSERT_EQ(at, -1) << form.name << ", " << KindName(kind) << " vector " << vector << ": angle " << at
                                  << " of (" << Describe(sourceMagnitude[at]) << ", " << Describe(sourceAngle[at])
                                  << ")";
            }
        }
    }
}

// ---- the overlap-add ---------------------------------------------------------

// What the library hands out after a block whose half is na samples and one
// whose half is nb: the first block's second half overlapped with the
// second block's first half, centred where they meet, over the shorter of
// the two, under the rising half of that length's window and its mirror;
// what a longer half has outside the overlap passes as it is. Here made
// with a form of the fast path, on the library's window.
std::vector<float> OverlapOfTwoBlocks(OverlapFn fn, const float* a, const float* b, long na, long nb) {
    const long overlap = std::min(na, nb);
    const long before = std::max(0L, na / 2 - nb / 2), after = std::max(0L, nb / 2 - na / 2);
    std::vector<float> out(a + na, a + na + before + overlap);  // the first block's second half
    fn(out.data() + before, b + after, kdtest_library_window(int(overlap)), overlap);
    out.insert(out.end(), b + after + overlap, b + after + overlap + after);
    return out;
}

TEST(OverlapAdd, MatchesTheLibrarysBlockAssemblyOnEveryPairOfBlocks) {
    Inputs inputs(11);
    for (Kind kind : kKinds) {
        for (int vector = 0; vector < 80; ++vector) {
            // Block sizes 64 to 8192 (short at most long; at half rate the
            // library wants short blocks of 128 or more), each transition.
            const int halfRate = vector % 4 == 3;
            const int shortLog = 6 + halfRate + int(inputs.Next() % uint32_t(8 - halfRate));
            const int longLog = shortLog + int(inputs.Next() % uint32_t(14 - shortLog));
            const int firstLong = vector % 2, secondLong = vector / 2 % 2;
            const long sizeA = (1L << (firstLong ? longLog : shortLog)) >> halfRate;
            const long sizeB = (1L << (secondLong ? longLog : shortLog)) >> halfRate;
            std::vector<float> a(static_cast<size_t>(sizeA)), b(static_cast<size_t>(sizeB));
            inputs.Fill(kind, a.data(), sizeA);
            inputs.Fill(kind, b.data(), sizeB);
            std::vector<float> handed(static_cast<size_t>(sizeA + sizeB));
            const long count = kdtest_library_blockin(1 << shortLog, 1 << longLog, halfRate, firstLong, secondLong,
                                                      a.data(), b.data(), handed.data());
            const std::string where = std::string(KindName(kind)) + " vector " + std::to_string(vector) + ", blocks " +
                                      std::to_string(1 << shortLog) + "/" + std::to_string(1 << longLog) +
                                      (halfRate ? " at half rate" : "") + ", " + (firstLong ? "long" : "short") +
                                      " then " + (secondLong ? "long" : "short");
            for (const Form<OverlapFn>& form : OverlapForms()) {
                const std::vector<float> expected =
                    OverlapOfTwoBlocks(form.fn, a.data(), b.data(), sizeA / 2, sizeB / 2);
                ASSERT_EQ(count, long(expected.size())) << where;
                const long at = FirstDifference(handed.data(), expected.data(), count);
                ASSERT_EQ(at, -1) << form.name << ", " << where << ": sample " << at << " is "
                                  << Describe(expected[static_cast<size_t>(at)]) << ", the library's "
                                  << Describe(handed[static_cast<size_t>(at)]);
            }
        }
    }
}

// ---- the conversion to 16-bit ----------------------------------------------

// A generated stream in memory, opened with the library's read.
class MemoryStream {
public:
    explicit MemoryStream(int channels) {
        oggsynth::Link link;
        link.channels = channels;
        link.rate = 44100;
        link.seconds = 3.0;
        link.signal = oggsynth::Signal::Noise;
        std::string error;
        ok = oggsynth::Encode({link}, bytes, &error);
        EXPECT_TRUE(ok) << error;
        if (!ok) return;
        const ov_callbacks callbacks = {&MemoryStream::ReadBytes, &MemoryStream::SeekBytes, nullptr,
                                        &MemoryStream::TellBytes};
        ok = ov_open_callbacks(this, &file, nullptr, 0, callbacks) == 0;
        EXPECT_TRUE(ok);
    }
    ~MemoryStream() {
        if (ok) ov_clear(&file);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    bool ok = false;
    OggVorbis_File file;

private:
    static size_t ReadBytes(void* buffer, size_t size, size_t count, void* source) {
        auto* self = static_cast<MemoryStream*>(source);
        const size_t wanted = size * count;
        const size_t left = self->bytes.size() - self->at;
        const size_t taken = std::min(wanted, left);
        std::memcpy(buffer, self->bytes.data() + self->at, taken);
        self->at += taken;
        return size == 0 ? 0 : taken / size;
    }
    static int SeekBytes(void* source, ogg_int64_t offset, int whence) {
        auto* self = static_cast<MemoryStream*>(source);
        ogg_int64_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? ogg_int64_t(self->at)
                                                : ogg_int64_t(self->bytes.size());
        if (base + offset < 0 || base + offset > ogg_int64_t(self->bytes.size())) return -1;
        self->at = size_t(base + offset);
        return 0;
    }
    static long TellBytes(void* source) { return long(static_cast<MemoryStream*>(source)->at); }

    std::vector<unsigned char> bytes;
    size_t at = 0;
};

// Values where the conversion's rules show: ties to even, the saturation
// edges, the edge of the 32-bit conversion (65536 * 32768 = 2^31), and what
// cannot be represented.
std::vector<float> EdgeValues() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.5f / 32768,
                                 -0.5f / 32768,
                                 1.5f / 32768,
                                 -1.5f / 32768,
                                 2.5f / 32768,
                                 -2.5f / 32768,
                                 32766.5f / 32768,
                                 32767.0f / 32768,
                                 32767.5f / 32768,
                                 -32767.5f / 32768,
                                 -32768.5f / 32768,
                                 1.0f,
                                 -1.0f,
                                 2.0f,
                                 -2.0f,
                                 65535.99f,
                                 65536.0f,
                                 -65536.0f,
                                 -65536.01f,
                                 1e30f,
                                 -1e30f,
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 inf,
                                 -inf,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min()};
    return values;
}

// What the filter writes into the decoded samples before the library
// converts them; it keeps a copy for the fast paths.
struct FilterState {
    Inputs* inputs;
    std::vector<float> edges;
    size_t edgeAt = 0;
    std::vector<std::vector<float>> written;  // per channel
    long samples = 0;
};

void FillSamples(float** pcm, long channels, long samples, void* param) {
    auto* state = static_cast<FilterState*>(param);
    state->samples = samples;
    state->written.assign(channels, std::vector<float>(samples));
    for (long i = 0; i < channels; ++i) {
        for (long j = 0; j < samples; ++j) {
            float value;
            if (state->edgeAt < state->edges.size()) {
                value = state->edges[state->edgeAt++];
            } else {
                switch (state->inputs->Next() % 8) {
                    case 0:
                        value = state->inputs->Extreme();
                        break;
                    case 1:
                        value = state->inputs->WideExponent();
                        break;
                    case 2:
                        value = (std::floor(state->inputs->Uniform(-40000, 40000)) + 0.5f) / 32768;
                        break;
                    case 3:
                        value = pcm[i][j];
                        break;  // the decoded sample itself
                    default:
                        value = state->inputs->Uniform(-1.2f, 1.2f);
                        break;
                }
            }
            pcm[i][j] = value;
            state->written[i][j] = value;
        }
    }
}

TEST(FloatToS16, MatchesTheLibrarysReadOnEveryLayout) {
    Inputs inputs(99);
    for (int channels : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        MemoryStream stream(channels);
        ASSERT_TRUE(stream.ok);
        FilterState state;
        state.inputs = &inputs;
        state.edges = EdgeValues();
        std::vector<char> expected(4096 * 2 * channels);
        std::vector<unsigned char> actual(expected.size() + 32);
        for (int read = 0;; ++read) {
            // Request sizes from one frame to a whole buffer, so that every
            // remainder of the eight-frame blocks occurs.
            const int frames = read % 5 == 0 ? 4096 : 1 + int(inputs.Next() % 300);
            int bitstream = 0;
            const long bytes = ov_read_filter(&stream.file, expected.data(), frames * 2 * channels, 0, 2, 1, &bitstream,
                                              &FillSamples, &state);
            ASSERT_GE(bytes, 0);
            if (bytes == 0) break;
            ASSERT_EQ(bytes, state.samples * 2 * channels);
            std::vector<const float*> planes;
            for (const auto& plane : state.written) planes.push_back(plane.data());
            for (const Form<ConvertFn>& form : ConvertForms()) {
                // At an odd address too: the host's buffer may be anywhere.
                // Nothing past the samples may be written.
                unsigned char* out = actual.data() + read % 2;
                std::fill(actual.begin(), actual.end(), 0xa5);
                form.fn(planes.data(), channels, state.samples, out);
                const auto past = std::find_if(out + bytes, actual.data() + actual.size(),
                                               [](unsigned char byte) { return byte != 0xa5; });
                ASSERT_EQ(past, actual.data() + actual.size())
                    << form.name << ", " << channels << " channels, read " << read << ": byte " << (past - out)
                    << " written past the " << bytes << " of the samples";
                for (long k = 0; k < bytes; k += 2) {
                    if (std::memcmp(out + k, expected.data() + k, 2) != 0) {
                        const long frame = k / 2 / channels, channel = k / 2 % channels;
                        int16_t got, want;
                        std::memcpy(&got, out + k, 2);
                        std::memcpy(&want, expected.data() + k, 2);
                        FAIL() << form.name << ", " << channels << " channels, read " << read << ": frame " << frame
                               << " channel " << channel << " from " << Describe(state.written[channel][frame])
                               << " is " << got << ", the library's " << want;
                    }
                }
            }
        }
        EXPECT_EQ(state.edgeAt, state.edges.size()) << "every edge value went through the library";
    }
}

}  // namespace

void BenchTransforms() {
    Inputs inputs(5);
    for (int log2n = 6; log2n <= 13; ++log2n) {
        const int n = 1 << log2n;
        LibraryMdct library(n);
        std::vector<float> source(n / 2), work(n);
        inputs.Fill(Kind::Spectrum, source.data(), n / 2);
        std::vector<std::pair<const char*, std::function<void()>>> candidates = {
            {"library", [&] {
                 std::copy(source.begin(), source.end(), work.begin());
                 mdct_backward(&library.lookup, work.data(), work.data());
             }}};
        for (const Form<MdctFn>& form : MdctForms())
            candidates.push_back({form.name, [&, fn = form.fn] {
                                      std::copy(source.begin(), source.end(), work.begin());
                                      fn(&library.lookup, work.data(), work.data());
                                  }});
        char what[64];
        std::snprintf(what, sizeof(what), "inverse MDCT, n = %d", n);
        TimeSideBySide(what, candidates, std::max(20, (1 << 21) / n));
    }
    // The routines below sit inside library functions: their forms are
    // timed against each other, the plain C form first.
    {
        // Long blocks' coupling, signs as random as in music; many blocks,
        // so that the branch predictor cannot learn them.
        const long count = 1024, blocks = 64;
        std::vector<float> magnitude(count * blocks), angle(count * blocks), m, a;
        inputs.Fill(Kind::Uniform, magnitude.data(), count * blocks);
        inputs.Fill(Kind::Uniform, angle.data(), count * blocks);
        std::vector<std::pair<const char*, std::function<void()>>> candidates;
        for (const Form<CouplingFn>& form : CouplingForms())
            candidates.push_back({form.name, [&, fn = form.fn] {
                                      m = magnitude;
                                      a = angle;
                                      for (long b = 0; b < blocks; ++b)
                                          fn(m.data() + b * count, a.data() + b * count, count);
                                  }});
        TimeSideBySide("inverse coupling, 64 x 1024", candidates, 20);
    }
    {
        const long n = 1024;
        const float* w = kdtest_library_window(int(n));
        std::vector<float> previous(n), block(n), work(n);
        inputs.Fill(Kind::Uniform, previous.data(), n);
        inputs.Fill(Kind::Uniform, block.data(), n);
        std::vector<std::pair<const char*, std::function<void()>>> candidates;
        for (const Form<OverlapFn>& form : OverlapForms())
            candidates.push_back({form.name, [&, fn = form.fn] {
                                      std::copy(previous.begin(), previous.end(), work.begin());
                                      fn(work.data(), block.data(), w, n);
                                  }});
        TimeSideBySide("overlap-add, 1024", candidates, 2000);
    }
    for (int channels : {1, 2, 6}) {
        const long frames = 1024;
        std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
        std::vector<float*> pointers;
        for (auto& plane : planes) {
            inputs.Fill(Kind::Uniform, plane.data(), frames);
            pointers.push_back(plane.data());
        }
        std::vector<int16_t> out(frames * channels);
        std::vector<std::pair<const char*, std::function<void()>>> candidates;
        for (const Form<ConvertFn>& form : ConvertForms())
            candidates.push_back({form.name, [&, fn = form.fn] {
                                      fn(const_cast<const float* const*>(pointers.data()), channels, frames,
                                         out.data());
                                  }});
        char what[64];
        std::snprintf(what, sizeof(what), "to 16-bit, 1024 x %d", channels);
        TimeSideBySide(what, candidates, 2000);
    }
}

}  // namespace kdoracle
