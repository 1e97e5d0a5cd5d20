// string_core_test.cpp - KdString storage: capacity classes, the empty
// record, sharing and copy-on-write, pinned buffers, buffer access, the
// failure rules after an out-of-memory exception, and comparison.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "string_test_support.h"

namespace KdOSAL {
// Reaches the internal operations that the public interface does not show.
struct KdStringTestPeer {
    // Gives up the string's record first and then allocates for n units, so a string that already
    // holds text can be used. The emptiness test calls it with n = 0 on "abc" and expects the
    // shared empty record, not a block of length zero.
    static void AllocateBuffer(KdString& s, int32_t n) {
        s.DropRecord();
        s.AllocateBuffer(n);
    }
};
}  // namespace KdOSAL

namespace {

using KdOSAL::KdString;
using KdOSAL::testing::IsEmptyRecord;
using KdOSAL::testing::PeekUseCount;
using kdtest::Text;

// Repeats 26 consecutive characters starting at first, so Units(28) is "a" to "z" followed by
// "ab". A text that is shifted or cut short therefore differs from the expected one. The sum is
// computed in a wider type, hence the cast back.
WideString Units(std::size_t n, KDWCHAR first = W('a')) {
    WideString text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<KDWCHAR>(first + i % 26));
    return text;
}

// Passes the length explicitly, so the string gets exactly text.size() units and nothing depends
// on finding a terminator.
KdString Make(const WideString& text) { return KdString(text.data(), static_cast<int32_t>(text.size())); }

// Lengths from 1 to 512 are rounded up to 64, 128, 256 or 512, and anything longer gets exactly
// its own length: 65 gives 128, but 513 gives 513. The rows sit on both sides of each boundary,
// where an off-by-one in the class choice would show.
TEST(KdStringStorage, CapacityFollowsTheClasses) {
    struct Case {
        int32_t length;
        int32_t capacity;
    } cases[] = {{0, 0},     {1, 64},    {63, 64},   {64, 64},   {65, 128},  {128, 128}, {129, 256},
                 {256, 256}, {257, 512}, {511, 512}, {512, 512}, {513, 513}, {600, 600}, {5000, 5000}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s = Make(Units(cases[i].length));
        EXPECT_EQ(cases[i].length, s.Length()) << "case " << i;
        EXPECT_EQ(cases[i].capacity, s.GetCapacity()) << "case " << i << ": length " << cases[i].length;
        // The terminator sits at index Length() even when the text fills its capacity, as with 64
        // units in a 64 block. A record therefore needs room for one unit more than GetCapacity()
        // reports.
        EXPECT_EQ(0, static_cast<const KDWCHAR*>(s)[s.Length()]) << "case " << i << ": terminator";
        // Length 0 uses the shared empty record, whose count reads -1, so a count of 1 is expected
        // only where the string has a record of its own.
        if (cases[i].length > 0) {
            EXPECT_EQ(1, PeekUseCount(s)) << "case " << i;
        }
    }
}

// Null pointers, empty texts, zero counts, an empty sum and a cleared string must all lead to the
// one shared record, not to separate blocks of length zero. That record has capacity 0 but still
// gives a readable, terminated text.
TEST(KdStringStorage, EveryWayToEmptinessEndsAtTheEmptyRecord) {
    KdString fresh;
    KdString zeroBuffer(W("abc"));
    KdOSAL::KdStringTestPeer::AllocateBuffer(zeroBuffer, 0);
    KdString sum = KdString() + KdString();
    KdString cleared(W("text"));
    // Clear on an unshared string that holds text gives the record up. Assigning an empty text
    // would keep it instead, as ClearKeepsAnUnsharedEmptyRecord shows.
    cleared.Clear();
    KdString nullText(static_cast<const KDWCHAR*>(nullptr));
    KdString zeroCount(W("abc"), 0);
    KdString nullBytes(static_cast<const char*>(nullptr));
    KdString emptyBytes("");
    KdString emptyUtf8("", KdOSAL::kUtf8);
    KdString copyOfEmpty(fresh);
    const KdString* all[] = {
        &fresh,       &zeroBuffer,          &sum, &cleared, &nullText, &zeroCount, &nullBytes, &emptyBytes, &emptyUtf8,
        &copyOfEmpty, &KdString::GetEmpty()};
    for (std::size_t i = 0; i < std::size(all); ++i) {
        EXPECT_TRUE(IsEmptyRecord(*all[i])) << "case " << i;
        EXPECT_EQ(0, all[i]->Length()) << "case " << i;
        EXPECT_EQ(0, all[i]->GetCapacity()) << "case " << i;
        // A pinned record also reads -1, so the count alone does not identify the empty record;
        // IsEmptyRecord above settles that.
        EXPECT_EQ(-1, PeekUseCount(*all[i])) << "case " << i;
        EXPECT_NE(nullptr, static_cast<const KDWCHAR*>(*all[i])) << "case " << i;
        EXPECT_EQ(0, all[i]->CharAtOrZero(0)) << "case " << i;
    }
}

