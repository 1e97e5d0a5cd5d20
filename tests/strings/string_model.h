// string_model.h - operations on a few KdStrings that share records,
// mirrored on plain wide-string models, for the differential test and the
// fuzz target: after every step the texts must agree and every record keep
// its invariants. No test framework in it.
//
// The Chooser is a callable that answers the next 32-bit choice: a seeded
// generator in the test, the fuzzer's input in the fuzz target.
#ifndef KD_TESTS_STRINGS_STRING_MODEL_H
#define KD_TESTS_STRINGS_STRING_MODEL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/strings/kd_string.h"
#include "platform/unicode.h"

namespace kdtest {

using KdOSAL::KdString;
using kdplatform::WideString;

// The stored text of a string, embedded NULs included.
inline WideString Text(const KdString& s) {
    // The explicit length carries the copy past a NUL; building from the pointer alone would stop
    // at the first one.
    return WideString(static_cast<const KDWCHAR*>(s), static_cast<std::size_t>(s.Length()));
}

// Printable form of UTF-16 text for descriptions and failure messages.
inline std::string Show(const WideString& text) {
    std::string out = "\"";
    for (KDWCHAR ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(ch));
            out += buffer;
        }
    }
    return out + "\"";
}

// strings_ and models_ run in parallel: slot i of one mirrors slot i of the other, so an operation
// must change both or neither. Call Check after each Step, because a wrong return value is only
// noted in broken_ and surfaces there. The chooser's answers alone decide the run, so adding,
// dropping or reordering Pick calls changes what a given seed or fuzzer input replays.
template <typename Chooser>
class StringModelRun {
public:
    explicit StringModelRun(Chooser& chooser) : chooser_(chooser), strings_(kSlots), models_(kSlots) {}

    // One step chosen by the chooser; returns its description. A result
    // of the string that disagrees with the model is kept for Check.
    std::string Step() {
        int slot = Pick(kSlots);
        KdString& s = strings_[slot];
        WideString& m = models_[slot];
        // The size before the operation; the cases below count on this old value even after s has
        // changed.
        int32_t length = static_cast<int32_t>(m.size());
        switch (Pick(20)) {
            case 0: {
                WideString t = RandomText();
                s += t.c_str();
                m += t;
                return "append " + Show(t);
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
                // other can equal slot, which makes this a self-assignment that must leave the
                // text alone.
                int other = Pick(kSlots);
                s = strings_[other];  // shares
                m = models_[other];
                return "share with " + std::to_string(other);
            }
            case 4: {
                // Pick(0) would give index 0, which an empty text does not have.
                if (length == 0) return "skip";
                int32_t at = Pick(length);
                KDWCHAR ch = RandomChar();
                s.SetCharAt(at, ch);
                m[at] = ch;
                return "set char " + std::to_string(at);
            }
            case 5: {
                // Runs from -2 to length + 2, so positions outside the text come up too; the model
                // expects them pulled to the nearer end. With length 3, -2 inserts at 0 and 5
                // inserts at 3.
                int32_t at = Pick(length + 5) - 2;
                WideString t = RandomText();
                s.Insert(at, t.c_str());
                m.insert(static_cast<std::size_t>(Clamp(at, length)), t);
                return "insert at " + std::to_string(at);
            }
            case 6: {
                int32_t at = Pick(length + 3) - 1;
                // The model expects the length from before the deletion as the result, a negative
                // index treated as 0, and an index at or past the end to delete nothing.
                int32_t before = s.DeleteAt(at);
                Expect(length == before, "DeleteAt's result");
                int32_t i = at < 0 ? 0 : at;
                if (i < length) m.erase(static_cast<std::size_t>(i), 1);
                return "delete at " + std::to_string(at);
            }
            case 7: {
                // Passing 3 also rules out an empty text, and from must not be empty: ModelReplace
                // would find it at the same position forever.
                WideString from = RandomText(3), to = RandomText(3);
                int32_t count = s.Replace(from.c_str(), to.c_str());
                Expect(ModelReplace(m, from, to) == count, "Replace's count");
                return "replace " + Show(from) + " by " + Show(to);
            }
            case 8: {
                KDWCHAR a = RandomChar(), b = RandomChar();
                int32_t count = s.Replace(a, b);
                // Replacing a character by itself must count as 0 replacements, however often it
                // occurs.
                int32_t want = 0;
                if (a != b)
                    for (KDWCHAR& ch : m)
                        if (ch == a) ch = b, ++want;
                Expect(want == count, "Replace(ch)'s count");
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
                // target may be slot itself, so both results are complete before either side is
                // overwritten.
                int target = Pick(kSlots);
                strings_[target] = part;  // the result may share
                models_[target] = want;
                return "left " + std::to_string(n);
            }
            case 11: {
                int32_t first = Pick(length + 4) - 2, count = Pick(length + 4) - 1;
                KdString part = s.Substring(first, count);
                WideString want = ModelSubstring(m, first, count);
                Expect(want == Text(part), "Substring");
                return "substring";
            }
            case 12: {
                s.TrimLeft(KDTEXT("a "));
                // A text made up only of trimmed characters gives npos and must end up empty.
                std::size_t i = m.find_first_not_of(KDTEXT("a "));
                m.erase(0, i == WideString::npos ? m.size() : i);
                return "trim left";
            }
            case 13: {
                s.TrimRight(KDTEXT("b "));
                // i + 1 keeps the last character that stays: "cab b" has it at 1, which leaves
                // "ca". With none, erasing from 0 empties the text.
                std::size_t i = m.find_last_not_of(KDTEXT("b "));
                m.erase(i == WideString::npos ? 0 : i + 1);
                return "trim right";
            }
            case 14: {
                s.ToUpper();
                // Only a to z are raised, so ToUpper must leave the é from RandomChar as it is for
                // the texts to agree.
                for (KDWCHAR& ch : m)
                    if (ch >= KDTEXT('a') && ch <= KDTEXT('z'))
                        ch = static_cast<KDWCHAR>(ch - KDTEXT('a') + KDTEXT('A'));
                return "upper";
            }
            case 15:
                s.Reverse();
                m.assign(m.rbegin(), m.rend());
                return "reverse";
            case 16: {
                WideString t = RandomText(3);
                std::size_t want = m.find(t);
                Expect((want == WideString::npos ? -1 : static_cast<int32_t>(want)) == s.Find(t.c_str()), "Find");
                return "find";
            }
            case 17:
                s.Clear();
                m.clear();
                return "clear";
            case 18: {
                int other = Pick(kSlots);
                // Sums can double a text at every step: keep runs within
                // memory however many steps they take.
                if (m.size() + models_[other].size() > kMaxLength) return "skip";
                // other may be slot, which doubles the text; the sum is finished before s, an
                // operand of it, is assigned.
                KdString sum = strings_[other] + s;
                m = models_[other] + m;
                s = sum;
                return "sum";
            }
            default: {
                // The argument is the string's own text, so Format must read it before replacing
                // it. "ab" becomes "ab<2>", the number being the old length.
                s.Format(KDTEXT("%s<%d>"), static_cast<const KDWCHAR*>(s), length);
                m = m + KDTEXT("<") + Text(KdString(std::to_string(length).c_str())) + KDTEXT(">");
                return "format";
            }
        }
    }

