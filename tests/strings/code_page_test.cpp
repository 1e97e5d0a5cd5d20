// code_page_test.cpp - the code-page strings KdWString and KdAString, their
// conversion routines with the pseudo code page 65002, the buffer
// conversions, and the platform converter under them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/strings/code_page_strings.h"
#include "platform/code_page.h"
#include "string_test_support.h"

namespace {

using namespace KdOSAL;

// Maps null to an empty string, since building a string from a null pointer is undefined. Null and
// empty therefore compare equal through these helpers; tests that care about the difference check
// the pointer itself.
WideString Wide(const KDWCHAR* text) { return text ? WideString(text) : WideString(); }
std::string Bytes(const char* text) { return text ? std::string(text) : std::string(); }

// Each row is converted twice: once with no buffer to get the size, then into a buffer of exactly
// that size. Invalid bytes do not fail the conversion but become U+FFFD, whereas an unknown code
// page gives 0.
TEST(CodePageConverter, DecodesAndMeasures) {
    struct Case {
        int codePage;
        const char* bytes;
        WideString want;  // empty: the conversion fails
        // Where given: what Windows answers (as Wine shows it). The five
        // bytes that 1252 leaves undefined decode to the C1 controls there;
        // the stand-in's iconv refuses them: a difference of the stand-in,
        // kept because text in such bytes is rare and U+FFFD is the safe
        // reading.
        const KDWCHAR* windows = nullptr;
    } cases[] = {
        {0, "abc", W("abc")},
        {65001, "caf\xC3\xA9", W("caf\u00E9")},
        {65001, "\xE9t\xE9", W("\uFFFDt\uFFFD")},
        {65001, "\xF0\x9F\x8E", W("\uFFFD")},
        {1252, "\x80 \xE9", W("\u20AC \u00E9")},
        {1252, "\x81", W("\uFFFD"), W("\u0081")},  // undefined in 1252
        {932, "\x82\xA0", W("\u3042")},
        {28591, "\xFF", W("\u00FF")},
        {1, "abc", W("abc")},  // the system's OEM and thread code pages
        {3, "abc", W("abc")},
        {2, "\x8E", W("\u00E9")},  // Mac Roman
        {10000, "\x8E", W("\u00E9")},
        {12345, "abc", W("")},
        {65002, "abc", W("")},  // the pseudo code page is the framework's own
        {-1, "abc", W("")},
    };
    const bool windows = kdtest::IsWindowsBuild();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (windows && cases[i].windows != nullptr) cases[i].want = cases[i].windows;
        // A length of -1 means the input is null-terminated, and the terminator is then counted in
        // the result: "abc" needs 4.
        int needed = kdplatform::MultiByteToWide(cases[i].codePage, cases[i].bytes, -1, nullptr, 0);
        if (cases[i].want.empty()) {
            EXPECT_EQ(0, needed) << "case " << i;
            continue;
        }
        // A hard stop, because the buffer below is sized from this number and indexed at 0.
        ASSERT_EQ(static_cast<int>(cases[i].want.size()) + 1, needed) << "case " << i;
        WideString out(static_cast<std::size_t>(needed), W('#'));
        EXPECT_EQ(needed, kdplatform::MultiByteToWide(cases[i].codePage, cases[i].bytes, -1, &out[0], needed));
        // The expected text gets an explicit null appended, so the comparison also proves that the
        // terminator was written over the last '#'.
        EXPECT_EQ(cases[i].want + W('\0'), out) << "case " << i;
    }
}