// The new capacity is the class of the combined length, with no spare room added: 512 + 1 gives
// 513 and 600 + 1 gives 601. The rows 63 + 1 and 500 + 12 fill a block to its last unit and must
// not move up a class.
TEST(KdStringStorage, AppendingGrowsByClassNotByDoubling) {
    struct Case {
        std::size_t start, added;
        int32_t capacityAfter;
    } cases[] = {{64, 1, 128}, {63, 1, 64}, {128, 1, 256}, {500, 12, 512}, {512, 1, 513}, {600, 1, 601}, {0, 1, 64}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s = Make(Units(cases[i].start));
        // The added part starts at a capital "A", so the place where the two texts join is visible
        // in a failure message.
        WideString added = Units(cases[i].added, W('A'));
        s += added.c_str();
        EXPECT_EQ(Units(cases[i].start) + added, Text(s)) << "case " << i;
        EXPECT_EQ(cases[i].capacityAfter, s.GetCapacity()) << "case " << i;
    }
}

// Three units grow to eight, well inside the 64 block, so the data address must not change. The
// three appends go through the text, wide character and byte overloads.
TEST(KdStringStorage, AppendingInPlaceKeepsTheRecord) {
    KdString s(W("abc"));
    const KDWCHAR* before = s;
    s += W("def");
    s += W('g');
    s += 'h';
    EXPECT_EQ(before, static_cast<const KDWCHAR*>(s));
    EXPECT_EQ(W("abcdefgh"), Text(s));
}

TEST(KdStringSharing, CopiesShareUntilOneWrites) {
    KdString a(W("shared text"));
    KdString b = a;
    EXPECT_EQ(static_cast<const KDWCHAR*>(a), static_cast<const KDWCHAR*>(b));
    EXPECT_EQ(2, PeekUseCount(a));
    // The write must fork before it changes anything: b moves to a new record and gives up its
    // share of the old one, which takes the count of a from 2 back to 1.
    b.SetCharAt(0, W('S'));
    EXPECT_NE(static_cast<const KDWCHAR*>(a), static_cast<const KDWCHAR*>(b));
    EXPECT_EQ(W("shared text"), Text(a));
    EXPECT_EQ(W("Shared text"), Text(b));
    EXPECT_EQ(1, PeekUseCount(a));
    EXPECT_EQ(1, PeekUseCount(b));
    // A forked record needs its own terminator; copying just the Length() units of text would
    // leave this position undefined.
    EXPECT_EQ(0, static_cast<const KDWCHAR*>(b)[b.Length()]);
}

