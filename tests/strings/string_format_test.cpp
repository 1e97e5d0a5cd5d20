// string_format_test.cpp - KdString::Format and its estimate, SetNumber,
// FormatInserts and LoadSystemMessage.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "string_test_support.h"

namespace {

using KdOSAL::KdString;
using kdtest::Text;

TEST(KdStringFormat, ConversionsOfTheEstimateTable) {
    const char* bytes = "caf\xC3\xA9";
    const KDWCHAR* nullText = nullptr;
    const char* nullBytes = nullptr;
    struct Case {
        KdString got;
        std::u16string want;
    };
    auto f = [](const KDWCHAR* format, auto... args) {
        KdString s(W("previous text"));
        s.Format(format, args...);
        return s;
    };
    Case cases[] = {
        {f(W("plain")), u"plain"},
        {f(W("100%%")), u"100%"},
        {f(W("%d|%i|%u"), -5, 7, 4000000000u), u"-5|7|4000000000"},
        {f(W("%5d|%-5d|%05d|%+d"), 42, 42, 42, 42), u"   42|42   |00042|+42"},
        {f(W("%x|%X|%#x|%o|%#o"), 255, 255, 255, 8, 8), u"ff|FF|0xff|10|010"},
        {f(W("%I64d|%I64u"), -9000000000LL, 18000000000ULL), u"-9000000000|18000000000"},
        {f(W("%.3d|%.0d|"), 7, 0), u"007||"},
        {f(W("%c%C%lc%hc"), u'w', 'b', u'\u00E9', 'z'), u"wb\u00E9z"},
        {f(W("%s|%ls|%S|%hs"), W("wide"), W("lwide"), bytes, bytes), u"wide|lwide|caf\u00E9|caf\u00E9"},
        {f(W("[%8s][%-8s][%.2s]"), W("abc"), W("abc"), W("abc")), u"[     abc][abc     ][ab]"},
        {f(W("[%*s][%.*s]"), 6, W("ab"), 1, W("xyz")), u"[    ab][x]"},
        {f(W("%s|%S"), nullText, nullBytes), u"(null)|(null)"},
        {f(W("%p"), reinterpret_cast<void*>(0x12AB)), u"00000000000012AB"},
        {f(W("%f|%.2f|%8.3f"), 3.5, 2.005, -1.25), u"3.500000|2.00|  -1.250"},
        {f(W("%e|%g|%G"), 12345.678, 0.0001, 1e20), u"1.234568e+04|0.0001|1E+20"},
        {f(W("%.0f"), 1e300), u"1" + std::u16string(300, u'0')},
        {f(W("%s"), W("")), u""},
        {f(W("")), u""},
    };
    // 1e300 prints its exact binary value.
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.0f", 1e300);
    cases[15].want = kdtest::Text(KdString(exact));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
}

TEST(KdStringFormat, TheEstimateSizesTheRecord) {
    struct Case {
        KdString got;
        int32_t capacity;
    };
    auto f = [](const KDWCHAR* format, auto... args) {
        KdString s;
        s.Format(format, args...);
        return s;
    };
    Case cases[] = {
        {f(W("%d"), 1), 64},            // max(32, 0)
        {f(W("%100d"), 1), 128},        // width 100
        {f(W("%e"), 1.0), 128},         // 128
        {f(W("%300.200e"), 1.0), 512},  // width + precision
        {f(W("%s"), static_cast<KDWCHAR*>(nullptr)), 64},
        {f(W("%600s"), W("x")), 600},  // raised to the width
        {f(W("%.1000f"), 1.0), 1008},  // "1." and 1006 digits
        {f(W("%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d%I64d"),  //
           1LL, 2LL, 3LL, 4LL, 5LL, 6LL, 7LL, 8LL, 9LL, 10LL, 11LL, 12LL, 13LL, 14LL, 15LL, 16LL, 17LL),
         544},  // 17 x 32
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].capacity, cases[i].got.GetCapacity()) << "case " << i;
}

TEST(KdStringFormat, LiteralTextCountsTheRestOfTheFormat) {
    // "abc": 3 + 2 + 1 = 6 for the letters; with "%%" the same rule.
    KdString s;
    std::u16string format(600, u'x');  // 600 * 601 / 2 units estimated
    s.Format(format.c_str());
    EXPECT_EQ(format, Text(s));
    EXPECT_EQ(600 * 601 / 2, s.GetCapacity());
}