TEST(CodePageConverter, EncodesWithTheDefaultCharacter) {
    // Spelled out as an array because C++ does not allow a universal character name for a
    // surrogate. The high surrogate 0xD800 has no partner, so it cannot be encoded: UTF-8 gets the
    // bytes of U+FFFD and 1252 gets '?'.
    static const KDWCHAR kLoneSurrogate[] = {W('a'), 0xD800, W('b'), 0};
    struct Case {
        int codePage;
        const KDWCHAR* text;
        std::string want;
        // Where given: what Wine's converter gives, which puts the default
        // character for each half of a surrogate pair (Windows takes the
        // pair as one character, as the stand-in does): a Wine difference.
        const char* wine = nullptr;
    } cases[] = {
        {0, W("abc"), "abc"},
        {65001, W("caf\u00E9"), "caf\xC3\xA9"},
        {65001, kLoneSurrogate,
         "a\xEF\xBF\xBD"
         "b"},
        {1252, W("\u20AC\u00E9"), "\x80\xE9"},
        {1252, W("\u3042x"), "?x"},
        {1252, W("\U0001F3B5!"), "?!", "?\?!"},  // a surrogate pair is one character
        {1252, kLoneSurrogate, "a?b"},
        {932, W("\u3042"), "\x82\xA0"},
    };
    const bool windows = kdtest::IsWindowsBuild();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Only case 5 differs: one '?' for the pair normally, two here. The backslash in its
        // literal keeps the two question marks and the '!' from forming a trigraph.
        if (windows && cases[i].wine != nullptr) cases[i].want = cases[i].wine;
        int needed = kdplatform::WideToMultiByte(cases[i].codePage, cases[i].text, -1, nullptr, 0);
        ASSERT_EQ(static_cast<int>(cases[i].want.size()) + 1, needed) << "case " << i;
        std::string out(static_cast<std::size_t>(needed), '#');
        EXPECT_EQ(needed, kdplatform::WideToMultiByte(cases[i].codePage, cases[i].text, -1, &out[0], needed));
        EXPECT_EQ(cases[i].want + '\0', out) << "case " << i;
    }
}

TEST(CodePageConverter, CountsBuffersAndBadArguments) {
    // The '#' filling makes any write visible, both after a refused conversion and past the end of
    // a counted one.
    KDWCHAR out[8] = {W('#'), W('#'), W('#'), W('#'), W('#'), W('#'), W('#'), W('#')};
    // Too small: 0, and nothing written.
    EXPECT_EQ(0, kdplatform::MultiByteToWide(0, "abcdef", -1, out, 3));
    EXPECT_EQ(W('#'), out[0]);
    // An explicit count converts exactly that many bytes, without terminator.
    EXPECT_EQ(3, kdplatform::MultiByteToWide(0, "a\0b", 3, out, 8));
    // Both strings are built with an explicit length, because the text contains a null at index 1
    // and would otherwise be cut to "a".
    EXPECT_EQ(WideString(W("a\0b"), 3), WideString(out, 3));
    EXPECT_EQ(W('#'), out[3]);
    EXPECT_EQ(0, kdplatform::MultiByteToWide(0, nullptr, -1, nullptr, 0));
    EXPECT_EQ(0, kdplatform::MultiByteToWide(0, "abc", 0, nullptr, 0));
    EXPECT_EQ(0, kdplatform::MultiByteToWide(0, "abc", -2, nullptr, 0));
    // An empty terminated string succeeds with 1, the terminator alone, so 0 remains a clear sign
    // of failure. An explicit count of 0, as above, is an error instead.
    EXPECT_EQ(1, kdplatform::MultiByteToWide(0, "", -1, nullptr, 0));
    // A null output pointer asks for the size only together with a size of 0; with a size of 4 it
    // is a bad argument.
    EXPECT_EQ(0, kdplatform::WideToMultiByte(0, W("abc"), -1, nullptr, 4));
}