// Every in-place change must leave a sharer untouched.
TEST(KdStringSharing, InPlaceChangesForkAndLeaveTheSharerAlone) {
    using Change = void (*)(KdString&);
    // The lambdas capture nothing, so they convert to plain function pointers and one loop can run
    // them all. A new operation that changes a string in place belongs in this table.
    struct Case {
        const char* name;
        Change change;
    } cases[] = {
        {"SetCharAt", [](KdString& s) { s.SetCharAt(1, W('X')); }},
        {"+= text", [](KdString& s) { s += W("!"); }},
        {"+= char", [](KdString& s) { s += W('!'); }},
        {"= text", [](KdString& s) { s = W("other"); }},
        {"= char", [](KdString& s) { s = W('c'); }},
        {"WritableBuffer", [](KdString& s) { s.WritableBuffer(4)[0] = W('W'); }},
        {"CommitBuffer", [](KdString& s) { s.CommitBuffer(2); }},
        {"ResizeBuffer", [](KdString& s) { s.ResizeBuffer(3); }},
        {"PinBuffer", [](KdString& s) { s.PinBuffer()[0] = W('P'); }},
        {"Compact", [](KdString& s) { s.Compact(); }},
        {"ToUpper", [](KdString& s) { s.ToUpper(); }},
        {"ToLower", [](KdString& s) { s.ToLower(); }},
        {"Reverse", [](KdString& s) { s.Reverse(); }},
        {"Replace ch", [](KdString& s) { s.Replace(W('a'), W('z')); }},
        {"Replace text", [](KdString& s) { s.Replace(W("ab"), W("xyz")); }},
        {"Remove", [](KdString& s) { s.Remove(W('a')); }},
        {"Insert ch", [](KdString& s) { s.Insert(1, W('-')); }},
        {"Insert text", [](KdString& s) { s.Insert(1, W("--")); }},
        {"DeleteAt", [](KdString& s) { s.DeleteAt(0); }},
        {"Trim", [](KdString& s) { s.Trim(W('b')); }},
        {"TrimRight set", [](KdString& s) { s.TrimRight(W("ab")); }},
        {"Format", [](KdString& s) { s.Format(W("%d"), 42); }},
        {"Clear", [](KdString& s) { s.Clear(); }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A fresh pair is made for each case, so no change sees the result of an earlier one. The
        // text has repeated letters, a double space and a "b" at the end, which gives the replace,
        // remove and trim rows something to change.
        KdString original(W("abab  b"));
        KdString copy = original;
        cases[i].change(copy);
        EXPECT_EQ(W("abab  b"), Text(original)) << "case " << i << ": " << cases[i].name;
        EXPECT_EQ(0, static_cast<const KDWCHAR*>(original)[original.Length()]) << "case " << i;
        // A count of 1 shows that the changed copy really let go of the shared record. Comparing
        // texts alone would miss a share that was never released.
        EXPECT_EQ(1, PeekUseCount(original)) << "case " << i << ": " << cases[i].name;
    }
}

TEST(KdStringSharing, AssigningToItselfOrToASharerChangesNothing) {
    KdString a(W("text"));
    KdString b = a;
    const KDWCHAR* record = a;
    // Source and target are the same record here. The count must stay at 2, since a share released
    // or added without its counterpart would later free the record too early or never.
    a = a;
    EXPECT_EQ(2, PeekUseCount(a));
    b = a;
    EXPECT_EQ(2, PeekUseCount(a));
    EXPECT_EQ(record, static_cast<const KDWCHAR*>(b));
    // This goes through the pointer overload, with a source inside the very record that the
    // assignment is about to leave.
    a = static_cast<const KDWCHAR*>(a);  // its own text: copied before it moves
    EXPECT_EQ(W("text"), Text(a));
    EXPECT_EQ(W("text"), Text(b));
}

// The source lies inside the record being extended. "ab" grows in place, so the first appended
// unit overwrites the terminator and the length has to be known before copying starts. Units(40)
// needs 80 units and moves to a new record, so the old text must stay readable until it has been
// copied.
TEST(KdStringSharing, AppendingAStringToItselfDoublesIt) {
    struct Case {
        WideString text;
        bool shared;
    } cases[] = {{W("ab"), false}, {W("ab"), true}, {Units(40), false}, {Units(300), true}, {Units(700), false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s = Make(cases[i].text);
        KdString sharer;
        if (cases[i].shared) sharer = s;
        s += s;
        EXPECT_EQ(cases[i].text + cases[i].text, Text(s)) << "case " << i;
        if (cases[i].shared) {
            EXPECT_EQ(cases[i].text, Text(sharer)) << "case " << i;
        }
        KdString t = Make(cases[i].text);
        // The source starts in the middle of the record, so a check that only recognises the start
        // address of the text is not enough: "ab" must become "abb".
        t += static_cast<const KDWCHAR*>(t) + 1;  // a tail of its own text
        EXPECT_EQ(cases[i].text + cases[i].text.substr(1), Text(t)) << "case " << i;
    }
}

// A pinned record is never shared, because its owner may write through the raw pointer at any
// moment. Copies taken from it get records of their own, and changes that fit are made in place so
// that the pointer stays valid.
TEST(KdStringSharing, AssignmentAndConstructionFromEmptyOrPinnedCopy) {
    KdString pinned(W("pin"));
    KDWCHAR* buffer = pinned.PinBuffer();
    EXPECT_EQ(-1, PeekUseCount(pinned));
    KdString copy(pinned);
    EXPECT_NE(static_cast<const KDWCHAR*>(copy), buffer);
    EXPECT_EQ(1, PeekUseCount(copy));
    KdString assigned;
    assigned = pinned;
    EXPECT_NE(static_cast<const KDWCHAR*>(assigned), buffer);
    // The pinned string is still pinned and written in place.
    pinned += W("ned");
    pinned.SetCharAt(0, W('P'));
    EXPECT_EQ(buffer, static_cast<const KDWCHAR*>(pinned));
    EXPECT_EQ(-1, PeekUseCount(pinned));
    EXPECT_EQ(W("Pinned"), Text(pinned));
    EXPECT_EQ(W("pin"), Text(copy));
    // Assigning to a pinned string copies into its record.
    KdString other(W("xyz"));
    // Normally this assignment would share the record of other. Here the text is copied into the
    // pinned block instead, so the buffer address stays the same and the count of other remains 1.
    pinned = other;
    EXPECT_EQ(buffer, static_cast<const KDWCHAR*>(pinned));
    EXPECT_EQ(1, PeekUseCount(other));
    EXPECT_EQ(W("xyz"), Text(pinned));
    // Clearing a pinned string only sets its length to 0. Switching to the empty record, as an
    // unpinned string does, would leave the caller's pointer without its buffer.
    pinned.Clear();
    EXPECT_EQ(buffer, static_cast<const KDWCHAR*>(pinned));
    EXPECT_EQ(0, pinned.Length());
    EXPECT_EQ(64, pinned.GetCapacity());
    EXPECT_EQ(-1, PeekUseCount(pinned));
    // Unpinning turns the -1 back into an ordinary count of 1, after which copies share the record
    // again.
    pinned.UnpinBuffer();
    EXPECT_EQ(1, PeekUseCount(pinned));
    KdString sharer = pinned;
    EXPECT_EQ(2, PeekUseCount(pinned));
}

TEST(KdStringSharing, UnpinLeavesAnUnpinnedRecordAlone) {
    KdString a(W("abc"));
    KdString b = a;
    // The record is not pinned, so its count must stay at 2. Setting it to 1 regardless would
    // forget the share held by b.
    a.UnpinBuffer();
    EXPECT_EQ(2, PeekUseCount(a));
    KdString empty;
    empty.UnpinBuffer();
    // Pinning an empty string leaves it on the shared empty record, so the pointer returned in
    // that case gives no room to write text.
    empty.PinBuffer();
    EXPECT_TRUE(IsEmptyRecord(empty));
}

// Pinning must separate the string from its sharers first, because later writes through the raw
// pointer cannot trigger a fork.
TEST(KdStringSharing, PinningASharedRecordForksFirst) {
    KdString a(W("abc"));
    KdString b = a;
    KDWCHAR* pinned = b.PinBuffer();
    EXPECT_NE(static_cast<const KDWCHAR*>(a), pinned);
    EXPECT_EQ(1, PeekUseCount(a));
    pinned[0] = W('X');
    EXPECT_EQ(W("abc"), Text(a));
    EXPECT_EQ(W("Xbc"), Text(b));
}

// The text is "ab", a NUL and "c": Length() is the stored 4, while TextLength() stops at the NUL
// and gives 2. Which of the two a copy keeps depends on the route taken, so replacing a
// construction with an assignment can change the result for a pinned source.
TEST(KdStringSharing, EmbeddedNulsFollowTheCopyRules) {
    const KDWCHAR raw[] = {W('a'), W('b'), 0, W('c')};
    KdString s(raw, 4);
    EXPECT_EQ(4, s.Length());
    EXPECT_EQ(2, s.TextLength());
    KdString shared(s);  // shares: the whole record
    EXPECT_EQ(4, shared.Length());
    s.PinBuffer();
    KdString fromPinned(s);  // a copy up to the first NUL
    EXPECT_EQ(W("ab"), Text(fromPinned));
    KdString assigned;
    assigned = s;  // assignment copies the stored length
    EXPECT_EQ(WideString(raw, 4), Text(assigned));
}

// A move hands over the record without copying text or adding a share: the address stays the same
// through both moves and the count ends at 1. The source of the move construction is left on the
// empty record.
TEST(KdStringSharing, MoveTakesTheRecord) {
    KdString a(W("moved"));
    const KDWCHAR* record = a;
    KdString b(std::move(a));
    EXPECT_TRUE(IsEmptyRecord(a));
    EXPECT_EQ(record, static_cast<const KDWCHAR*>(b));
    KdString c(W("old"));
    c = std::move(b);
    EXPECT_EQ(record, static_cast<const KDWCHAR*>(c));
    EXPECT_EQ(1, PeekUseCount(c));
}

// A single byte is widened by its sign and not decoded: 0xE9 becomes 0xFFE9, not 0x00E9. A zero
// byte counts as a character, so assigning it gives a string of length 1. Append, assignment and
// both orders of operator+ must agree.
TEST(KdStringBytes, BytesAreWidenedBySignExtension) {
    struct Case {
        char byte;
        KDWCHAR want;
    } cases[] = {{'\x41', W('A')}, {'\x00', 0}, {'\x7F', 0x7F}, {'\x80', 0xFF80}, {'\xE9', 0xFFE9}, {'\xFF', 0xFFFF}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s(W("x"));
        s += cases[i].byte;
        EXPECT_EQ(WideString(W("x")) + cases[i].want, Text(s)) << "case " << i;
        s = cases[i].byte;
        EXPECT_EQ(WideString(1, cases[i].want), Text(s)) << "case " << i;
        EXPECT_EQ(WideString(1, cases[i].want) + W("x"), Text(cases[i].byte + KdString(W("x")))) << "case " << i;
        EXPECT_EQ(W("x") + WideString(1, cases[i].want), Text(KdString(W("x")) + cases[i].byte)) << "case " << i;
    }
}

// Whole byte texts are decoded, unlike the single bytes above. Input that is not valid UTF-8
// becomes U+FFFD and does not fail, including a lead byte cut off by the end of the text, and a
// character beyond U+FFFF becomes a surrogate pair.
TEST(KdStringBytes, MultibyteTextIsUtf8OnThisPlatform) {
    struct Case {
        const char* bytes;
        WideString want;
    } cases[] = {
        {"plain", W("plain")},
        {"caf\xC3\xA9", W("caf\u00E9")},
        {"\xF0\x9F\x8E\xB5", W("\U0001F3B5")},
        {"bad \xE9 byte", W("bad \uFFFD byte")},
        {"\xC3", W("\uFFFD")},
    };
    // UTF-8 construction everywhere; the multibyte forms (the system ANSI
    // code page) where that code page is UTF-8, as on Linux.
    const bool ansiIsUtf8 = kdtest::AnsiIsUtf8();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, Text(KdString(cases[i].bytes, KdOSAL::kUtf8))) << "case " << i;
        if (!ansiIsUtf8) continue;
        EXPECT_EQ(cases[i].want, Text(KdString(cases[i].bytes))) << "case " << i;
        KdString assigned(W("previous"));
        assigned = cases[i].bytes;
        EXPECT_EQ(cases[i].want, Text(assigned)) << "case " << i;
    }
}

