// wide_format_test.cpp - the platform's wide formatter: the Windows
// runtime's conversions and prefixes, and its bounded writing.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/wide_format.h"
#include "support/module_under_test.h"
#include "support/process_checks.h"

namespace {

// Formats into a generous buffer and checks that the count agrees.
WideString Fmt(const KDWCHAR* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = kdplatform::FormatWide(nullptr, 0, format, args);
    WideString out(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, W('#'));
    int written = kdplatform::FormatWide(&out[0], out.size(), format, again);
    va_end(again);
    va_end(args);
    EXPECT_EQ(n, written);
    EXPECT_EQ(0, out.back());
    out.pop_back();
    return out;
}

TEST(WideFormat, Conversions) {
    const char* nullBytes = nullptr;
    const KDWCHAR* nullText = nullptr;
    // `windows`, where given, is what the Windows build's runtime (msvcrt,
    // as Wine provides it) prints instead: the stand-in follows the current
    // runtime (the one of Visual C++), the mingw build links the older one.
    // Byte text is decoded from the system ANSI code page, which is not
    // UTF-8 there.
    struct Case {
        WideString got, want;
        const KDWCHAR* windows = nullptr;
    } cases[] = {
        {Fmt(W("%s %ls %ws"), W("a"), W("b"), W("c")), W("a b c")},
        {Fmt(W("%S %hs %hS %lS"), "a", "b", "c", W("d")), W("a b c d")},
        {Fmt(W("%S"), "\xC3\xA9\xE9"), W("\u00E9\uFFFD"), W("\u00C3\u00A9\u00E9")},
        {Fmt(W("%c%C%hc%lc%wc"), W('a'), 'b', 'c', W('d'), W('e')), W("abcde")},
        {Fmt(W("%C"), 0xE9), W("\uFFFD"), W("\u00E9")},
        {Fmt(W("%s|%S|%.3s"), nullText, nullBytes, nullText), W("(null)|(null)|(nu")},
        {Fmt(W("%d %i %u"), -1, -2, 3u), W("-1 -2 3")},
        // msvcrt has no "hh": the value is printed as an int.
        {Fmt(W("%ld %I32d %hd %hhd"), -7, -8, 70000, 300), W("-7 -8 4464 44"), W("-7 -8 4464 300")},
        {Fmt(W("%I64d %lld %Id %zu"), -(1LL << 40), 1LL << 41, -3LL, 5ULL), W("-1099511627776 2199023255552 -3 5")},
        {Fmt(W("%u"), -1), W("4294967295")},
        {Fmt(W("%I64u"), -1LL), W("18446744073709551615")},
        {Fmt(W("%x %X %o"), 0xBEEF, 0xBEEF, 8), W("beef BEEF 10")},
        {Fmt(W("%#x %#X %#o %#x"), 1, 1, 0, 0), W("0x1 0X1 0 0")},
        {Fmt(W("%+d % d %+d"), 5, 5, -5), W("+5  5 -5")},
        // msvcrt keeps the "0" flag when a precision is given.
        {Fmt(W("[%6d][%-6d][%06d][%06.3d]"), -42, -42, -42, -42), W("[   -42][-42   ][-00042][  -042]"),
         W("[   -42][-42   ][-00042][-00042]")},
        {Fmt(W("[%*d][%-*d][%.*d]"), 4, 1, 4, 2, 3, 3), W("[   1][2   ][003]")},
        {Fmt(W("[%*d]"), -4, 9), W("[9   ]")},
        {Fmt(W("[%.0d][%.0x]"), 0, 0), W("[][]")},
        {Fmt(W("[%5s][%-5s][%05s][%.1s]"), W("ab"), W("ab"), W("ab"), W("ab")), W("[   ab][ab   ][000ab][a]")},
        {Fmt(W("[%3c][%-3c]"), W('x'), W('y')), W("[  x][y  ]")},
        {Fmt(W("%p"), reinterpret_cast<void*>(0xABCDEF)), W("0000000000ABCDEF")},
        {Fmt(W("%p"), nullptr), W("0000000000000000")},
        {Fmt(W("%f %.1f %e %E %g %G"), 1.5, 2.25, 1e10, 1e10, 1e-5, 1e-10),
         W("1.500000 2.2 1.000000e+10 1.000000E+10 1e-05 1E-10"),
         // msvcrt: three exponent digits, and halves rounded away from zero.
         W("1.500000 2.3 1.000000e+010 1.000000E+010 1e-005 1E-010")},
        {Fmt(W("%Lf %8.2f %-8.2f| %+.0f %#.0f"), 1.0, 3.14159, 3.14159, 2.0, 2.0),
         W("1.000000     3.14 3.14    | +2 2.")},
        // msvcrt: its own form of infinity, no "%F", and "%a" with all
        // thirteen hexadecimal digits.
        {Fmt(W("%f %F"), 1.0 / 0.0, -1.0 / 0.0), W("inf -INF"), W("1.#INF00 ")},
        {Fmt(W("%a"), 0.5), W("0x1p-1"), W("0x1.0000000000000p-1")},
        {Fmt(W("100%%")), W("100%")},
        // msvcrt drops the "%" of an unknown conversion and an unfinished one.
        {Fmt(W("%y|%k")), W("%y|%k"), W("y|k")},
        {Fmt(W("end%")), W("end%"), W("end")},
        {Fmt(W("end%-5")), W("end%-5"), W("end")},
        {Fmt(W("%s"), W("\U0001F3B5")), W("\U0001F3B5")},
    };
    const bool windows = kdtest::IsWindowsBuild();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const WideString want = windows && cases[i].windows != nullptr ? WideString(cases[i].windows) : cases[i].want;
        EXPECT_EQ(want, cases[i].got) << "case " << i;
    }
}

