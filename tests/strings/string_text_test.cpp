// string_text_test.cpp - KdString's text operations: searching,
// extraction, changes in place, trimming, splitting, fields and numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "string_test_support.h"

namespace {

using KdOSAL::KdString;
using KdOSAL::testing::IsEmptyRecord;
using KdOSAL::testing::PeekUseCount;
using kdtest::Text;

const KDWCHAR kWithNul[] = {W('a'), W('b'), 0, W('a'), W('b'), 0};  // "ab\0ab"
// The explicit length 5 keeps the inner NUL as stored text and leaves the closing zero out of it.
KdString WithNul() { return KdString(kWithNul, 5); }

// Builds expected values from a NUL-terminated piece; zero or negative times gives an empty text.
WideString Repeat(const KDWCHAR* text, int times) {
    WideString out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A negative start counts as 0, and a start at the end finds nothing. The search stops at the
// first NUL after its start: in "ab\0ab", looking for 'a' from 1 gives -1, while from 3, already
// past the NUL, it gives 3. The NUL itself is not found as a character.
TEST(KdStringSearch, FindCharacter) {
    struct Case {
        KdString s;
        KDWCHAR ch;
        int32_t start;
        int32_t want;
    } cases[] = {
        {KdString(), W('a'), 0, -1},
        {KdString(W("abcabc")), W('c'), 0, 2},
        {KdString(W("abcabc")), W('c'), 3, 5},
        {KdString(W("abcabc")), W('c'), 6, -1},
        {KdString(W("abcabc")), W('a'), -5, 0},
        {KdString(W("abc")), W('z'), 0, -1},
        {KdString(W("abc")), 0, 0, -1},
        {WithNul(), W('a'), 1, -1},
        {WithNul(), W('a'), 3, 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, cases[i].s.Find(cases[i].ch, cases[i].start)) << "case " << i;
        // For rows that start at 0, the call without a start must give the same answer.
        if (cases[i].start == 0) {
            EXPECT_EQ(cases[i].want, cases[i].s.Find(cases[i].ch)) << "case " << i;
        }
    }
}

// An empty or null text is found at the start position itself as long as that is not past the end:
// for "abc", start 3 gives 3 and start 4 gives -1. The searched text ends at its own first NUL, so
// "b\0a" is looked up as "b" and found at 1.
TEST(KdStringSearch, FindText) {
    struct Case {
        KdString s;
        const KDWCHAR* text;
        int32_t start;
        int32_t want;
    } cases[] = {
        {KdString(W("hello world")), W("o w"), 0, 4},
        {KdString(W("hello world")), W("o"), 5, 7},
        {KdString(W("abc")), W(""), 0, 0},
        {KdString(), W(""), 0, 0},
        {KdString(W("abc")), nullptr, 0, 0},
        {KdString(W("abc")), W(""), 3, 3},
        {KdString(W("abc")), W(""), 4, -1},
        {KdString(W("abc")), W("c"), 4, -1},
        {KdString(W("abc")), W("abcd"), 0, -1},
        {KdString(W("aaab")), W("aab"), 0, 1},
        {WithNul(), W("ab"), 1, -1},
        {WithNul(), W("ab"), 3, 3},
        {WithNul(), W("b\0a"), 0, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, cases[i].s.Find(cases[i].text, cases[i].start)) << "case " << i;
        if (cases[i].start == 0) {
            EXPECT_EQ(cases[i].want, cases[i].s.Find(cases[i].text)) << "case " << i;
        }
    }
}

// In "c:\dir/file" the backslash is at 2 and the slash at 6, so the first and last hits of the
// same set differ. An empty or null set matches nothing.
TEST(KdStringSearch, FindNoCaseFindLastFindAny) {
    KdString path(W("c:\\dir/file"));
    EXPECT_EQ(6, path.FindLastAny(W("/\\")));
    EXPECT_EQ(2, path.FindAny(W("/\\")));
    EXPECT_EQ(-1, path.FindAny(W("")));
    EXPECT_EQ(-1, path.FindLastAny(nullptr));
    EXPECT_EQ(7, path.FindLast(W('f')));
    EXPECT_EQ(-1, path.FindLast(W('z')));
    EXPECT_EQ(-1, KdString().FindLast(W('a')));
    // Only the text before the first NUL counts.
    EXPECT_EQ(0, WithNul().FindLast(W('a')));
    // The second 'b', at index 4, lies behind the NUL and is not reached.
    EXPECT_EQ(1, WithNul().FindLastAny(W("b")));
    // Case is ignored on both sides: "o w" matches "o W" at 4.
    EXPECT_EQ(4, KdString(W("Hello WORLD")).FindNoCase(W("o w")));
    EXPECT_EQ(-1, KdString(W("Hello")).FindNoCase(W("xyz")));
}

// An empty or null text counts as neither a start nor an end, even for an empty string, unlike
// Find, which does find an empty text. A text longer than the string matches neither way.
TEST(KdStringSearch, StartsWithEndsWith) {
    struct Case {
        const KDWCHAR* s;
        const KDWCHAR* text;
        bool starts, ends;
    } cases[] = {
        {W("abcdef"), W("abc"), true, false}, {W("abcdef"), W("def"), false, true}, {W("abc"), W("abc"), true, true},
        {W("abc"), W(""), false, false},      {W("abc"), nullptr, false, false},    {W(""), W(""), false, false},
        {W("ab"), W("abc"), false, false},    {W("aXa"), W("a"), true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s(cases[i].s);
        EXPECT_EQ(cases[i].starts, s.StartsWith(cases[i].text)) << "case " << i;
        EXPECT_EQ(cases[i].ends, s.EndsWith(cases[i].text)) << "case " << i;
    }
}

// A result that is the whole text shares the source's record, and an empty result uses the empty
// record. Out-of-range arguments are clamped before that is decided: a negative first becomes 0
// without shortening the count, so Substring(-7, 4) of "abcd" is the whole text and shares.
TEST(KdStringExtract, LeftRightSubstring) {
    KdString abcd(W("abcd"));
    KdString ten(W("0123456789"));
    struct Case {
        KdString got;
        WideString want;
        // The sources are declared before the table and outlive it, so these pointers stay valid
        // through the loop.
        const KdString* shares;  // the source whose record the result shares
    } cases[] = {
        {ten.Left(-1), W(""), nullptr},
        {ten.Left(0), W(""), nullptr},
        {ten.Left(3), W("012"), nullptr},
        {ten.Left(100), W("0123456789"), &ten},
        {ten.Left(10), W("0123456789"), &ten},
        {ten.Right(0), W(""), nullptr},
        {ten.Right(-3), W(""), nullptr},
        {ten.Right(2), W("89"), nullptr},
        {ten.Right(10), W("0123456789"), &ten},
        {KdString(W("abc")).Substring(3), W(""), nullptr},
        {abcd.Substring(-2, 2), W("ab"), nullptr},
        {abcd.Substring(1, 100), W("bcd"), nullptr},
        {abcd.Substring(0, 4), W("abcd"), &abcd},
        {abcd.Substring(-7, 4), W("abcd"), &abcd},
        {abcd.Substring(-2), W("abcd"), &abcd},
        {abcd.Substring(2), W("cd"), nullptr},
        {abcd.Substring(5, 1), W(""), nullptr},
        {abcd.Substring(1, -1), W(""), nullptr},
        {abcd.LeadingRun(W("ba")), W("ab"), nullptr},
        {abcd.LeadingRun(nullptr), W(""), nullptr},
        {abcd.LeadingRunExcept(W("c")), W("ab"), nullptr},
        {abcd.LeadingRunExcept(W("xyz")), W("abcd"), &abcd},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
        if (cases[i].shares) {
            // Equal character pointers mean one common record; equal text alone would not show
            // that. Partial results have no pointer to compare, so for them the text is the whole
            // check.
            EXPECT_EQ(static_cast<const KDWCHAR*>(*cases[i].shares), static_cast<const KDWCHAR*>(cases[i].got))
                << "case " << i;
        } else if (cases[i].want.empty()) {
            EXPECT_TRUE(IsEmptyRecord(cases[i].got)) << "case " << i;
        }
    }
}

TEST(KdStringExtract, WholeTextOfAPinnedStringIsACopyToTheFirstNul) {
    KdString s = WithNul();
    // Without the pin, Left(100) would cover the whole text and share the record, as in the table
    // above. A pinned record must not be shared, so the result is a separate copy.
    s.PinBuffer();
    KdString whole = s.Left(100);
    EXPECT_NE(static_cast<const KDWCHAR*>(s), static_cast<const KDWCHAR*>(whole));
    EXPECT_EQ(W("ab"), Text(whole));
    // The use count reads -1 while the buffer is pinned, and taking the copy must leave it so.
    EXPECT_EQ(-1, PeekUseCount(s));
}

// Fields are counted from 0. An index below 0 or past the last field fails and leaves the
// destination empty, while an empty field that exists succeeds: "a,,c" has one at 1, and an empty
// text has one at 0. A separator of 0 makes the whole text field 0.
TEST(KdStringExtract, ExtractField) {
    struct Case {
        const KDWCHAR* full;
        int32_t index;
        KDWCHAR sep;
        bool ok;
        WideString want;
    } cases[] = {
        {W("a,b,c"), 0, W(','), true, W("a")},  {W("a,b,c"), 1, W(','), true, W("b")},
        {W("a,b,c"), 2, W(','), true, W("c")},  {W("a,b,c"), 3, W(','), false, W("")},
        {W("a,b,c"), -1, W(','), false, W("")}, {W("a,,c"), 1, W(','), true, W("")},
        {W(""), 0, W(','), true, W("")},        {W("abc"), 0, 0, true, W("abc")},
        {W("abc"), 1, 0, false, W("")},         {W(",x"), 1, W(','), true, W("x")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The old content makes it visible that a failed extraction empties the destination too.
        KdString dest(W("previous"));
        EXPECT_EQ(cases[i].ok, KdString::ExtractField(dest, cases[i].full, cases[i].index, cases[i].sep))
            << "case " << i;
        EXPECT_EQ(cases[i].want, Text(dest)) << "case " << i;
    }
    KdString untouched(W("keep"));
    // A null source is the exception: the call fails and the destination keeps its text.
    EXPECT_FALSE(KdString::ExtractField(untouched, nullptr, 0, W(',')));
    EXPECT_EQ(W("keep"), Text(untouched));
    // The whole text may be the destination's own.
    KdString self(W("one,two,three"));
    // Source and destination are the same record here, so the field must be read before the old
    // text is given up.
    EXPECT_TRUE(KdString::ExtractField(self, self, 1, W(',')));
    EXPECT_EQ(W("two"), Text(self));
}

// An empty piece before a leading separator or after a closing one is dropped, while one between
// two separators is kept. So ";" gives no pieces, ";;" gives one empty piece and "a;;b" gives
// three. An empty or null separator leaves the text in one piece.
TEST(KdStringExtract, Split) {
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR* sep;
        std::vector<WideString> want;
    } cases[] = {
        {W("a;b"), W(";"), {W("a"), W("b")}},
        {W(";a"), W(";"), {W("a")}},
        {W("a;"), W(";"), {W("a")}},
        {W("a;;b"), W(";"), {W("a"), W(""), W("b")}},
        {W(""), W(";"), {}},
        {W(";"), W(";"), {}},
        {W(";;"), W(";"), {W("")}},
        {W("abc"), W(";"), {W("abc")}},
        {W("a::b::c"), W("::"), {W("a"), W("b"), W("c")}},
        {W("::a::"), W("::"), {W("a")}},
        {W("abc"), W(""), {W("abc")}},
        {W("abc"), nullptr, {W("abc")}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The list starts with three stale elements, so a Split that appended to it, or left old
        // ones behind, would fail the comparison.
        std::vector<KdString> list(3, KdString(W("stale")));
        EXPECT_TRUE(KdString(cases[i].text).Split(cases[i].sep, list)) << "case " << i;
        std::vector<WideString> got;
        for (const KdString& s : list) got.push_back(Text(s));
        EXPECT_EQ(cases[i].want, got) << "case " << i << ": " << kdtest::Show(cases[i].text);
    }
    // The text after the last separator is taken to the stored length,
    // embedded NULs included; the search for separators stops at the NUL.
    struct NulCase {
        WideString text;
        std::vector<WideString> want;
    } nulCases[] = {
        {WideString(W("a;b\0c"), 5), {W("a"), WideString(W("b\0c"), 3)}},
        {WideString(W("a\0;b"), 4), {WideString(W("a\0;b"), 4)}},
        {WideString(W(";a\0"), 3), {WideString(W("a\0"), 2)}},
    };
    for (std::size_t i = 0; i < std::size(nulCases); ++i) {
        std::vector<KdString> list;
        // The length is passed so that the NUL is stored. In "a\0;b" the separator lies behind the
        // NUL and is not seen, which leaves one piece of four units.
        KdString(nulCases[i].text.data(), static_cast<int32_t>(nulCases[i].text.size())).Split(W(';'), list);
        std::vector<WideString> got;
        for (const KdString& s : list) got.push_back(Text(s));
        EXPECT_EQ(nulCases[i].want, got) << "NUL case " << i;
    }
    std::vector<KdString> elements{KdString(W("x;y"))};
    // Refilling the list replaces the very string being split, so its text has to outlast that
    // element.
    elements[0].Split(W(';'), elements);  // splitting an element of the list itself
    ASSERT_EQ(2u, elements.size());
    EXPECT_EQ(W("y"), Text(elements[1]));
    std::vector<KdString> list;
    KdString whole(W("single"));
    whole.Split(W(';'), list);
    ASSERT_EQ(1u, list.size());
    // With no separator found, the single piece shares the record of the source instead of copying
    // it.
    EXPECT_EQ(static_cast<const KDWCHAR*>(whole), static_cast<const KDWCHAR*>(list[0]));
}

// Case changes and reversal work up to the first NUL and leave the units behind it as they were;
// the stored length stays the same.
TEST(KdStringChange, CaseAndReversal) {
    KdString s(W("Hello, World"));
    s.ToUpper();
    EXPECT_EQ(W("HELLO, WORLD"), Text(s));
    s.ToLower();
    EXPECT_EQ(W("hello, world"), Text(s));
    s.Reverse();
    EXPECT_EQ(W("dlrow ,olleh"), Text(s));
    KdString withNul = WithNul();
    withNul.Reverse();  // up to the first NUL only
    EXPECT_EQ(WideString(W("ba\0ab"), 5), Text(withNul));
    withNul.ToUpper();
    EXPECT_EQ(WideString(W("BA\0ab"), 5), Text(withNul));
    KdString empty;
    empty.ToUpper();
    empty.Reverse();
    // Changing an empty string must not give it a record of its own.
    EXPECT_TRUE(IsEmptyRecord(empty));
}

// Replacing a character goes by the stored length, unlike the reversal above, so both halves of
// "ab\0ab" change.
TEST(KdStringChange, ReplaceCharacter) {
    KdString s = WithNul();
    EXPECT_EQ(2, s.Replace(W('a'), W('x')));  // the stored length: past the NUL
    EXPECT_EQ(WideString(W("xb\0xb"), 5), Text(s));
    KdString shared(W("abc"));
    KdString sharer = shared;
    // The string forks before it writes, so the other holder of the record keeps "abc".
    EXPECT_EQ(1, shared.Replace(W('b'), W('B')));
    EXPECT_EQ(W("aBc"), Text(shared));
    EXPECT_EQ(W("abc"), Text(sharer));
}

// Which in-place changes fork a shared record when there is nothing to
// change: the case, replace-character, remove and trimming forms do; an
// equal character pair, an empty set and the operations that find nothing
// to replace, insert or delete leave the record shared.
TEST(KdStringChange, ForkingWhenThereIsNothingToChange) {
    using Change = void (*)(KdString&);
    // None of the changes alters "ABC", so the text cannot tell whether a fork took place; the
    // record pointers and the use count do.
    struct Case {
        const char* name;
        Change change;
        bool forks;
    } cases[] = {
        {"Replace(z, y)", [](KdString& s) { EXPECT_EQ(0, s.Replace(W('z'), W('y'))); }, true},
        {"Replace(b, b)", [](KdString& s) { EXPECT_EQ(0, s.Replace(W('b'), W('b'))); }, false},
        {"Remove(z)", [](KdString& s) { EXPECT_EQ(0, s.Remove(W('z'))); }, true},
        {"ToUpper() of capitals", [](KdString& s) { s.ToUpper(); }, true},
        {"TrimLeft()", [](KdString& s) { s.TrimLeft(); }, true},
        {"TrimRight()", [](KdString& s) { s.TrimRight(); }, true},
        {"Trim()", [](KdString& s) { s.Trim(); }, true},
        {"TrimLeft(z)", [](KdString& s) { s.TrimLeft(W('z')); }, true},
        {"TrimRight(z)", [](KdString& s) { s.TrimRight(W('z')); }, true},
        {"Trim(NUL)", [](KdString& s) { s.Trim(KDWCHAR(0)); }, true},
        {"TrimLeft(set)", [](KdString& s) { s.TrimLeft(W("xyz")); }, true},
        {"TrimRight(set)", [](KdString& s) { s.TrimRight(W("xyz")); }, true},
        {"Trim(set)", [](KdString& s) { s.Trim(W("xyz")); }, true},
        {"TrimLeft(empty set)", [](KdString& s) { s.TrimLeft(W("")); }, false},
        {"TrimRight(null set)", [](KdString& s) { s.TrimRight(static_cast<const KDWCHAR*>(nullptr)); }, false},
        {"Trim(empty set)", [](KdString& s) { s.Trim(W("")); }, false},
        {"Replace(text) not found", [](KdString& s) { EXPECT_EQ(0, s.Replace(W("zz"), W("y"))); }, false},
        {"Insert(empty)", [](KdString& s) { EXPECT_EQ(3, s.Insert(1, W(""))); }, false},
        {"DeleteAt(past the end)", [](KdString& s) { EXPECT_EQ(3, s.DeleteAt(3)); }, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s(W("ABC"));
        // Two holders give a use count of 2. A fork leaves the old record to the sharer alone with
        // 1; without one it stays at 2.
        KdString sharer = s;
        cases[i].change(s);
        EXPECT_EQ(W("ABC"), Text(s)) << "case " << i << ": " << cases[i].name;
        EXPECT_EQ(W("ABC"), Text(sharer)) << "case " << i << ": " << cases[i].name;
        // Different pointers mean that s moved to a record of its own.
        EXPECT_EQ(cases[i].forks, static_cast<const KDWCHAR*>(s) != static_cast<const KDWCHAR*>(sharer))
            << "case " << i << ": " << cases[i].name;
        EXPECT_EQ(cases[i].forks ? 1 : 2, PeekUseCount(sharer)) << "case " << i << ": " << cases[i].name;
    }
    // A trimming set taken from the string's own text survives the fork.
    KdString s(W("xyaxy"));
    KdString sharer = s;
    // The set is "xy", read from the tail of the shared record. The sharer keeps that record
    // unchanged while s forks and is cut to "xya".
    s.TrimRight(static_cast<const KDWCHAR*>(sharer) + 3);
    EXPECT_EQ(W("xya"), Text(s));
    KdString t(W("xyaxy"));
    KdString tSharer = t;
    // Here the set pointer comes from t itself. tSharer keeps the old record alive once t has left
    // it, so the set stays readable during the trim.
    t.TrimLeft(static_cast<const KDWCHAR*>(t) + 3);
    EXPECT_EQ(W("axy"), Text(t));
}

// Matches are taken from left to right without overlap, on both sides of an embedded NUL: "ab\0ab"
// with "ab" to "c" gives two replacements and a stored length of 3. A null new text deletes the
// matches; an empty or null old text replaces nothing and returns 0.
TEST(KdStringChange, ReplaceText) {
    struct Case {
        WideString text;
        const KDWCHAR* oldText;
        const KDWCHAR* newText;
        int32_t count;
        WideString want;
    } cases[] = {
        {W("abab"), W("ab"), W("xyz"), 2, W("xyzxyz")},
        {W("aaa"), W("aa"), W("b"), 1, W("ba")},
        {W("abc"), W("b"), W(""), 1, W("ac")},
        {W("abc"), W("b"), nullptr, 1, W("ac")},
        {W("abc"), W(""), W("x"), 0, W("abc")},
        {W("abc"), nullptr, W("x"), 0, W("abc")},
        {W("abc"), W("z"), W("x"), 0, W("abc")},
        {W("aaaa"), W("a"), W("aa"), 4, W("aaaaaaaa")},  // the inserted text is not searched again
        {WideString(W("ab\0ab"), 5), W("ab"), W("c"), 2, WideString(W("c\0c"), 3)},
        {WideString(W("ab\0ab"), 5), W("b"), W("xyz"), 2, WideString(W("axyz\0axyz"), 9)},
        {W("x.y.z"), W("."), W("::"), 2, W("x::y::z")},
        {WideString(60, W('a')), W("a"), W("bc"), 60, Repeat(W("bc"), 60)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each row runs on a sole holder and on a shared record. The result must be the same, and
        // in the shared run the other string must keep the old text.
        for (bool shared : {false, true}) {
            KdString s(cases[i].text.data(), static_cast<int32_t>(cases[i].text.size()));
            KdString sharer;
            if (shared) sharer = s;
            EXPECT_EQ(cases[i].count, s.Replace(cases[i].oldText, cases[i].newText)) << "case " << i;
            EXPECT_EQ(cases[i].want, Text(s)) << "case " << i << (shared ? " shared" : "");
            // The terminator must follow the new length, whether the text grew, shrank or stayed
            // as it was.
            EXPECT_EQ(0, static_cast<const KDWCHAR*>(s)[s.Length()]) << "case " << i;
            if (shared) {
                EXPECT_EQ(cases[i].text, Text(sharer)) << "case " << i;
            }
        }
    }
}

TEST(KdStringChange, ReplaceWorksInPlaceOrWithOneExactRecord) {
    KdString s(W("a-b-c-d"));
    // Remembers where the text lies, to show below that the growth from 7 to 10 units did not move
    // it.
    const KDWCHAR* record = s;
    EXPECT_EQ(3, s.Replace(W("-"), W("+=")));  // 10 units fit the 64 record
    EXPECT_EQ(record, static_cast<const KDWCHAR*>(s));
    EXPECT_EQ(W("a+=b+=c+=d"), Text(s));
    WideString big(600, W('x'));
    KdString large(big.c_str());
    // Set up after the large string is built, so that string's own allocation is not counted and
    // the one seen belongs to Replace.
    kdtest::HeapWatch watch;
    EXPECT_EQ(600, large.Replace(W("x"), W("yy")));
    EXPECT_EQ(1, watch.allocations());
    // 600 units doubled need exactly 1200, so the record is sized once from the final length, not
    // grown step by step.
    EXPECT_EQ(1200, large.GetCapacity());
}

TEST(KdStringChange, ReplaceWithItsOwnText) {
    KdString s(W("abcabc"));
    const KDWCHAR* own = static_cast<const KDWCHAR*>(s) + 3;  // "abc"
    // The new text lies in the record being rewritten and holds a 'b' itself. It must be inserted
    // as it was before the call: each 'b' becomes "abc", giving "aabcc" twice.
    EXPECT_EQ(2, s.Replace(W("b"), own));
    EXPECT_EQ(W("aabccaabcc"), Text(s));
}

// Remove returns how many characters went, Insert the new length and DeleteAt the length before
// the deletion. Insert indexes are clamped to the text: in "ab", -4 inserts at 0 and 9 at 2.
TEST(KdStringChange, RemoveInsertDelete) {
    KdString s(W("banana"));
    EXPECT_EQ(3, s.Remove(W('a')));
    EXPECT_EQ(W("bnn"), Text(s));
    EXPECT_EQ(0, s.Remove(W('z')));
    struct InsertCase {
        int32_t index;
        const KDWCHAR* text;
        WideString want;
    } inserts[] = {
        {-4, W("x"), W("xab")}, {9, W("x"), W("abx")}, {1, W("xy"), W("axyb")},
        {0, W(""), W("ab")},    {1, nullptr, W("ab")},
    };
    for (std::size_t i = 0; i < std::size(inserts); ++i) {
        KdString t(W("ab"));
        EXPECT_EQ(static_cast<int32_t>(inserts[i].want.size()), t.Insert(inserts[i].index, inserts[i].text))
            << "case " << i;
        EXPECT_EQ(inserts[i].want, Text(t)) << "case " << i;
        KdString u(W("ab"));
        // One-unit texts also go through the overload that takes a character, which must give the
        // same text; the length is 2 + 1 = 3.
        if (inserts[i].text && inserts[i].text[0] && !inserts[i].text[1]) {
            EXPECT_EQ(3, u.Insert(inserts[i].index, inserts[i].text[0])) << "case " << i;
            EXPECT_EQ(inserts[i].want, Text(u)) << "case " << i;
        }
    }
    // 64 units fill the record, so one more forces a larger one, here with a capacity of 128.
    KdString full(WideString(64, W('q')).c_str());
    EXPECT_EQ(65, full.Insert(10, W('!')));
    EXPECT_EQ(128, full.GetCapacity());
    KdString self(W("abc"));
    // The inserted text is the string being changed, and moving its tail must not spoil it: "a" +
    // "abc" + "bc".
    self.Insert(1, self);  // its own text
    EXPECT_EQ(W("aabcbc"), Text(self));
    // A negative index deletes the first character, and an index at or past the end deletes
    // nothing. The result is 3 in all rows, since it is the length before the call.
    struct DeleteCase {
        int32_t index;
        int32_t result;
        WideString want;
    } deletes[] = {{1, 3, W("ac")}, {5, 3, W("abc")}, {3, 3, W("abc")}, {-2, 3, W("bc")}, {2, 3, W("ab")}};
    for (std::size_t i = 0; i < std::size(deletes); ++i) {
        KdString t(W("abc"));
        EXPECT_EQ(deletes[i].result, t.DeleteAt(deletes[i].index)) << "case " << i;
        EXPECT_EQ(deletes[i].want, Text(t)) << "case " << i;
    }
}

// The forms without an argument strip blanks, including tab, carriage return and line feed; the
// others strip one character or a set of them. Blanks inside the text stay, an empty or null set
// strips nothing, and a text made up of blanks ends empty.
TEST(KdStringChange, Trimming) {
    using Trim = void (*)(KdString&);
    struct Case {
        const char* name;
        Trim trim;
        const KDWCHAR* text;
        WideString want;
    } cases[] = {
        {"TrimRight()", [](KdString& s) { s.TrimRight(); }, W("  a b  "), W("  a b")},
        {"Trim()", [](KdString& s) { s.Trim(); }, W("  a b  "), W("a b")},
        {"TrimLeft()", [](KdString& s) { s.TrimLeft(); }, W("\t\r\n a b  "), W("a b  ")},
        {"Trim() all blank", [](KdString& s) { s.Trim(); }, W("   "), W("")},
        {"TrimLeft(empty set)", [](KdString& s) { s.TrimLeft(W("")); }, W("  a "), W("  a ")},
        {"TrimLeft(null set)", [](KdString& s) { s.TrimLeft(static_cast<const KDWCHAR*>(nullptr)); }, W(" a"), W(" a")},
        {"Trim(empty set)", [](KdString& s) { s.Trim(W("")); }, W(" a "), W(" a ")},
        {"TrimLeft(ch)", [](KdString& s) { s.TrimLeft(W('x')); }, W("xxaxx"), W("axx")},
        {"TrimRight(ch)", [](KdString& s) { s.TrimRight(W('x')); }, W("xxaxx"), W("xxa")},
        {"Trim(ch)", [](KdString& s) { s.Trim(W('x')); }, W("xxaxx"), W("a")},
        {"Trim(NUL)", [](KdString& s) { s.Trim(KDWCHAR(0)); }, W("  a  "), W("  a  ")},
        {"Trim(set)", [](KdString& s) { s.Trim(W("/\\")); }, W("\\/dir/\\"), W("dir")},
        {"TrimRight(set)", [](KdString& s) { s.TrimRight(W("ab")); }, W("cabba"), W("c")},
        {"TrimRight() inner", [](KdString& s) { s.TrimRight(); }, W("a  b"), W("a  b")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s(cases[i].text);
        // Sharing the record makes a trim that writes into it without forking show up in the
        // sharer's text.
        KdString sharer = s;
        cases[i].trim(s);
        EXPECT_EQ(cases[i].want, Text(s)) << "case " << i << ": " << cases[i].name;
        EXPECT_EQ(WideString(cases[i].text), Text(sharer)) << "case " << i;
        EXPECT_EQ(0, static_cast<const KDWCHAR*>(s)[s.Length()]) << "case " << i;
    }
    // Trailing text after an embedded NUL: the right forms stop at the NUL.
    KdString withNul(W("ab  \0cd"), 7);
    // The blanks are stripped from the NUL leftwards, and "cd" behind it is dropped from the
    // stored text, leaving a length of 2.
    withNul.TrimRight();
    EXPECT_EQ(W("ab"), Text(withNul));
}

// Leading blanks are skipped and parsing ends at the first unit that does not fit, so "  -17xyz"
// is -17; as unsigned that is 4294967296 - 17 = 4294967279. Base 0 goes by the prefix, which makes
// "017" 15, and an unusable base such as 99 gives 0. ToInt64 takes no base and reads decimal, so
// it gets 17 and 12 from those two.
TEST(KdStringNumbers, ParsingAsTheCRuntimeDoes) {
    struct Case {
        const KDWCHAR* text;
        int base;
        int32_t asLong;
        uint32_t asULong;
        int64_t asInt64;
        // Wine's runtime wraps out-of-range values where the stand-in (and
        // the runtime's documentation) saturate: a Wine difference.
        bool wineWraps = false;
    } cases[] = {
        {W("42"), 10, 42, 42u, 42},
        {W("  -17xyz"), 10, -17, 4294967279u, -17},
        {W("+8"), 10, 8, 8u, 8},
        {W("ff"), 16, 255, 255u, 0},
        {W("0x1F"), 0, 31, 31u, 0},
        {W("017"), 0, 15, 15u, 17},
        {W("9999999999"), 10, 2147483647, 4294967295u, 9999999999LL},
        {W("-9999999999"), 10, -2147483647 - 1, 4294967295u, -9999999999LL, true},
        {W("99999999999999999999"), 10, 2147483647, 4294967295u, INT64_MAX, true},
        {W("abc"), 10, 0, 0u, 0},
        {W(""), 10, 0, 0u, 0},
        {W("12"), 99, 0, 0u, 12},
        {W("-+5"), 10, 0, 0u, 0},
    };
    const bool windows = kdtest::IsWindowsBuild();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Skips the whole row, so the 32-bit results of these texts are not compared on Windows
        // builds either.
        if (windows && cases[i].wineWraps) continue;
        KdString s(cases[i].text);
        EXPECT_EQ(cases[i].asLong, s.ToLong(cases[i].base)) << "case " << i << ": " << kdtest::Show(cases[i].text);
        EXPECT_EQ(cases[i].asULong, s.ToULong(cases[i].base)) << "case " << i << ": " << kdtest::Show(cases[i].text);
        EXPECT_EQ(cases[i].asInt64, s.ToInt64()) << "case " << i << ": " << kdtest::Show(cases[i].text);
    }
    // The exponent "e0" belongs to the number; the leading blank and the trailing 'x' do not
    // disturb it.
    EXPECT_DOUBLE_EQ(3.25, KdString(W(" 3.25e0x")).ToDouble());
    EXPECT_DOUBLE_EQ(0.0, KdString(W("x")).ToDouble());
    EXPECT_FLOAT_EQ(1.5f, KdString(W("1.5")).ToFloat());
    // The word "inf" is read as infinity, while other text without a number, such as "x" above,
    // gives 0.
    EXPECT_TRUE(std::isinf(KdString(W("inf")).ToDouble()));
}

}  // namespace