// The count decides where reading stops, so a NUL inside it is kept as a character. Four bytes of
// "caf\xC3\xA9" cut the last character in half and give U+FFFD. A zero or negative count gives the
// empty record, hence capacity 0.
TEST(KdStringBytes, ByteCountConstructionConvertsExactlyThatMany) {
    struct Case {
        const char* bytes;
        int32_t count;
        WideString want;
        int32_t capacity;
        bool utf8 = false;  // holds where the system ANSI code page is UTF-8
    } cases[] = {
        {"abcdef", 3, W("abc"), 64},
        {"a\0b", 3, WideString(W("a\0b"), 3), 64},
        {"caf\xC3\xA9", 5, W("caf\u00E9"), 64, true},
        {"caf\xC3\xA9", 4, W("caf\uFFFD"), 64, true},
        {"abc", 0, W(""), 0},
        {"abc", -2, W(""), 0},
    };
    const bool ansiIsUtf8 = kdtest::AnsiIsUtf8();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].utf8 && !ansiIsUtf8) continue;
        KdString s(cases[i].bytes, cases[i].count);
        EXPECT_EQ(cases[i].want, Text(s)) << "case " << i;
        EXPECT_EQ(cases[i].capacity, s.GetCapacity()) << "case " << i;
    }
}

// The new text fits the block and nobody shares it, so it is written over the old one at the same
// address. A null pointer is accepted and gives length 0.
TEST(KdStringBytes, MultibyteAssignmentReusesAnUnsharedRecord) {
    KdString s(W("a long enough previous text"));
    const KDWCHAR* record = s;
    s = "short";
    EXPECT_EQ(record, static_cast<const KDWCHAR*>(s));
    EXPECT_EQ(W("short"), Text(s));
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(0, s.Length());
}