TEST(CodePageRoutines, ConvertAndCopy) {
    // The routines return a new array that the caller owns, hence the array form of unique_ptr. In
    // the 7-bit code page, a byte above 0x7F such as 0xE9 decodes to '?', not to U+FFFD.
    std::unique_ptr<KDWCHAR[]> ascii(DecodeToWide("\x41\xE9", kCodePageAscii7));
    EXPECT_EQ(W("A?"), Wide(ascii.get()));
    std::unique_ptr<char[]> encoded(EncodeFromWide(W("A\u00E9"), kCodePageAscii7));
    EXPECT_EQ("A?", Bytes(encoded.get()));
    // The 7-bit encoder works on single 16-bit units, so a surrogate pair yields two '?'.
    std::unique_ptr<char[]> surrogates(EncodeFromWide(W("\U0001F3B5"), kCodePageAscii7));
    EXPECT_EQ("??", Bytes(surrogates.get()));
    EXPECT_EQ(nullptr, DecodeToWide(nullptr, 0));
    // Empty input returns null just as a failed conversion does, so a caller cannot tell the two
    // apart from the result.
    EXPECT_EQ(nullptr, DecodeToWide("", 65001));
    EXPECT_EQ(nullptr, DecodeToWide("abc", 12345));
    EXPECT_EQ(nullptr, EncodeFromWide(W(""), 0));
    EXPECT_EQ(nullptr, EncodeFromWide(W("abc"), 12345));
    EXPECT_EQ(nullptr, DuplicateWide(W("")));
    std::unique_ptr<KDWCHAR[]> copy(DuplicateWide(W("copy")));
    EXPECT_EQ(W("copy"), Wide(copy.get()));
    struct TranscodeCase {
        const char* bytes;
        int32_t from, to;
        const char* want;  // null: no text
    } cases[] = {
        {"\xE9\xFF", 1252, 1252, "\xE9\xFF"},  // equal code pages: unchecked bytes
        {"\xE9\xFF", 65001, 65001, "\xE9\xFF"},
        {"caf\xE9", 1252, 65001, "caf\xC3\xA9"},
        {"caf\xC3\xA9", 65001, 1252, "caf\xE9"},
        {"caf\xC3\xA9", 65001, kCodePageAscii7, "caf?"},
        {"caf\xE9", kCodePageAscii7, 65001, "caf?"},
        {"abc", 12345, 65001, nullptr},  // a failed decode encodes nothing
        {"", 1252, 65001, nullptr},
        {nullptr, 1252, 1252, nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::unique_ptr<char[]> got(Transcode(cases[i].bytes, cases[i].from, cases[i].to));
        // Null is checked on the raw pointer because Bytes would turn it into "" and hide whether
        // a result was returned.
        if (cases[i].want == nullptr) {
            EXPECT_EQ(nullptr, got.get()) << "case " << i;
        } else {
            EXPECT_EQ(std::string(cases[i].want), Bytes(got.get())) << "case " << i;
        }
    }
}

TEST(KdWString, ConstructionAndAssignment) {
    // Holds UTF-8 bytes unchanged, as both code pages are 65001. The case built from its address
    // takes over the text, decoded, and the code page 65001.
    KdAString utf8Source("caf\xC3\xA9", 65001, 65001);
    struct Case {
        KdWString got;
        WideString want;
        int32_t codePage;
        // The row marked with this passes UTF-8 bytes under code page 0, the system's own, so its
        // expected text is right only where that is UTF-8; elsewhere the row is skipped.
        bool utf8 = false;  // holds where the system ANSI code page is UTF-8
    } cases[] = {
        {KdWString(1252), W(""), 1252},
        {KdWString(W("wide")), W("wide"), 0},
        {KdWString("\x41\xE9", kCodePageAscii7), W("A?"), kCodePageAscii7},
        {KdWString("caf\xE9", 1252), W("caf\u00E9"), 1252},
        {KdWString("caf\xC3\xA9", 0), W("caf\u00E9"), 0, true},
        {KdWString("", 0), W(""), 0},
        {KdWString(static_cast<const char*>(nullptr), 0), W(""), 0},
        {KdWString(&utf8Source), W("caf\u00E9"), 65001},
        {KdWString(static_cast<const KdAString*>(nullptr)), W(""), 0},
    };
    const bool ansiIsUtf8 = kdtest::AnsiIsUtf8();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].utf8 && !ansiIsUtf8) continue;
        EXPECT_EQ(cases[i].want, Wide(cases[i].got.GetText())) << "case " << i;
        // Length counts characters of the wide text without the terminator: "caf\xE9" in 1252
        // gives 4.
        EXPECT_EQ(static_cast<int32_t>(cases[i].want.size()), cases[i].got.Length()) << "case " << i;
        EXPECT_EQ(cases[i].codePage, cases[i].got.codePage()) << "case " << i;
        KdWString copy(cases[i].got);
        EXPECT_EQ(cases[i].want, Wide(copy.GetText())) << "case " << i;
        EXPECT_EQ(cases[i].codePage, copy.codePage()) << "case " << i;
    }
    KdWString w(1252);
    w = "\xE9";  // decoded in the object's code page
    EXPECT_EQ(W("\u00E9"), Wide(w.GetText()));
    w = W("new");
    EXPECT_EQ(W("new"), Wide(w.GetText()));
    // Source and target are the same memory here. The assignment must copy the text before it
    // releases the old one, or it would read freed memory.
    w = w.GetText();  // its own text
    EXPECT_EQ(W("new"), Wide(w.GetText()));
    KdWString other(W("other"));
    w = other;
    EXPECT_EQ(W("other"), Wide(w.GetText()));
    // Assigning another KdWString takes its code page too: w began with 1252 and now has the 0 of
    // other. Later narrow assignments would be decoded differently.
    EXPECT_EQ(0, w.codePage());
    w = static_cast<const KDWCHAR*>(nullptr);
    EXPECT_EQ(0, w.Length());
    // A cleared string still returns a valid pointer, so callers may read the text without a null
    // check.
    EXPECT_NE(nullptr, w.GetText());
    // Through the base class.
    std::unique_ptr<KdBaseString> base(new KdWString(W("four")));
    // The unique_ptr also deletes the object through KdBaseString, which requires a virtual
    // destructor there.
    EXPECT_EQ(4, base->Length());
}

