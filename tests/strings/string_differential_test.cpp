// string_differential_test.cpp - random operations on a few KdStrings that
// share records, mirrored on std::u16string models; after every step the
// texts must agree and the record invariants hold. The seed is fixed (set
// KD_DIFF_SEED to try another) and printed on failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "string_test_support.h"

namespace {

using KdOSAL::KdString;

class Differential {
public:
    explicit Differential(uint32_t seed) : rng_(seed), strings_(kSlots), models_(kSlots) {}

    // One random step; returns its description for failure messages.
    std::string Step() {
        int slot = Pick(kSlots);
        KdString& s = strings_[slot];
        WideString& m = models_[slot];
        int32_t length = static_cast<int32_t>(m.size());
        switch (Pick(20)) {
            case 0: {
                WideString t = RandomText();
                s += t.c_str();
                m += t;
                return "append " + kdtest::Show(t);
            }
            case 1: {
                KDWCHAR ch = RandomChar();
                s += ch;
                m += ch;
                return "append char";
            }
            case 2: {
                WideString t = RandomText();
                s = t.c_str();
                m = t;
                return "assign";
            }
            case 3: {
                int other = Pick(kSlots);
                s = strings_[other];  // shares
                m = models_[other];
                return "share with " + std::to_string(other);
            }
            case 4: {
                if (length == 0) return "skip";
                int32_t at = Pick(length);
                KDWCHAR ch = RandomChar();
                s.SetCharAt(at, ch);
                m[at] = ch;
                return "set char " + std::to_string(at);
            }
            case 5: {
                int32_t at = Pick(length + 5) - 2;
                WideString t = RandomText();
                s.Insert(at, t.c_str());
                m.insert(static_cast<std::size_t>(Clamp(at, length)), t);
                return "insert at " + std::to_string(at);
            }
            case 6: {
                int32_t at = Pick(length + 3) - 1;
                int32_t before = s.DeleteAt(at);
                EXPECT_EQ(length, before);
                int32_t i = at < 0 ? 0 : at;
                if (i < length) m.erase(static_cast<std::size_t>(i), 1);
                return "delete at " + std::to_string(at);
            }
            case 7: {
                WideString from = RandomText(3), to = RandomText(3);
                int32_t count = s.Replace(from.c_str(), to.c_str());
                EXPECT_EQ(ModelReplace(m, from, to), count);
                return "replace " + kdtest::Show(from) + " by " + kdtest::Show(to);
            }
            case 8: {
                KDWCHAR a = RandomChar(), b = RandomChar();
                int32_t count = s.Replace(a, b);
                int32_t want = 0;
                if (a != b)
                    for (KDWCHAR& ch : m)
                        if (ch == a) ch = b, ++want;
                EXPECT_EQ(want, count);
                return "replace char";
            }
            case 9: {
                KDWCHAR ch = RandomChar();
                s.Remove(ch);
                WideString kept;
                for (KDWCHAR c : m)
                    if (c != ch) kept += c;
                m = kept;
                return "remove";
            }
            case 10: {
                int32_t n = Pick(length + 4) - 2;
                KdString part = s.Left(n);
                WideString want = m.substr(0, static_cast<std::size_t>(Clamp(n, length)));
                int target = Pick(kSlots);
                strings_[target] = part;  // the result may share
                models_[target] = want;
                return "left " + std::to_string(n);
            }
            case 11: {
                int32_t first = Pick(length + 4) - 2, count = Pick(length + 4) - 1;
                KdString part = s.Substring(first, count);
                WideString want = ModelSubstring(m, first, count);
                EXPECT_EQ(want, kdtest::Text(part));
                return "substring";
            }
            case 12: {
                s.TrimLeft(W("a "));
                std::size_t i = m.find_first_not_of(W("a "));
                m.erase(0, i == WideString::npos ? m.size() : i);
                return "trim left";
            }
            case 13: {
                s.TrimRight(W("b "));
                std::size_t i = m.find_last_not_of(W("b "));
                m.erase(i == WideString::npos ? 0 : i + 1);
                return "trim right";
            }
            case 14: {
                s.ToUpper();
                for (KDWCHAR& ch : m)
                    if (ch >= W('a') && ch <= W('z')) ch = static_cast<KDWCHAR>(ch - W('a') + W('A'));
                return "upper";
            }
            case 15:
                s.Reverse();
                m.assign(m.rbegin(), m.rend());
                return "reverse";
            case 16: {
                WideString t = RandomText(3);
                std::size_t want = m.find(t);
                EXPECT_EQ(want == WideString::npos ? -1 : static_cast<int32_t>(want), s.Find(t.c_str()));
                return "find";
            }
            case 17:
                s.Clear();
                m.clear();
                return "clear";
            case 18: {
                int other = Pick(kSlots);
                KdString sum = strings_[other] + s;
                m = models_[other] + m;
                s = sum;
                return "sum";
            }
            default: {
                s.Format(W("%s<%d>"), static_cast<const KDWCHAR*>(s), length);
                m = m + W("<") + kdtest::Text(KdString(std::to_string(length).c_str())) + W(">");
                return "format";
            }
        }
    }