TEST(KdStringBuffer, WritableCommitResizeCompact) {
    KdString s(W("hello"));
    // Asking for 100 units moves the text to the 128 class. The request changes the capacity only;
    // the length stays at 5 until a commit.
    KDWCHAR* buffer = s.WritableBuffer(100);
    EXPECT_EQ(128, s.GetCapacity());
    EXPECT_EQ(5, s.Length());  // the length is kept
    EXPECT_EQ(W("hello"), Text(s));
    buffer[5] = W('!');
    buffer[6] = 0;
    // Without an argument the length is taken from the first NUL in the buffer. Raw writes do not
    // update the length themselves, so the "!" at index 5 becomes part of the string only here,
    // and the NUL at index 6 has to be written first.
    s.CommitBuffer();
    EXPECT_EQ(W("hello!"), Text(s));
    s.CommitBuffer(2);
    EXPECT_EQ(W("he"), Text(s));
    s.CommitBuffer(1000);  // beyond the capacity: the capacity
    EXPECT_EQ(128, s.Length());
    EXPECT_EQ(0, static_cast<const KDWCHAR*>(s)[128]);
    // ResizeBuffer sets the length as well and writes the terminator, whereas WritableBuffer
    // leaves the length alone.
    KDWCHAR* resized = s.ResizeBuffer(10);
    EXPECT_EQ(10, s.Length());
    EXPECT_EQ(0, resized[10]);
    s.Compact();
    EXPECT_EQ(64, s.GetCapacity());  // 10 units in a 64 block: a new 64 block
    EXPECT_EQ(10, s.Length());
    // Above 512 units the capacity is exact, so Compact can really shrink the block: committing
    // 650 of 700 units keeps the old record, and compacting then gives one of exactly 650.
    KdString big = Make(Units(700));
    big.CommitBuffer(650);
    big.Compact();
    EXPECT_EQ(650, big.GetCapacity());
    EXPECT_EQ(Units(650), Text(big));
    KdString empty;
    EXPECT_EQ(static_cast<const KDWCHAR*>(empty), empty.WritableBuffer(0));
    empty.CommitBuffer();
    empty.Compact();
    EXPECT_TRUE(IsEmptyRecord(empty));
    EXPECT_EQ(0, empty.ResizeBuffer(0)[0]);
    EXPECT_TRUE(IsEmptyRecord(empty));
}