// WritableBuffer hands out a separate copy of the text, and CommitBuffer makes it the string's
// text up to the first null. Until then GetText shows the old text, and further WritableBuffer
// calls return the same open buffer whatever length they ask for.
TEST(KdWString, EditBuffer) {
    KdWString empty;
    KDWCHAR* one = empty.WritableBuffer(0);
    EXPECT_EQ(0, one[0]);
    EXPECT_EQ(one, empty.WritableBuffer(100));  // the open buffer, unchanged
    empty.CommitBuffer();
    EXPECT_EQ(0, empty.Length());

    KdWString w(W("hello"));
    w.CommitBuffer();  // no buffer open: nothing happens
    EXPECT_EQ(W("hello"), Wide(w.GetText()));
    // A length shorter than the text cuts the copy: 3 of the 5 characters of "hello" remain, with
    // a terminator after them.
    KDWCHAR* buffer = w.WritableBuffer(3);
    EXPECT_EQ(W("hel"), Wide(buffer));
    buffer[1] = W('a');
    EXPECT_EQ(W("hello"), Wide(w.GetText()));  // not before the commit
    w.CommitBuffer();
    EXPECT_EQ(W("hal"), Wide(w.GetText()));
    buffer = w.WritableBuffer(10);
    EXPECT_EQ(W("hal"), Wide(buffer));
    // A length of 10 gives 11 usable elements, and everything after the copied text is zero. That
    // is why writing only index 3 below still leaves a terminated "hal!".
    for (int i = 3; i <= 10; ++i) EXPECT_EQ(0, buffer[i]) << "index " << i;
    buffer[3] = W('!');
    w.CommitBuffer();
    EXPECT_EQ(W("hal!"), Wide(w.GetText()));
    buffer = w.WritableBuffer(0);  // the text's length
    // A null in the first place makes the committed text empty, although the rest of the old text
    // still follows it in the buffer.
    buffer[0] = 0;
    w.CommitBuffer();
    EXPECT_EQ(0, w.Length());
}

