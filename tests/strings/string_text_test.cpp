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

const KDWCHAR kWithNul[] = {u'a', u'b', 0, u'a', u'b', 0};  // "ab\0ab"
KdString WithNul() { return KdString(kWithNul, 5); }

std::u16string Repeat(const char16_t* text, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(KdStringSearch, FindCharacter) {
    struct Case {
        KdString s;
        KDWCHAR ch;
        int32_t start;
        int32_t want;
    } cases[] = {
        {KdString(), u'a', 0, -1},
        {KdString(W("abcabc")), u'c', 0, 2},
        {KdString(W("abcabc")), u'c', 3, 5},
        {KdString(W("abcabc")), u'c', 6, -1},
        {KdString(W("abcabc")), u'a', -5, 0},
        {KdString(W("abc")), u'z', 0, -1},
        {KdString(W("abc")), 0, 0, -1},
        {WithNul(), u'a', 1, -1},
        {WithNul(), u'a', 3, 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, cases[i].s.Find(cases[i].ch, cases[i].start)) << "case " << i;
        if (cases[i].start == 0) {
            EXPECT_EQ(cases[i].want, cases[i].s.Find(cases[i].ch)) << "case " << i;
        }
    }
}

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

TEST(KdStringSearch, FindNoCaseFindLastFindAny) {
    KdString path(W("c:\\dir/file"));
    EXPECT_EQ(6, path.FindLastAny(W("/\\")));
    EXPECT_EQ(2, path.FindAny(W("/\\")));
    EXPECT_EQ(-1, path.FindAny(W("")));
    EXPECT_EQ(-1, path.FindLastAny(nullptr));
    EXPECT_EQ(7, path.FindLast(u'f'));
    EXPECT_EQ(-1, path.FindLast(u'z'));
    EXPECT_EQ(-1, KdString().FindLast(u'a'));
    // Only the text before the first NUL counts.
    EXPECT_EQ(0, WithNul().FindLast(u'a'));
    EXPECT_EQ(1, WithNul().FindLastAny(W("b")));
    EXPECT_EQ(4, KdString(W("Hello WORLD")).FindNoCase(W("o w")));
    EXPECT_EQ(-1, KdString(W("Hello")).FindNoCase(W("xyz")));
}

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

TEST(KdStringExtract, LeftRightSubstring) {
    KdString abcd(W("abcd"));
    KdString ten(W("0123456789"));
    struct Case {
        KdString got;
        std::u16string want;
        const KdString* shares;  // the source whose record the result shares
    } cases[] = {
        {ten.Left(-1), u"", nullptr},
        {ten.Left(0), u"", nullptr},
        {ten.Left(3), u"012", nullptr},
        {ten.Left(100), u"0123456789", &ten},
        {ten.Left(10), u"0123456789", &ten},
        {ten.Right(0), u"", nullptr},
        {ten.Right(-3), u"", nullptr},
        {ten.Right(2), u"89", nullptr},
        {ten.Right(10), u"0123456789", &ten},
        {KdString(W("abc")).Substring(3), u"", nullptr},
        {abcd.Substring(-2, 2), u"ab", nullptr},
        {abcd.Substring(1, 100), u"bcd", nullptr},
        {abcd.Substring(0, 4), u"abcd", &abcd},
        {abcd.Substring(-7, 4), u"abcd", &abcd},
        {abcd.Substring(-2), u"abcd", &abcd},
        {abcd.Substring(2), u"cd", nullptr},
        {abcd.Substring(5, 1), u"", nullptr},
        {abcd.Substring(1, -1), u"", nullptr},
        {abcd.LeadingRun(W("ba")), u"ab", nullptr},
        {abcd.LeadingRun(nullptr), u"", nullptr},
        {abcd.LeadingRunExcept(W("c")), u"ab", nullptr},
        {abcd.LeadingRunExcept(W("xyz")), u"abcd", &abcd},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
        if (cases[i].shares) {
            EXPECT_EQ(static_cast<const KDWCHAR*>(*cases[i].shares), static_cast<const KDWCHAR*>(cases[i].got))
                << "case " << i;
        } else if (cases[i].want.empty()) {
            EXPECT_TRUE(IsEmptyRecord(cases[i].got)) << "case " << i;
        }
    }
}

TEST(KdStringExtract, WholeTextOfAPinnedStringIsACopyToTheFirstNul) {
    KdString s = WithNul();
    s.PinBuffer();
    KdString whole = s.Left(100);
    EXPECT_NE(static_cast<const KDWCHAR*>(s), static_cast<const KDWCHAR*>(whole));
    EXPECT_EQ(u"ab", Text(whole));
    EXPECT_EQ(-1, PeekUseCount(s));
}

TEST(KdStringExtract, ExtractField) {
    struct Case {
        const KDWCHAR* full;
        int32_t index;
        KDWCHAR sep;
        bool ok;
        std::u16string want;
    } cases[] = {
        {W("a,b,c"), 0, u',', true, u"a"}, {W("a,b,c"), 1, u',', true, u"b"},  {W("a,b,c"), 2, u',', true, u"c"},
        {W("a,b,c"), 3, u',', false, u""}, {W("a,b,c"), -1, u',', false, u""}, {W("a,,c"), 1, u',', true, u""},
        {W(""), 0, u',', true, u""},       {W("abc"), 0, 0, true, u"abc"},     {W("abc"), 1, 0, false, u""},
        {W(",x"), 1, u',', true, u"x"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString dest(W("previous"));
        EXPECT_EQ(cases[i].ok, KdString::ExtractField(dest, cases[i].full, cases[i].index, cases[i].sep))
            << "case " << i;
        EXPECT_EQ(cases[i].want, Text(dest)) << "case " << i;
    }
    KdString untouched(W("keep"));
    EXPECT_FALSE(KdString::ExtractField(untouched, nullptr, 0, u','));
    EXPECT_EQ(u"keep", Text(untouched));
    // The whole text may be the destination's own.
    KdString self(W("one,two,three"));
    EXPECT_TRUE(KdString::ExtractField(self, self, 1, u','));
    EXPECT_EQ(u"two", Text(self));
}

TEST(KdStringExtract, Split) {
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR* sep;
        std::vector<std::u16string> want;
    } cases[] = {
        {W("a;b"), W(";"), {u"a", u"b"}},
        {W(";a"), W(";"), {u"a"}},
        {W("a;"), W(";"), {u"a"}},
        {W("a;;b"), W(";"), {u"a", u"", u"b"}},
        {W(""), W(";"), {}},
        {W(";"), W(";"), {}},
        {W(";;"), W(";"), {u""}},
        {W("abc"), W(";"), {u"abc"}},
        {W("a::b::c"), W("::"), {u"a", u"b", u"c"}},
        {W("::a::"), W("::"), {u"a"}},
        {W("abc"), W(""), {u"abc"}},
        {W("abc"), nullptr, {u"abc"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<KdString> list(3, KdString(W("stale")));
        EXPECT_TRUE(KdString(cases[i].text).Split(cases[i].sep, list)) << "case " << i;
        std::vector<std::u16string> got;
        for (const KdString& s : list) got.push_back(Text(s));
        EXPECT_EQ(cases[i].want, got) << "case " << i << ": " << kdtest::Show(cases[i].text);
    }
    std::vector<KdString> elements{KdString(W("x;y"))};
    elements[0].Split(u';', elements);  // splitting an element of the list itself
    ASSERT_EQ(2u, elements.size());
    EXPECT_EQ(u"y", Text(elements[1]));
    std::vector<KdString> list;
    KdString whole(W("single"));
    whole.Split(u';', list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(static_cast<const KDWCHAR*>(whole), static_cast<const KDWCHAR*>(list[0]));
}

TEST(KdStringChange, CaseAndReversal) {
    KdString s(W("Hello, World"));
    s.ToUpper();
    EXPECT_EQ(u"HELLO, WORLD", Text(s));
    s.ToLower();
    EXPECT_EQ(u"hello, world", Text(s));
    s.Reverse();
    EXPECT_EQ(u"dlrow ,olleh", Text(s));
    KdString withNul = WithNul();
    withNul.Reverse();  // up to the first NUL only
    EXPECT_EQ(std::u16string(u"ba\0ab", 5), Text(withNul));
    withNul.ToUpper();
    EXPECT_EQ(std::u16string(u"BA\0ab", 5), Text(withNul));
    KdString empty;
    empty.ToUpper();
    empty.Reverse();
    EXPECT_TRUE(IsEmptyRecord(empty));
}

TEST(KdStringChange, ReplaceCharacter) {
    KdString s = WithNul();
    EXPECT_EQ(2, s.Replace(u'a', u'x'));  // the stored length: past the NUL
    EXPECT_EQ(std::u16string(u"xb\0xb", 5), Text(s));
    KdString shared(W("abc"));
    KdString sharer = shared;
    EXPECT_EQ(0, shared.Replace(u'b', u'b'));
    EXPECT_EQ(0, shared.Replace(u'z', u'y'));
    EXPECT_EQ(2, PeekUseCount(shared));
    EXPECT_EQ(1, shared.Replace(u'b', u'B'));
    EXPECT_EQ(u"aBc", Text(shared));
    EXPECT_EQ(u"abc", Text(sharer));
}

TEST(KdStringChange, ReplaceText) {
    struct Case {
        std::u16string text;
        const KDWCHAR* oldText;
        const KDWCHAR* newText;
        int32_t count;
        std::u16string want;
    } cases[] = {
        {u"abab", W("ab"), W("xyz"), 2, u"xyzxyz"},
        {u"aaa", W("aa"), W("b"), 1, u"ba"},
        {u"abc", W("b"), W(""), 1, u"ac"},
        {u"abc", W("b"), nullptr, 1, u"ac"},
        {u"abc", W(""), W("x"), 0, u"abc"},
        {u"abc", nullptr, W("x"), 0, u"abc"},
        {u"abc", W("z"), W("x"), 0, u"abc"},
        {u"aaaa", W("a"), W("aa"), 4, u"aaaaaaaa"},  // the inserted text is not searched again
        {std::u16string(u"ab\0ab", 5), W("ab"), W("c"), 2, std::u16string(u"c\0c", 3)},
        {std::u16string(u"ab\0ab", 5), W("b"), W("xyz"), 2, std::u16string(u"axyz\0axyz", 9)},
        {u"x.y.z", W("."), W("::"), 2, u"x::y::z"},
        {std::u16string(60, u'a'), W("a"), W("bc"), 60, Repeat(u"bc", 60)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (bool shared : {false, true}) {
            KdString s(cases[i].text.data(), static_cast<int32_t>(cases[i].text.size()));
            KdString sharer;
            if (shared) sharer = s;
            EXPECT_EQ(cases[i].count, s.Replace(cases[i].oldText, cases[i].newText)) << "case " << i;
            EXPECT_EQ(cases[i].want, Text(s)) << "case " << i << (shared ? " shared" : "");
            EXPECT_EQ(0, static_cast<const KDWCHAR*>(s)[s.Length()]) << "case " << i;
            if (shared) {
                EXPECT_EQ(cases[i].text, Text(sharer)) << "case " << i;
            }
        }
    }
}

TEST(KdStringChange, ReplaceWorksInPlaceOrWithOneExactRecord) {
    KdString s(W("a-b-c-d"));
    const KDWCHAR* record = s;
    EXPECT_EQ(3, s.Replace(W("-"), W("+=")));  // 10 units fit the 64 record
    EXPECT_EQ(record, static_cast<const KDWCHAR*>(s));
    EXPECT_EQ(u"a+=b+=c+=d", Text(s));
    std::u16string big(600, u'x');
    KdString large(big.c_str());
    kdtest::HeapWatch watch;
    EXPECT_EQ(600, large.Replace(W("x"), W("yy")));
    EXPECT_EQ(1, watch.allocations());
    EXPECT_EQ(1200, large.GetCapacity());
}

TEST(KdStringChange, ReplaceWithItsOwnText) {
    KdString s(W("abcabc"));
    const KDWCHAR* own = static_cast<const KDWCHAR*>(s) + 3;  // "abc"
    EXPECT_EQ(2, s.Replace(W("b"), own));
    EXPECT_EQ(u"aabccaabcc", Text(s));
}

TEST(KdStringChange, RemoveInsertDelete) {
    KdString s(W("banana"));
    EXPECT_EQ(3, s.Remove(u'a'));
    EXPECT_EQ(u"bnn", Text(s));
    EXPECT_EQ(0, s.Remove(u'z'));
    struct InsertCase {
        int32_t index;
        const KDWCHAR* text;
        std::u16string want;
    } inserts[] = {
        {-4, W("x"), u"xab"}, {9, W("x"), u"abx"}, {1, W("xy"), u"axyb"}, {0, W(""), u"ab"}, {1, nullptr, u"ab"},
    };
    for (std::size_t i = 0; i < std::size(inserts); ++i) {
        KdString t(W("ab"));
        EXPECT_EQ(static_cast<int32_t>(inserts[i].want.size()), t.Insert(inserts[i].index, inserts[i].text))
            << "case " << i;
        EXPECT_EQ(inserts[i].want, Text(t)) << "case " << i;
        KdString u(W("ab"));
        if (inserts[i].text && inserts[i].text[0] && !inserts[i].text[1]) {
            EXPECT_EQ(3, u.Insert(inserts[i].index, inserts[i].text[0])) << "case " << i;
            EXPECT_EQ(inserts[i].want, Text(u)) << "case " << i;
        }
    }
    KdString full(std::u16string(64, u'q').c_str());
    EXPECT_EQ(65, full.Insert(10, u'!'));
    EXPECT_EQ(128, full.GetCapacity());
    KdString self(W("abc"));
    self.Insert(1, self);  // its own text
    EXPECT_EQ(u"aabcbc", Text(self));
    struct DeleteCase {
        int32_t index;
        int32_t result;
        std::u16string want;
    } deletes[] = {{1, 3, u"ac"}, {5, 3, u"abc"}, {3, 3, u"abc"}, {-2, 3, u"bc"}, {2, 3, u"ab"}};
    for (std::size_t i = 0; i < std::size(deletes); ++i) {
        KdString t(W("abc"));
        EXPECT_EQ(deletes[i].result, t.DeleteAt(deletes[i].index)) << "case " << i;
        EXPECT_EQ(deletes[i].want, Text(t)) << "case " << i;
    }
}

TEST(KdStringChange, Trimming) {
    using Trim = void (*)(KdString&);
    struct Case {
        const char* name;
        Trim trim;
        const KDWCHAR* text;
        std::u16string want;
    } cases[] = {
        {"TrimRight()", [](KdString& s) { s.TrimRight(); }, W("  a b  "), u"  a b"},
        {"Trim()", [](KdString& s) { s.Trim(); }, W("  a b  "), u"a b"},
        {"TrimLeft()", [](KdString& s) { s.TrimLeft(); }, W("\t\r\n a b  "), u"a b  "},
        {"Trim() all blank", [](KdString& s) { s.Trim(); }, W("   "), u""},
        {"TrimLeft(empty set)", [](KdString& s) { s.TrimLeft(W("")); }, W("  a "), u"  a "},
        {"TrimLeft(null set)", [](KdString& s) { s.TrimLeft(static_cast<const KDWCHAR*>(nullptr)); }, W(" a"), u" a"},
        {"Trim(empty set)", [](KdString& s) { s.Trim(W("")); }, W(" a "), u" a "},
        {"TrimLeft(ch)", [](KdString& s) { s.TrimLeft(u'x'); }, W("xxaxx"), u"axx"},
        {"TrimRight(ch)", [](KdString& s) { s.TrimRight(u'x'); }, W("xxaxx"), u"xxa"},
        {"Trim(ch)", [](KdString& s) { s.Trim(u'x'); }, W("xxaxx"), u"a"},
        {"Trim(NUL)", [](KdString& s) { s.Trim(KDWCHAR(0)); }, W("  a  "), u"  a  "},
        {"Trim(set)", [](KdString& s) { s.Trim(W("/\\")); }, W("\\/dir/\\"), u"dir"},
        {"TrimRight(set)", [](KdString& s) { s.TrimRight(W("ab")); }, W("cabba"), u"c"},
        {"TrimRight() inner", [](KdString& s) { s.TrimRight(); }, W("a  b"), u"a  b"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s(cases[i].text);
        KdString sharer = s;
        cases[i].trim(s);
        EXPECT_EQ(cases[i].want, Text(s)) << "case " << i << ": " << cases[i].name;
        EXPECT_EQ(std::u16string(cases[i].text), Text(sharer)) << "case " << i;
        EXPECT_EQ(0, static_cast<const KDWCHAR*>(s)[s.Length()]) << "case " << i;
    }
    // Nothing to trim: the record stays shared.
    KdString shared(W("abc"));
    KdString sharer = shared;
    shared.Trim();
    EXPECT_EQ(2, PeekUseCount(shared));
    // Trailing text after an embedded NUL: the right forms stop at the NUL.
    KdString withNul(u"ab  \0cd", 7);
    withNul.TrimRight();
    EXPECT_EQ(u"ab", Text(withNul));
}

TEST(KdStringNumbers, ParsingAsTheCRuntimeDoes) {
    struct Case {
        const KDWCHAR* text;
        int base;
        int32_t asLong;
        uint32_t asULong;
        int64_t asInt64;
    } cases[] = {
        {W("42"), 10, 42, 42u, 42},
        {W("  -17xyz"), 10, -17, 4294967279u, -17},
        {W("+8"), 10, 8, 8u, 8},
        {W("ff"), 16, 255, 255u, 0},
        {W("0x1F"), 0, 31, 31u, 0},
        {W("017"), 0, 15, 15u, 17},
        {W("9999999999"), 10, 2147483647, 4294967295u, 9999999999LL},
        {W("-9999999999"), 10, -2147483647 - 1, 4294967295u, -9999999999LL},
        {W("99999999999999999999"), 10, 2147483647, 4294967295u, INT64_MAX},
        {W("abc"), 10, 0, 0u, 0},
        {W(""), 10, 0, 0u, 0},
        {W("12"), 99, 0, 0u, 12},
        {W("-+5"), 10, 0, 0u, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s(cases[i].text);
        EXPECT_EQ(cases[i].asLong, s.ToLong(cases[i].base)) << "case " << i << ": " << kdtest::Show(cases[i].text);
        EXPECT_EQ(cases[i].asULong, s.ToULong(cases[i].base)) << "case " << i << ": " << kdtest::Show(cases[i].text);
        EXPECT_EQ(cases[i].asInt64, s.ToInt64()) << "case " << i << ": " << kdtest::Show(cases[i].text);
    }
    EXPECT_DOUBLE_EQ(3.25, KdString(W(" 3.25e0x")).ToDouble());
    EXPECT_DOUBLE_EQ(0.0, KdString(W("x")).ToDouble());
    EXPECT_FLOAT_EQ(1.5f, KdString(W("1.5")).ToFloat());
    EXPECT_TRUE(std::isinf(KdString(W("inf")).ToDouble()));
}

}  // namespace