TEST(KdStringBuffer, ClearKeepsAnUnsharedEmptyRecord) {
    KdString s(W("abc"));
    s = W("");  // unshared: the record stays, with length 0
    EXPECT_EQ(64, s.GetCapacity());
    // The length is already 0, so Clear changes nothing and the 64 block stays. On a string that
    // still holds text it would have gone to the empty record.
    s.Clear();
    EXPECT_EQ(64, s.GetCapacity());
    KdString t(W("abc"));
    KdString sharer = t;
    t = W("");  // shared: the empty record
    EXPECT_TRUE(IsEmptyRecord(t));
}

// The length of a sum is the sum of the stored lengths, not a search for a terminator: "ab" plus a
// NUL character has length 3. The operands must come out unchanged.
TEST(KdStringConcatenation, SumsHaveExactlyTheCombinedLength) {
    KdString a(W("ab")), b(W("cd"));
    struct Case {
        KdString got;
        WideString want;
    } cases[] = {
        {a + b, W("abcd")},          {W("x") + b, W("xcd")},
        {a + W("y"), W("aby")},      {a + W('z'), W("abz")},
        {W('z') + a, W("zab")},      {a + KdString(), W("ab")},
        {KdString() + W(""), W("")}, {a + W('\0'), WideString(W("ab\0"), 3)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, Text(cases[i].got)) << "case " << i;
    EXPECT_EQ(W("ab"), Text(a));
    EXPECT_EQ(2, a.Length());
}

// Replacing the whole text gives up the old record before the new one is allocated, so a failure
// leaves the string empty. The other operations allocate first and keep the old text. In the
// operator+ row the sum fails before the assignment is reached.
TEST(KdStringFailure, OutOfMemoryLeavesWhatTheRulesSay) {
    // Static, so that the lambdas can use it without a capture and still convert to function
    // pointers. At 1000 units it is above the 512 class, so its record has to come from the heap,
    // where the failure is forced.
    static const WideString longText = Units(1000);
    using Step = void (*)(KdString&);
    struct Case {
        const char* name;
        Step step;
        bool leavesEmpty;  // else unchanged
    } cases[] = {
        {"assign text", [](KdString& s) { s = longText.c_str(); }, true},
        {"append", [](KdString& s) { s += longText.c_str(); }, false},
        {"WritableBuffer", [](KdString& s) { s.WritableBuffer(5000); }, false},
        {"operator+", [](KdString& s) { s = s + longText.c_str(); }, false},
        {"Insert", [](KdString& s) { s.Insert(0, longText.c_str()); }, false},
        {"Replace", [](KdString& s) { s.Replace(W("a"), longText.c_str()); }, false},
        {"Format", [](KdString& s) { s.Format(W("%s"), longText.c_str()); }, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString s(W("short text with an a"));
        KdString sharer = s;  // forces every change into a new record
        {
            // The inner block ends the forced failures before the checks below, because Text
            // builds strings that may need the heap themselves.
            kdtest::HeapWatch failing(true);
            EXPECT_THROW(cases[i].step(s), std::bad_alloc) << "case " << i << ": " << cases[i].name;
        }
        if (cases[i].leavesEmpty)
            EXPECT_EQ(0, s.Length()) << "case " << i << ": " << cases[i].name;
        else
            EXPECT_EQ(W("short text with an a"), Text(s)) << "case " << i << ": " << cases[i].name;
        EXPECT_EQ(W("short text with an a"), Text(sharer)) << "case " << i;
    }
}

// A pinned source cannot be shared, so even a plain copy or assignment has to allocate and can
// throw. The target has given up its old text by then and ends empty, while its sharer and the
// source keep theirs.
TEST(KdStringFailure, CopyingFromAPinnedStringLeavesTheTargetEmptyOnFailure) {
    KdString pinned = Make(Units(1000));
    pinned.PinBuffer();
    KdString target(W("target"));
    KdString sharer = target;
    {
        kdtest::HeapWatch failing(true);
        EXPECT_THROW(target = pinned, std::bad_alloc);
        EXPECT_THROW(KdString copy(pinned), std::bad_alloc);
    }
    EXPECT_EQ(0, target.Length());
    EXPECT_EQ(W("target"), Text(sharer));
    EXPECT_EQ(Units(1000), Text(pinned));
}

TEST(KdStringFailure, TextsBeyondTheDataModelAreRefused) {
    KdString s(W("a"));
    // The largest int32_t leaves no room even for the terminator, so the size calculation must
    // refuse the request and not wrap round to a small block. The string keeps its text.
    EXPECT_THROW(s.WritableBuffer(2147483647), std::bad_alloc);
    EXPECT_EQ(W("a"), Text(s));
}

TEST(KdStringStorage, CopyingTakesNoHeapAndShortTextsStayInThePools) {
    // Built before the watch starts, because 4000 units do need the heap; the copies in the loop
    // only share this record.
    KdString longText = Make(Units(4000));
    {
        // Holding 200 short strings at once makes the pools fetch memory in advance. The strings
        // are released at the end of the block, so the loop below finds free records and the count
        // measures steady use, not the first fill.
        KdString warm[200];  // the pools' first chunks
        for (auto& w : warm) w = W("warm");
    }
    kdtest::HeapWatch watch;
    for (int i = 0; i < 1000; ++i) {
        KdString copy = longText;
        KdString shortText(W("short lived"));
        shortText += W(" and appended");
    }
    EXPECT_EQ(0, watch.allocations());
}

// Results are exactly -1, 0 or 1, and a null pointer compares like an empty text. Units are
// compared as unsigned 16-bit values: U+FFFF is greater than "a", and 0xD800 comes before 0xE000
// although surrogates stand for code points above U+FFFF.
TEST(KdStringCompare, OrdinalComparisonStopsAtTheFirstNul) {
    static const KDWCHAR kHighSurrogate[] = {0xD800, 0};
    const KDWCHAR abNulC[] = {W('a'), W('b'), 0, W('c'), 0};
    struct Case {
        KdString a;
        const KDWCHAR* b;
        int want;
    } cases[] = {
        {KdString(W("ab")), abNulC, 0},     {KdString(abNulC, 4), W("ab"), 0},
        {KdString(W("a")), W("b"), -1},     {KdString(W("b")), W("a"), 1},
        {KdString(W("ab")), W("a"), 1},     {KdString(W("a")), W("ab"), -1},
        {KdString(), nullptr, 0},           {KdString(W("a")), nullptr, 1},
        {KdString(W("\uFFFF")), W("a"), 1}, {KdString(kHighSurrogate), W("\uE000"), -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const KdString& a = cases[i].a;
        const KDWCHAR* b = cases[i].b;
        int want = cases[i].want;
        EXPECT_EQ(want, a.Compare(b)) << "case " << i;
        // The null rows end here; the operators below are checked only against real texts.
        if (b == nullptr) continue;
        KdString bs(b);
        EXPECT_EQ(want == 0, a == b) << "case " << i;
        // Each relation is also checked with the pointer on the left. The sign then turns round,
        // so b < a must hold exactly when Compare gives a positive result.
        EXPECT_EQ(want == 0, b == a) << "case " << i;
        EXPECT_EQ(want == 0, a == bs) << "case " << i;
        EXPECT_EQ(want != 0, a != bs) << "case " << i;
        EXPECT_EQ(want < 0, a < b) << "case " << i;
        EXPECT_EQ(want > 0, b < a) << "case " << i;
        EXPECT_EQ(want > 0, a > bs) << "case " << i;
        EXPECT_EQ(want <= 0, a <= b) << "case " << i;
        EXPECT_EQ(want >= 0, b <= a) << "case " << i;
        EXPECT_EQ(want >= 0, a >= bs) << "case " << i;
    }
}

// The ordinary and the locale forms must both give -1, 0 or 1, not just a sign. The rows use only
// ASCII letters, so the expected values do not depend on the locale: "abc" against "ABD" is
// decided at the third letter and gives -1.
TEST(KdStringCompare, CaseBlindAndLocaleComparison) {
    struct Case {
        const KDWCHAR* a;
        const KDWCHAR* b;
        int noCase;
    } cases[] = {
        {W("Hello"), W("hELLO"), 0}, {W("abc"), W("ABD"), -1}, {W("b"), W("A"), 1},
        {W(""), W(""), 0},           {W("a"), W(""), 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString a(cases[i].a);
        EXPECT_EQ(cases[i].noCase, a.CompareNoCase(cases[i].b)) << "case " << i;
        EXPECT_EQ(cases[i].noCase, a.CompareLocaleNoCase(cases[i].b)) << "case " << i;
    }
    EXPECT_EQ(0, KdString(W("abc")).CompareLocale(W("abc")));
    EXPECT_EQ(-1, KdString(W("abc")).CompareLocale(W("abd")));
}

TEST(KdStringAccess, LengthsAndCharacters) {
    KdString s(W("abc"));
    EXPECT_EQ(W('b'), s.CharAt(1));
    EXPECT_EQ(W('c'), s[2]);
    EXPECT_EQ(W('a'), s.CharAtOrZero(0));
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_EQ(3, KdString::SafeLength(s));
    // SafeLength accepts a null pointer and returns 0, so callers need no check of their own.
    EXPECT_EQ(0, KdString::SafeLength(nullptr));
    EXPECT_EQ(W("x"), Text(KdString(W('x'))));
}

}  // namespace