    // Empty when every string agrees with its model and keeps the record's
    // invariants; otherwise what broke.
    std::string Check() {
        // A noted wrong result is reported first and cleared, so the next call goes on to compare
        // the slots.
        if (!broken_.empty()) return std::exchange(broken_, std::string());
        // Goes over the whole set, not just the slot last changed: a write that fails to fork a
        // shared record shows up as a difference in another slot.
        for (int i = 0; i < kSlots; ++i) {
            const KdString& s = strings_[i];
            if (models_[i] != Text(s)) return "slot " + std::to_string(i) + " differs from its model";
            if (static_cast<const KDWCHAR*>(s)[s.Length()] != 0) return "slot " + std::to_string(i) + " unterminated";
            if (s.Length() > s.GetCapacity()) return "slot " + std::to_string(i) + " longer than its capacity";
        }
        return std::string();
    }

private:
    static constexpr int kSlots = 4;
    // In text units, 65536; only the sum step checks it.
    static constexpr std::size_t kMaxLength = 1 << 16;

    // Gives 0 to n - 1: a choice of 47 with n = 20 gives 7. For n of 0 or less it gives 0 without
    // consuming a choice.
    int32_t Pick(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(chooser_() % static_cast<uint32_t>(n)); }
    void Expect(bool ok, const char* what) {
        // Keeps the first failure until Check takes it.
        if (!ok && broken_.empty()) broken_ = what;
    }

    static int32_t Clamp(int32_t i, int32_t length) { return i < 0 ? 0 : i > length ? length : i; }
    // Pick's 8 must match the number of units in the literal. None of them is NUL, so passing
    // t.c_str() to a KdString loses nothing, and so few letters make matches for Find, Replace and
    // the trims frequent.
    KDWCHAR RandomChar() { return KDTEXT("ab cxyz\u00E9")[Pick(8)]; }
    // With max given, 1 to max units, so never empty. Without it, 0 to 11 units about nine times
    // in ten, otherwise 0 to 699.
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
        // Continues behind each match, so inserted text is not searched again and matches do not
        // overlap: "aaa" with "aa" replaced by "b" gives "ba" and count 1.
        for (std::size_t at; (at = m.find(from, pos)) != WideString::npos; pos = at + from.size()) {
            out += m.substr(pos, at - pos) + to;
            ++count;
        }
        m = out + m.substr(pos);
        return count;
    }
    static WideString ModelSubstring(const WideString& m, int32_t first, int32_t count) {
        int32_t length = static_cast<int32_t>(m.size());
        // A negative first becomes 0 without shortening count: for length 5, first -2 and count 4
        // give units 0 to 3. A count running past the end is cut: first 3 and count 4 give 2
        // units.
        if (first < 0) first = 0;
        if (count < 0) count = 0;
        if (first > length) return KDTEXT("");
        if (first + count > length) count = length - first;
        return m.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    }

    // Held by reference, so the chooser must outlive the run.
    Chooser& chooser_;
    std::string broken_;
    std::vector<KdString> strings_;
    std::vector<WideString> models_;
};

}  // namespace kdtest

#endif
