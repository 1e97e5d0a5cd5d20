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
    // "café" in the system ANSI code page, as "%S" reads byte text.
    std::string ansiCafe;
    ASSERT_TRUE(kdtest::AnsiText("caf\xC3\xA9", ansiCafe));
    const char* bytes = ansiCafe.c_str();
    const KDWCHAR* nullText = nullptr;
    const char* nullBytes = nullptr;
    // `windows`, where given, is what the Windows build's runtime (msvcrt)
    // prints instead.
    struct Case {
        KdString got;
        WideString want;
        const KDWCHAR* windows = nullptr;
    };
    auto f = [](const KDWCHAR* format, auto... args) {
        KdString s(W("previous text"));
        s.Format(format, args...);
        return s;
    };
    Case cases[] = {
        {f(W("plain")), W("plain")},
        {f(W("100%%")), W("100%")},
        {f(W("%d|%i|%u"), -5, 7, 4000000000u), W("-5|7|4000000000")},
        {f(W("%5d|%-5d|%05d|%+d"), 42, 42, 42, 42), W("   42|42   |00042|+42")},
        {f(W("%x|%X|%#x|%o|%#o"), 255, 255, 255, 8, 8), W("ff|FF|0xff|10|010")},
        {f(W("%I64d|%I64u"), -9000000000LL, 18000000000ULL), W("-9000000000|18000000000")},
        {f(W("%.3d|%.0d|"), 7, 0), W("007||")},
        {f(W("%c%C%lc%hc"), W('w'), 'b', W('\u00E9'), 'z'), W("wb\u00E9z")},
        {f(W("%s|%ls|%S|%hs"), W("wide"), W("lwide"), bytes, bytes), W("wide|lwide|caf\u00E9|caf\u00E9")},
        {f(W("[%8s][%-8s][%.2s]"), W("abc"), W("abc"), W("abc")), W("[     abc][abc     ][ab]")},
        {f(W("[%*s][%.*s]"), 6, W("ab"), 1, W("xyz")), W("[    ab][x]")},
        {f(W("%s|%S"), nullText, nullBytes), W("(null)|(null)")},
        {f(W("%p"), reinterpret_cast<void*>(0x12AB)), W("00000000000012AB")},
        {f(W("%f|%.2f|%8.3f"), 3.5, 2.005, -1.25), W("3.500000|2.00|  -1.250")},
        {f(W("%e|%g|%G"), 12345.678, 0.0001, 1e20), W("1.234568e+04|0.0001|1E+20"),
         W("1.234568e+004|0.0001|1E+020")},  // msvcrt: three exponent digits
        {f(W("%.0f"), 1e300), W("1") + WideString(300, W('0'))},
        {f(W("%s"), W("")), W("")},
        {f(W("")), W("")},
    };
    // 1e300 prints its exact binary value.
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.0f", 1e300);
    cases[15].want = kdtest::Text(KdString(exact));
    const bool windows = kdtest::IsWindowsBuild();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const WideString want = windows && cases[i].windows != nullptr ? WideString(cases[i].windows) : cases[i].want;
        EXPECT_EQ(want, Text(cases[i].got)) << "case " << i;
    }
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
    WideString format(600, W('x'));  // 600 * 601 / 2 units estimated
    s.Format(format.c_str());
    EXPECT_EQ(format, Text(s));
    EXPECT_EQ(600 * 601 / 2, s.GetCapacity());
}

