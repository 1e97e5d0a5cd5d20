// floor_oracle_test.cpp - the floor curve's rendering against the library's
// own (Debian's floor1_exportbundle: its look-up set-up and its
// inverse2), on random floors, decoded values as a damaged packet can leave
// them, and spectra of every kind.
#include <gtest/gtest.h>

#include "fast_paths.h"
#include "library_harness.h"
#include "oracle_support.h"

namespace kdoracle {
namespace {

using FloorFn = void (*)(const int*, int, const int*, const int*, int, int, const float*, float*);

std::vector<Form<FloorFn>> FloorForms() {
    return FormsOf<FloorFn>(kd_fast_floor1_render_c, KD_SSE2_FORM(kd_fast_floor1_render_sse2),
                            KD_AVX2_FORM(kd_fast_floor1_render_avx2));
}

// The library's dB table of the floor, read back through its rendering:
// a floor whose one line is flat at height y leaves 1.0 * table[y].
std::vector<float> LibraryFromDb() {
    std::vector<float> table(256);
    const int postlist[2] = {0, 64};
    int order[2];
    for (int y = 0; y < 256; ++y) {
        const int fit[2] = {y, y};
        float out[32];
        std::fill(out, out + 32, 1.0f);
        kdtest_library_floor1(postlist, 2, 1, 32, fit, out, order);
        table[static_cast<size_t>(y)] = out[0];
    }
    return table;
}

struct Floor {
    int mult = 1, n = 32;
    std::vector<int> postlist, fit;
};

// A floor as a setup header and a packet can make it: 2 to 65 posts in a
// range of 2^4 to 2^15, the block's half anywhere from 32 to 4096 samples
// (inside the range, as large, or past it), and decoded values that are
// mostly heights the multiplier keeps in the table, some not coded, and
// some anything a damaged packet leaves.
Floor RandomFloor(Inputs& inputs) {
    Floor floor;
    floor.mult = 1 + int(inputs.Next() % 4);
    floor.n = 32 << (inputs.Next() % 8);
    const int rangeBits = 4 + int(inputs.Next() % 12);
    const int range = 1 << rangeBits;
    const int posts = 2 + int(inputs.Next() % std::min<uint32_t>(64, uint32_t(range - 1)));
    floor.postlist = {0, range};
    std::vector<char> taken(static_cast<size_t>(range), 0);
    taken[0] = 1;
    while (int(floor.postlist.size()) < posts) {
        const int x = int(inputs.Next() % uint32_t(range));
        if (taken[static_cast<size_t>(x)]) continue;
        taken[static_cast<size_t>(x)] = 1;
        floor.postlist.push_back(x);
    }
    const int top = 256 / floor.mult;
    const bool steep = inputs.Next() % 4 == 0;  // heights all over the table
    for (int i = 0; i < posts; ++i) {
        int value;
        switch (inputs.Next() % 20) {
            case 0:
            case 1:
            case 2:
                value = int(inputs.Next() % uint32_t(top)) | 0x8000;  // not coded
                break;
            case 3:
                value = int(inputs.Next() % 0x8000);
                break;
            case 4:
                value = -int(inputs.Next() % 3) - 1;
                break;
            case 5:
                value = int(inputs.Next());
                break;
            default:
                value = steep ? int(inputs.Next() % uint32_t(top)) : 20 + int(inputs.Next() % 8);
                break;
        }
        floor.fit.push_back(value);
    }
    return floor;
}

TEST(FloorCurve, MatchesTheLibraryOnRandomFloors) {
    Inputs inputs(1031);
    const std::vector<float> fromDb = LibraryFromDb();
    int rendered = 0;
    for (Kind kind : kKinds) {
        for (int vector = 0; vector < 400; ++vector) {
            const Floor floor = RandomFloor(inputs);
            std::vector<float> spectrum(static_cast<size_t>(floor.n));
            inputs.Fill(kind, spectrum.data(), floor.n);
            std::vector<float> expected = spectrum;
            std::vector<int> order(floor.postlist.size());
            const int posts = int(floor.postlist.size());
            ASSERT_EQ(kdtest_library_floor1(floor.postlist.data(), posts, floor.mult, floor.n, floor.fit.data(),
                                            expected.data(), order.data()),
                      1);
            ++rendered;
            for (const Form<FloorFn>& form : FloorForms()) {
                std::vector<float> actual = spectrum;
                form.fn(floor.fit.data(), posts, order.data(), floor.postlist.data(), floor.mult, floor.n,
                        fromDb.data(), actual.data());
                const long at = FirstDifference(expected.data(), actual.data(), floor.n);
                ASSERT_EQ(at, -1) << form.name << ", " << KindName(kind) << " vector " << vector << ", " << posts
                                  << " posts in " << floor.postlist[1] << ", n=" << floor.n << ", mult " << floor.mult
                                  << ": value " << at << " is " << Describe(actual[static_cast<size_t>(at)])
                                  << ", the library's " << Describe(expected[static_cast<size_t>(at)]);
            }
        }
    }
    EXPECT_EQ(rendered, 6 * 400);
}

}  // namespace

void BenchFloors() {
    Inputs inputs(77);
    const std::vector<float> fromDb = LibraryFromDb();
    // A long block's floor of 32 posts, gentle and steep.
    for (bool steep : {false, true}) {
        const int n = 1024, posts = 32;
        std::vector<int> postlist = {0, n}, fit, order(posts);
        for (int i = 2; i < posts; ++i) postlist.push_back((i - 1) * n / (posts - 1));
        for (int i = 0; i < posts; ++i) fit.push_back(steep ? int(inputs.Next() % 256) : 30 + int(inputs.Next() % 6));
        std::vector<float> spectrum(n), work(n);
        inputs.Fill(Kind::Spectrum, spectrum.data(), n);
        kdtest_library_floor1(postlist.data(), posts, 1, n, fit.data(), work.data(), order.data());
        std::vector<std::pair<const char*, std::function<void()>>> candidates;
        for (const Form<FloorFn>& form : FloorForms())
            candidates.push_back({form.name, [&, fn = form.fn] {
                                      std::copy(spectrum.begin(), spectrum.end(), work.begin());
                                      fn(fit.data(), posts, order.data(), postlist.data(), 1, n, fromDb.data(),
                                         work.data());
                                  }});
        TimeSideBySide(steep ? "floor curve, 1024, steep" : "floor curve, 1024, gentle", candidates, 2000);
    }
}

}  // namespace kdoracle
