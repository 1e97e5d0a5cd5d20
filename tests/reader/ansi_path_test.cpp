// ansi_path_test.cpp - CanOpen and Open with 8-bit paths in the system ANSI
// code page (UTF-8 on Linux, the system's code page on Windows).
#include <gtest/gtest.h>

#include <vector>

#include "reader_test_util.h"
#include "support/process_checks.h"

namespace {

TEST(AnsiPaths, PathsThatNameNoFile) {
    kdtest::TempDir dir;
    struct Case {
        const char* name;
        const char* path;
    };
    std::vector<Case> cases = {
        {"null", nullptr},
        {"empty", ""},
        {"missing", "/nonexistent/file.ogg"},
    };
    // Where the code page is UTF-8, a file whose name is not UTF-8:
    // decoding the path turns the bad byte into U+FFFD, so the 8-bit path
    // names another (missing) file. Other code pages decode every byte.
    std::string notUtf8;
    if (kdtest::AnsiIsUtf8()) {
        notUtf8 = dir.Ogg(std::string("bad\xFF.ogg"), {oggsynth::Link{}});
        cases.push_back({"not UTF-8", notUtf8.c_str()});
    }
    auto reader = kdtest::NewReader();
    for (const Case& c : cases) {
        EXPECT_EQ(reader->CanOpen(c.path), S_FALSE) << c.name;
        EXPECT_EQ(reader->Open(c.path, 0, 0, 0), E_FAIL) << c.name;
        char buffer[16];
        EXPECT_EQ(reader->Read(0, buffer, sizeof buffer), E_FAIL) << c.name;
    }
}

TEST(AnsiPaths, OpenGivesTheSameStateAsOpenW) {
    kdtest::TempDir dir;
    oggsynth::Link link;
    link.channels = 1;
    link.rate = 32000;
    link.signal = oggsynth::Signal::Noise;
    int tried = 0;
    for (std::string name : {"plain.ogg", "Grüße – café.ogg", "Grüße – 日本.ogg"}) {
        std::string path = dir.Ogg(name, {link}), ansi;
        if (!kdtest::AnsiText(path, ansi)) continue;  // the code page cannot name it
        ++tried;
        auto narrow = kdtest::NewReader();
        auto wide = kdtest::NewReader();
        EXPECT_EQ(narrow->CanOpen(ansi.c_str()), S_OK) << name;
        ASSERT_EQ(narrow->Open(ansi.c_str(), 1, 2, 3), S_OK) << name;
        ASSERT_EQ(kdtest::OpenPath(wide.Get(), path), S_OK) << name;
        kdtest::RawInfo a = kdtest::GetRawInfo(narrow.Get()), b = kdtest::GetRawInfo(wide.Get());
        EXPECT_EQ(std::memcmp(a.bytes, b.bytes, 88), 0) << name;
        EXPECT_EQ(std::memcmp(a.bytes + 96, b.bytes + 96, 80), 0) << name;
        std::vector<unsigned char> pa = kdtest::ReadFrames(narrow.Get(), 0, 20000, 1, 4096);
        std::vector<unsigned char> pb = kdtest::ReadFrames(wide.Get(), 0, 20000, 1, 4096);
        EXPECT_EQ(pa, pb) << name;
    }
    EXPECT_GE(tried, 2) << "the code page names neither the plain nor the Western name";
}

TEST(AnsiPaths, OpenClosesTheOpenFileFirst) {
    kdtest::TempDir dir;
    std::string a = dir.Ogg("a.ogg", {oggsynth::Link{}}), b = dir.Ogg("b.ogg", {oggsynth::Link{}});
    auto reader = kdtest::NewReader();
    const int descriptors = kdtest::OpenDescriptorCount();
    ASSERT_EQ(reader->Open(a.c_str(), 0, 0, 0), S_OK);
    ASSERT_EQ(reader->Open(b.c_str(), 0, 0, 0), S_OK);
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors + 1);
    EXPECT_EQ(reader->CanOpen(a.c_str()), S_OK);
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors) << "probing leaves no file open";
}

// The 8-bit slots reach the wide ones through the object's own table: with
// slots 11 and 12 of a copy of the table replaced, the replacements are
// called with the converted path and the three further values.
struct Spy {
    static inline void** original = nullptr;
    static inline WideString path;
    static inline intptr_t a1 = 0, a3 = 0;
    static inline uint32_t a2 = 0;
    static inline int calls = 0;
    using CanOpenW = HRESULT (*)(IKDBasicAudioReaderW*, const KDWCHAR*);
    using OpenW = HRESULT (*)(IKDBasicAudioReaderW*, const KDWCHAR*, intptr_t, uint32_t, intptr_t);
    static HRESULT SpyCanOpenW(IKDBasicAudioReaderW* self, const KDWCHAR* p) {
        ++calls;
        path = p;
        return reinterpret_cast<CanOpenW>(original[11])(self, p);
    }
    static HRESULT SpyOpenW(IKDBasicAudioReaderW* self, const KDWCHAR* p, intptr_t x, uint32_t y, intptr_t z) {
        ++calls;
        path = p;
        a1 = x;
        a2 = y;
        a3 = z;
        return reinterpret_cast<OpenW>(original[12])(self, p, x, y, z);
    }
};

TEST(AnsiPaths, CallsTheWideSlotsThroughTheTable) {
    kdtest::TempDir dir;
    std::string path = dir.Ogg("ä.ogg", {oggsynth::Link{}}), ansi;
    ASSERT_TRUE(kdtest::AnsiText(path, ansi));
    auto reader = kdtest::NewReader();
    void*** object = reinterpret_cast<void***>(reader.Get());
    Spy::original = *object;
    // The copy keeps the two words ahead of the slots (offset to top and
    // type information), so that the object still has a valid table.
    void* copy[2 + 13];
    for (int i = -2; i < 13; ++i) copy[2 + i] = Spy::original[i];
    void** table = copy + 2;
    table[11] = reinterpret_cast<void*>(&Spy::SpyCanOpenW);
    table[12] = reinterpret_cast<void*>(&Spy::SpyOpenW);
    *object = table;
    HRESULT probe = reader->CanOpen(ansi.c_str());
    EXPECT_EQ(Spy::calls, 1);
    EXPECT_EQ(Spy::path, kdtest::Wide(path));
    HRESULT open = reader->Open(ansi.c_str(), -7, 0xFEEDu, 99);
    *object = Spy::original;
    EXPECT_EQ(probe, S_OK);
    EXPECT_EQ(open, S_OK);
    EXPECT_EQ(Spy::calls, 2);
    EXPECT_EQ(Spy::a1, -7);
    EXPECT_EQ(Spy::a2, 0xFEEDu);
    EXPECT_EQ(Spy::a3, 99);
    // The empty path is handed on as an empty text, never null.
    *object = table;
    reader->CanOpen(nullptr);
    *object = Spy::original;
    EXPECT_EQ(Spy::calls, 3);
    EXPECT_EQ(Spy::path, W(""));
}

}  // namespace