int Bounded(KDWCHAR* dest, std::size_t count, const KDWCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int n = kdplatform::FormatWide(dest, count, format, args);
    va_end(args);
    return n;
}

TEST(WideFormat, NeverWritesPastTheCount) {
    const WideString full = W("abcde12345");
    for (std::size_t count : {0u, 1u, 2u, 5u, 10u, 11u, 12u}) {
        KDWCHAR buffer[16];
        for (KDWCHAR& ch : buffer) ch = W('#');
        EXPECT_EQ(10, Bounded(buffer, count, W("%s%5d"), W("abcde"), 12345)) << "count " << count;
        if (count == 0) {
            EXPECT_EQ(W('#'), buffer[0]);
            continue;
        }
        EXPECT_EQ(full.substr(0, count - 1), WideString(buffer)) << "count " << count;
        EXPECT_EQ(W('#'), buffer[count < 12 ? count : 11]) << "count " << count;
    }
    KDWCHAR wide[4];
    EXPECT_EQ(1000, Bounded(wide, 4, W("%1000E"), 1.0));
    EXPECT_EQ(W("   "), WideString(wide));
    EXPECT_EQ(-1, Bounded(wide, 4, nullptr));
}

TEST(WideFormat, NStoresTheCountSoFar) {
    // Wine's msvcrt stores nothing for "%n" and only 32 bits for "%I64n";
    // Windows' own runtimes differ again (the current one refuses "%n" by
    // default). The stand-in's rule is checked on Linux only.
    if (kdtest::IsWindowsBuild()) GTEST_SKIP() << "\"%n\" is the runtime's own on Windows";
    int n = -1;
    long long big = -1;
    short small = -1;
    KDWCHAR buffer[32];
    EXPECT_EQ(7, Bounded(buffer, 32, W("abc%n%s%I64n%hn"), &n, W("defg"), &big, &small));
    EXPECT_EQ(3, n);
    EXPECT_EQ(7, big);
    EXPECT_EQ(7, small);
    // Counts what the output holds, even past a short buffer.
    EXPECT_EQ(6, Bounded(buffer, 2, W("abcdef%n"), &n));
    EXPECT_EQ(6, n);
}

}  // namespace