TEST(KdAString, ConstructionAndAssignment) {
    // The argument order is text, code page of the stored bytes, then code page of narrow input.
    // With both equal the bytes are stored as given, which is how "\xE9\xFF" below survives
    // unchanged.
    KdAString source("caf\xE9", 1252, 1252);
    struct Case {
        KdAString got;
        std::string want;
        int32_t codePage, inputCodePage;
    } cases[] = {
        {KdAString(1252, 65001), "", 1252, 65001},
        {KdAString(W("A\u00E9"), kCodePageAscii7), "A?", kCodePageAscii7, kCodePageAscii7},
        {KdAString(W("caf\u00E9"), 1252), "caf\xE9", 1252, 1252},
        {KdAString(W("caf\u00E9"), 65001), "caf\xC3\xA9", 65001, 65001},
        {KdAString("caf\xC3\xA9", 1252, 65001), "caf\xE9", 1252, 65001},
        {KdAString("\xE9\xFF", 1252, 1252), "\xE9\xFF", 1252, 1252},
        {KdAString(&source, 65001), "caf\xC3\xA9", 65001, 65001},
        {KdAString(static_cast<const KdAString*>(nullptr), 1252), "", 1252, 1252},
        {KdAString(W(""), 1252), "", 1252, 1252},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, Bytes(cases[i].got.GetText())) << "case " << i;
        EXPECT_EQ(static_cast<int32_t>(cases[i].want.size()), cases[i].got.Length()) << "case " << i;
        EXPECT_EQ(cases[i].codePage, cases[i].got.codePage()) << "case " << i;
        EXPECT_EQ(cases[i].inputCodePage, cases[i].got.inputCodePage()) << "case " << i;
        // Copies keep the bytes, even when the input code page differs.
        KdAString copy(cases[i].got);
        EXPECT_EQ(cases[i].want, Bytes(copy.GetText())) << "case " << i;
        EXPECT_EQ(cases[i].inputCodePage, copy.inputCodePage()) << "case " << i;
        // Starts with code pages other than those in the table, so the checks after the assignment
        // prove that the code page came from the source.
        KdAString assigned(0, 0);
        assigned = cases[i].got;
        EXPECT_EQ(cases[i].want, Bytes(assigned.GetText())) << "case " << i;
        EXPECT_EQ(cases[i].codePage, assigned.codePage()) << "case " << i;
    }
    KdAString a(1252, 65001);
    a = "\xC3\xA9t\xC3\xA9";  // from the input code page into the code page
    EXPECT_EQ("\xE9t\xE9", Bytes(a.GetText()));
    // Wide text is encoded straight into the code page 1252, where the euro sign is 0x80; the
    // input code page 65001 plays no part.
    a = W("\u20AC");
    EXPECT_EQ("\x80", Bytes(a.GetText()));
    a = static_cast<const char*>(nullptr);
    EXPECT_EQ(0, a.Length());
    EXPECT_STREQ("", a.GetText());
}

// The table describes a quick test, not a validation: a byte from 0xC0 up directly followed by one
// in 0x80 to 0xBF is enough. So the cut-off "\xF0\x9F" counts, and even "\xFF\xBF", though 0xFF
// never occurs in UTF-8, while "\xBF\xC0" has the two in the wrong order.
TEST(KdAString, ContainsUtf8Sequence) {
    struct Case {
        const char* bytes;
        bool want;
    } cases[] = {{"\xC3\xA9", true},   {"\xE9", false},     {"\xC3\x41", false}, {"", false},
                 {"ab\xF0\x9F", true}, {"\xBF\xC0", false}, {"\xFF\xBF", true}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Equal code pages keep the bytes as they are; a conversion would replace the invalid ones
        // before the test saw them.
        KdAString a(cases[i].bytes, 1252, 1252);
        EXPECT_EQ(cases[i].want, a.ContainsUtf8Sequence()) << "case " << i;
    }
}