    void Check(const std::string& what) {
        for (int i = 0; i < kSlots; ++i) {
            const KdString& s = strings_[i];
            ASSERT_EQ(models_[i], kdtest::Text(s)) << "slot " << i << " after " << what;
            ASSERT_EQ(0, static_cast<const KDWCHAR*>(s)[s.Length()]) << "slot " << i << " after " << what;
            ASSERT_LE(s.Length(), s.GetCapacity()) << "slot " << i << " after " << what;
        }
    }

private:
    static constexpr int kSlots = 4;

    int32_t Pick(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(rng_() % static_cast<uint32_t>(n)); }
    static int32_t Clamp(int32_t i, int32_t length) { return i < 0 ? 0 : i > length ? length : i; }
    KDWCHAR RandomChar() { return W("ab cxyz\u00E9")[Pick(8)]; }
    WideString RandomText(int32_t max = 0) {
        // Mostly short, sometimes long enough for the larger classes and the heap.
        int32_t n = max ? 1 + Pick(max) : (Pick(10) == 0 ? Pick(700) : Pick(12));
        WideString t;
        for (int32_t i = 0; i < n; ++i) t += RandomChar();
        return t;
    }
    static int32_t ModelReplace(WideString& m, const WideString& from, const WideString& to) {
        int32_t count = 0;
        WideString out;
        std::size_t pos = 0;
        for (std::size_t at; (at = m.find(from, pos)) != WideString::npos; pos = at + from.size()) {
            out += m.substr(pos, at - pos) + to;
            ++count;
        }
        m = out + m.substr(pos);
        return count;
    }
    static WideString ModelSubstring(const WideString& m, int32_t first, int32_t count) {
        int32_t length = static_cast<int32_t>(m.size());
        if (first < 0) first = 0;
        if (count < 0) count = 0;
        if (first > length) return W("");
        if (first + count > length) count = length - first;
        return m.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    }

    std::mt19937 rng_;
    std::vector<KdString> strings_;
    std::vector<WideString> models_;
};

TEST(KdStringDifferential, RandomOperationsAgreeWithAPlainString) {
    uint32_t seed = 20240611;
    if (const char* env = std::getenv("KD_DIFF_SEED")) seed = static_cast<uint32_t>(std::strtoul(env, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed));
    Differential run(seed);
    for (int step = 0; step < 20000; ++step) {
        std::string what = run.Step();
        run.Check("step " + std::to_string(step) + ": " + what);
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) {
            ADD_FAILURE() << "diverged at step " << step << " (" << what << "), seed " << seed;
            return;
        }
    }
}

}  // namespace