TEST(KdStringFormat, ConversionsOutsideTheTableAreMeasured) {
    struct Case {
        KdString got;
        std::u16string want;
    };
    auto f = [](const KDWCHAR* format, auto... args) {
        KdString s;
        s.Format(format, args...);
        return s;
    };
    Case cases[] = {
        {f(W("%E"), 1.5), u"1.500000E+00"},
        {f(W("%a"), 1.0), u"0x1p+0"},
        {f(W("%A|%s"), 2.0, W("after")), u"0X1P+1|after"},
        {f(W("%y")), u"%y"},
        {f(W("%")), u"%"},
        {f(W("ab%5")), u"ab%5"},
        {f(W("%FF"), 0.5), u"0.500000"},  // "F" as a size prefix, then "F"
        {f(W("%F|%s"), 0.5, W("x")), u"0.500000|x"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
    // A wide conversion outside the table: no byte is written past the record.
    KdString wide;
    wide.Format(W("%2000E"), 1.0);
    EXPECT_EQ(2000, wide.Length());
    EXPECT_EQ(u'1', wide[1988]);
}

TEST(KdStringFormat, ArgumentsMayBeTheStringsOwnText) {
    KdString s(W("abc"));
    s.Format(W("%s-%s"), static_cast<const KDWCHAR*>(s), static_cast<const KDWCHAR*>(s));
    EXPECT_EQ(u"abc-abc", Text(s));
    KdString own(W("<%d>"));
    own.Format(own, 7);  // the format itself is the string's text
    EXPECT_EQ(u"<7>", Text(own));
    KdString t(W("0123456789"));
    t.Format(W("[%s]"), static_cast<const KDWCHAR*>(t) + 5);
    EXPECT_EQ(u"[56789]", Text(t));
}

TEST(KdStringFormat, SharedRecordsForkAndNWritesTheCount) {
    KdString a(W("original"));
    KdString b = a;
    int count = -1;
    b.Format(W("%d%n!"), 12345, &count);
    EXPECT_EQ(u"12345!", Text(b));
    EXPECT_EQ(5, count);
    EXPECT_EQ(u"original", Text(a));
}

TEST(KdStringFormat, SetNumber) {
    struct Case {
        KdString got;
        std::u16string want;
    };
    auto n = [](auto value) {
        KdString s;
        s.SetNumber(value);
        return s;
    };
    Case cases[] = {
        {n(int32_t{-42}), u"-42"},
        {n(uint32_t{4294967295u}), u"4294967295"},
        {n(2.5), u"2.500000"},
        {n(0.25f), u"0.250000"},
        {n(int64_t{-9223372036854775807LL - 1}), u"-9223372036854775808"},
        {n(int32_t{0}), u"0"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
}

TEST(KdStringFormat, FormatInserts) {
    struct Case {
        KdString got;
        std::u16string want;
    };
    auto m = [](const KDWCHAR* format, auto... args) {
        KdString s(W("unchanged"));
        s.FormatInserts(format, args...);
        return s;
    };
    Case cases[] = {
        {m(W("%1 and %2"), W("one"), W("two")), u"one and two"},
        {m(W("%2 before %1"), W("one"), W("two")), u"two before one"},
        {m(W("%1!d! of %2!d!"), 3, 10), u"3 of 10"},
        {m(W("%1!5s!|%1"), W("ab")), u"   ab|ab"},
        {m(W("100%% sure%n")), u"100% sure\r\n"},
        {m(W("cut%0 here")), u"cut"},
        {m(W("%1!*s!"), W("x"), 4), u"   x"},
        {m(W("%1!I64d!"), 1LL << 40), u"1099511627776"},
        {m(W("%1!x! %2!S!"), 255, "bytes"), u"ff bytes"},
        {m(W("tab%tend%."), 0), u"tab\tend."},
        {m(W("%1!f!"), 1.0), u"unchanged"},  // floating point: refused
        {m(W("%1!d"), 1), u"unchanged"},     // unterminated
        {m(nullptr), u"unchanged"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
}

TEST(KdStringFormat, LoadSystemMessage) {
    KdString s(W("unchanged"));
    ASSERT_TRUE(s.LoadSystemMessage(ENOENT));
    EXPECT_TRUE(s.EndsWith(W("\r\n")));
    s.TrimRight();
    KdString expected(std::strerror(ENOENT));
    EXPECT_EQ(Text(expected), Text(s));
    KdString kept(W("unchanged"));
    EXPECT_FALSE(kept.LoadSystemMessage(999999));
    EXPECT_FALSE(kept.LoadSystemMessage(0xFFFFFFFFu));
    EXPECT_EQ(u"unchanged", Text(kept));
}

}  // namespace