TEST(KdAString, EditBufferIsTranscodedOnCommit) {
    KdAString a(1252, 65001);
    char* buffer = a.WritableBuffer(8);
    // The buffer is filled in the input code page. These five UTF-8 bytes and their terminator fit
    // the 8 requested, and the commit turns them into three bytes of 1252.
    std::strcpy(buffer, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(buffer, a.WritableBuffer(1));
    a.CommitBuffer();
    EXPECT_EQ("\xE9t\xE9", Bytes(a.GetText()));
    // With no buffer open this must do nothing. Converting the stored text a second time would
    // read "\xE9t\xE9" as UTF-8, where it is invalid, and spoil it.
    a.CommitBuffer();
    EXPECT_EQ("\xE9t\xE9", Bytes(a.GetText()));
}

TEST(CodePageBuffers, ConvertIntoTheCallersBuffer) {
    char bytes[8];
    std::memset(bytes, '#', sizeof bytes);
    // A size of 0 with a real buffer fails and leaves the buffer alone; only a null buffer with
    // size 0 asks for the size needed.
    EXPECT_EQ(0, WideToAnsiBuffer(bytes, W("abc"), 0));
    EXPECT_EQ('#', bytes[0]);
    // "café" in the system ANSI code page (UTF-8 on Linux).
    std::string ansiCafe;
    ASSERT_TRUE(kdtest::AnsiText("caf\xC3\xA9", ansiCafe));
    // One more for the terminator: in UTF-8 the text takes 5 bytes, so the size is 6 and fits the
    // 8-byte buffer.
    const int cafeSize = static_cast<int>(ansiCafe.size()) + 1;
    EXPECT_EQ(cafeSize, WideToAnsiBuffer(nullptr, W("caf\u00E9"), 0));  // the size needed
    EXPECT_EQ(cafeSize, WideToAnsiBuffer(bytes, W("caf\u00E9"), 8));
    EXPECT_EQ(ansiCafe, bytes);
    // Needs 13 bytes with the terminator, so it is refused rather than cut to fit.
    EXPECT_EQ(0, WideToAnsiBuffer(bytes, W("far too long"), 8));
    EXPECT_EQ(0, WideToAnsiBuffer(bytes, nullptr, 8));

    KDWCHAR wide[4];
    EXPECT_EQ(0, AnsiToWideBuffer(wide, "abc", 0));
    EXPECT_EQ(4, AnsiToWideBuffer(nullptr, "abc", 0));
    // An exact fit: three characters and the terminator fill all four elements.
    EXPECT_EQ(4, AnsiToWideBuffer(wide, "abc", 4));
    EXPECT_EQ(W("abc"), Wide(wide));

    // Unlike the Buffer functions, which return a count, this pair returns the caller's buffer, or
    // null for null input. Text that does not fit still returns the buffer, but holding an empty
    // string, so a non-null result does not prove that the text was converted.
    EXPECT_EQ(nullptr, AnsiToWide(wide, nullptr, 4));
    EXPECT_EQ(wide, AnsiToWide(wide, "xy", 4));
    EXPECT_EQ(W("xy"), Wide(wide));
    EXPECT_EQ(wide, AnsiToWide(wide, "too long", 4));
    EXPECT_EQ(W(""), Wide(wide));  // never an unterminated remnant
    EXPECT_EQ(nullptr, WideToAnsi(bytes, nullptr, 8));
    EXPECT_EQ(bytes, WideToAnsi(bytes, W("ok"), 8));
    EXPECT_STREQ("ok", bytes);
    EXPECT_EQ(bytes, WideToAnsi(bytes, W("much too long"), 8));
    EXPECT_STREQ("", bytes);
}

TEST(CodePageStrings, OutOfMemoryIsAnExceptionTheCallerCanCatch) {
    // While this is set to fail, allocations made by the strings throw. It is switched off below
    // just long enough to build a string that has a text to lose.
    kdtest::HeapWatch failing(true);
    bool caught = false;
    try {
        KdWString path("/music/caf\xC3\xA9.ogg", 0);
    } catch (const std::bad_alloc&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_THROW(KdAString(W("text"), 1252), std::bad_alloc);
    failing.Fail(false);
    KdWString w(W("kept"));
    failing.Fail(true);
    // The new text must be allocated before the old one is given up. A failed assignment then
    // leaves the string as it was, which the next line checks.
    EXPECT_THROW(w = W("replacement"), std::bad_alloc);
    EXPECT_EQ(W("kept"), Wide(w.GetText()));
}

}  // namespace
