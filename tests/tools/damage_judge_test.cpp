// damage_judge_test.cpp - the judge of the damage truth (oggsynth::Judge),
// on which the reader's damage tests and its fuzz oracle rest: a table of
// decodes against an undamaged one of 1000 mono frames, each row with what
// the judge must count as wrong, lost and cut, and the first such frame.
#include <gtest/gtest.h>

#include <functional>

#include "damage.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t kFrames = 1000;
constexpr int64_t kMargin = 50;

// Frame p of the undamaged decode: p + 1, never silence.
Bytes Undamaged() {
    Bytes pcm(2 * kFrames);
    for (int64_t p = 0; p < kFrames; ++p) {
        pcm[2 * p] = static_cast<uint8_t>((p + 1) & 0xFF);
        pcm[2 * p + 1] = static_cast<uint8_t>((p + 1) >> 8);
    }
    return pcm;
}

void Silence(Bytes& pcm, int64_t first, int64_t end) {
    for (int64_t p = first; p < end; ++p) pcm[2 * p] = pcm[2 * p + 1] = 0;
}

oggsynth::Damaged With(std::vector<oggsynth::Stretch> stretches, int64_t shiftFrom = 0, int64_t shiftBy = 0,
                       bool sameEnd = true) {
    oggsynth::Damaged d;
    d.ok = true;
    d.stretches = std::move(stretches);
    d.shiftFrom = shiftFrom;
    d.shiftBy = shiftBy;
    d.sameEnd = sameEnd;
    return d;
}

struct Case {
    const char* what;
    oggsynth::Damaged damaged;
    std::function<void(Bytes&)> decode;  // made from the undamaged decode
    int64_t wrong, firstWrong, lost, firstLost, cut;
};

TEST(DamageJudge, CountsWhatTheDecodeOwes) {
    const Bytes undamaged = Undamaged();
    const Case cases[] = {
        {"the undamaged decode", With({}), [](Bytes&) {}, 0, -1, 0, -1, 0},
        {"one frame other outside any stretch", With({{100, 200}}), [](Bytes& b) { b[2 * 500] ^= 1; }, 1, 500, 0, -1,
         0},
        {"frames other in a stretch and its margin", With({{100, 200}}),
         [](Bytes& b) {
             for (int64_t p = 100; p < 250; ++p) b[2 * p] ^= 1;
         },
         0, -1, 0, -1, 0},
        {"a frame other right after the margin", With({{100, 200}}), [](Bytes& b) { b[2 * 250] ^= 1; }, 1, 250, 0, -1,
         0},
        {"silence in a stretch", With({{100, 200}}), [](Bytes& b) { Silence(b, 100, 200); }, 0, -1, 0, -1, 0},
        {"silence after the margin", With({{100, 200}}), [](Bytes& b) { Silence(b, 100, 300); }, 0, -1, 50, 250, 0},
        {"an empty stretch keeps its margin", With({{400, 400}}), [](Bytes& b) { Silence(b, 400, 450); }, 0, -1, 0, -1,
         0},
        {"audio moved later, and the frames moved over silent", With({{300, 300}}, 300, 100),
         [](Bytes& b) {
             Bytes moved(b.begin(), b.begin() + 2 * 300);
             moved.resize(2 * 400, 0);
             moved.insert(moved.end(), b.begin() + 2 * 300, b.end());
             b = moved;
         },
         0, -1, 0, -1, 0},
        // In the frames moved over, and after the margin where the audio
        // should stand; the last 100 frames are missing.
        {"audio left where it was after a move", With({{300, 300}}, 300, 100), [](Bytes&) {}, 650, 300, 100, 1000, 0},
        {"audio moved earlier, the frames claimed twice in a stretch", With({{250, 350}}, 300, -50),
         [](Bytes& b) { b.erase(b.begin() + 2 * 250, b.begin() + 2 * 300); }, 0, -1, 0, -1, 0},
        {"a truncation: everything before it, silence too", With({{600, oggsynth::kToTheEnd}}, 0, 0, false),
         [](Bytes& b) {
             Silence(b, 10, 20);
             b.resize(2 * 600);
         },
         0, -1, 10, 10, 10},
        {"a decode that ends early", With({}), [](Bytes& b) { b.resize(2 * 900); }, 0, -1, 100, 900, 0},
        {"several stretches", With({{100, 120}, {500, 520}}),
         [](Bytes& b) {
             b[2 * 110] ^= 1;
             b[2 * 560] ^= 1;
             b[2 * 580] ^= 1;
         },
         1, 580, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Bytes decode = undamaged;
        c.decode(decode);
        const oggsynth::Verdict v = oggsynth::Judge(decode, undamaged, 2, c.damaged, kMargin);
        EXPECT_EQ(v.wrong.frames, c.wrong) << c.what;
        EXPECT_EQ(v.wrong.first, c.firstWrong) << c.what;
        EXPECT_EQ(v.lost.frames, c.lost) << c.what;
        EXPECT_EQ(v.lost.first, c.firstLost) << c.what;
        EXPECT_EQ(v.cut.frames, c.cut) << c.what;
    }
}

}  // namespace