TEST(KdStringFormat, ConversionsOutsideTheTableAreMeasured) {
    struct Case {
        KdString got;
        WideString want;
    };
    auto f = [](const KDWCHAR* format, auto... args) {
        KdString s;
        s.Format(format, args...);
        return s;
    };
    // The Windows build's runtime (msvcrt) reads these formats its own way:
    // "F" is only a size prefix there, so "%F|%s" would hand the double to
    // "%s" and read a pointer from it. There only the width is checked.
    if (kdtest::IsWindowsBuild()) {
        KdString wide;
        wide.Format(W("%2000E"), 1.0);
        EXPECT_EQ(2000, wide.Length());
        EXPECT_EQ(W('1'), wide[1987]);  // three exponent digits
        return;
    }
    Case cases[] = {
        {f(W("%E"), 1.5), W("1.500000E+00")},
        {f(W("%a"), 1.0), W("0x1p+0")},
        {f(W("%A|%s"), 2.0, W("after")), W("0X1P+1|after")},
        {f(W("%y")), W("%y")},
        {f(W("%")), W("%")},
        {f(W("ab%5")), W("ab%5")},
        {f(W("%FF"), 0.5), W("0.500000")},  // "F" as a size prefix, then "F"
        {f(W("%F|%s"), 0.5, W("x")), W("0.500000|x")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
    // A wide conversion outside the table: no byte is written past the record.
    KdString wide;
    wide.Format(W("%2000E"), 1.0);
    EXPECT_EQ(2000, wide.Length());
    EXPECT_EQ(W('1'), wide[1988]);
}

TEST(KdStringFormat, ArgumentsMayBeTheStringsOwnText) {
    KdString s(W("abc"));
    s.Format(W("%s-%s"), static_cast<const KDWCHAR*>(s), static_cast<const KDWCHAR*>(s));
    EXPECT_EQ(W("abc-abc"), Text(s));
    KdString own(W("<%d>"));
    own.Format(own, 7);  // the format itself is the string's text
    EXPECT_EQ(W("<7>"), Text(own));
    KdString t(W("0123456789"));
    t.Format(W("[%s]"), static_cast<const KDWCHAR*>(t) + 5);
    EXPECT_EQ(W("[56789]"), Text(t));
}

TEST(KdStringFormat, SharedRecordsForkAndNWritesTheCount) {
    KdString a(W("original"));
    KdString b = a;
    int count = -1;
    b.Format(W("%d%n!"), 12345, &count);
    EXPECT_EQ(W("12345!"), Text(b));
    EXPECT_EQ(5, count);
    EXPECT_EQ(W("original"), Text(a));
}

TEST(KdStringFormat, SetNumber) {
    struct Case {
        KdString got;
        WideString want;
    };
    auto n = [](auto value) {
        KdString s;
        s.SetNumber(value);
        return s;
    };
    Case cases[] = {
        {n(int32_t{-42}), W("-42")},
        {n(uint32_t{4294967295u}), W("4294967295")},
        {n(2.5), W("2.500000")},
        {n(0.25f), W("0.250000")},
        {n(int64_t{-9223372036854775807LL - 1}), W("-9223372036854775808")},
        {n(int32_t{0}), W("0")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
}

TEST(KdStringFormat, FormatInserts) {
    struct Case {
        KdString got;
        WideString want;
        const KDWCHAR* wine = nullptr;  // what Wine gives, where it differs
    };
    auto m = [](const KDWCHAR* format, auto... args) {
        KdString s(W("unchanged"));
        s.FormatInserts(format, args...);
        return s;
    };
    Case cases[] = {
        {m(W("%1 and %2"), W("one"), W("two")), W("one and two")},
        {m(W("%2 before %1"), W("one"), W("two")), W("two before one")},
        {m(W("%1!d! of %2!d!"), 3, 10), W("3 of 10")},
        {m(W("%1!5s!|%1"), W("ab")), W("   ab|ab")},
        {m(W("100%% sure%n")), W("100% sure\r\n")},
        {m(W("cut%0 here")), W("cut")},
        {m(W("%1!I64d!"), 1LL << 40), W("1099511627776")},
        {m(W("%1!x! %2!S!"), 255, "bytes"), W("ff bytes")},
        {m(W("tab%tend%."), 0), W("tab\tend.")},
        // Floating point: refused by the stand-in, as the system's formatter
        // does not support it; Wine's prints the letter instead.
        {m(W("%1!f!"), 1.0), W("unchanged"), W("f")},
        {m(W("%1!d"), 1), W("unchanged")},  // unterminated
        {m(nullptr), W("unchanged")},
    };
    const bool windows = kdtest::IsWindowsBuild();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const WideString want = windows && cases[i].wine != nullptr ? WideString(cases[i].wine) : cases[i].want;
        EXPECT_EQ(want, Text(cases[i].got)) << "case " << i;
    }
    // A width from "*": the stand-in takes it from the insert after the
    // text. Wine's formatter takes the insert itself as the width and the
    // next one as the text, so this call would read text at address 4
    // there; which of the two Windows does is not settled by Wine.
    if (!kdtest::IsWindowsBuild()) {
        EXPECT_EQ(W("   x"), Text(m(W("%1!*s!"), W("x"), 4)));
    }
}

TEST(KdStringFormat, LoadSystemMessage) {
    KdString s(W("unchanged"));
    ASSERT_TRUE(s.LoadSystemMessage(ENOENT));
    EXPECT_TRUE(s.EndsWith(W("\r\n")));
    s.TrimRight();
    // Linux: the C library's text for the errno value. Windows: the
    // system's text for its own code 2 (ERROR_FILE_NOT_FOUND).
    if (kdtest::IsWindowsBuild()) {
        EXPECT_GT(s.Length(), 0);
    } else {
        KdString expected(std::strerror(ENOENT));
        EXPECT_EQ(Text(expected), Text(s));
    }
    KdString kept(W("unchanged"));
    EXPECT_FALSE(kept.LoadSystemMessage(999999));
    EXPECT_FALSE(kept.LoadSystemMessage(0xFFFFFFFFu));
    EXPECT_EQ(W("unchanged"), Text(kept));
}

}  // namespace
