// fault_injection_test.cpp - processor faults inside the decoder library,
// raised through the DLL and contained by its guards.
//
// The decoder in the DLL reads its file with the C runtime's fread, which
// it reaches through the DLL's import table (msvcrt.dll's fread). The test
// puts a function of its own into that table entry: it passes on to the
// real fread, or raises an access violation at the call a test chooses. So
// the fault happens where a damaged decoder would fault: deep inside
// ov_open or ov_read, several frames below the reader's guard.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/module_under_test.h"
#include "support/process_checks.h"
#include "support/reference_decode.h"
#include "support/temp_dir.h"

namespace {

using FreadFunction = size_t(__cdecl*)(void*, size_t, size_t, FILE*);

FreadFunction g_realFread = nullptr;
int g_callsBeforeFault = -1;  // -1: never
int g_calls = 0;

size_t __cdecl FaultingFread(void* buffer, size_t size, size_t count, FILE* file) {
    if (g_callsBeforeFault >= 0 && g_calls++ == g_callsBeforeFault) kdtest::Segfault();
    return g_realFread(buffer, size, count, file);
}

// The import table slot through which `module` calls `function` of `dll`.
void** ImportSlot(HMODULE module, const char* dll, const char* function) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); entry->Name != 0;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void WriteSlot(void** slot, void* value) {
    DWORD previous = 0;
    ASSERT_TRUE(VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &previous));
    *slot = value;
    VirtualProtect(slot, sizeof(void*), previous, &previous);
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        slot_ = ImportSlot(static_cast<HMODULE>(kdtest::SharedModule().Handle()), "msvcrt.dll", "fread");
        ASSERT_NE(slot_, nullptr) << "the DLL does not import fread from msvcrt.dll";
        g_realFread = reinterpret_cast<FreadFunction>(*slot_);
        WriteSlot(slot_, reinterpret_cast<void*>(&FaultingFread));
        g_callsBeforeFault = -1;
        g_calls = 0;
        // Long enough (noise, a few hundred KiB) that decoding reads the file
        // again after the open.
        oggsynth::Link link;
        link.seconds = 20;
        link.signal = oggsynth::Signal::Noise;
        file_ = dir_.Ogg("a.ogg", {link});
    }
    void TearDown() override {
        if (slot_ != nullptr) WriteSlot(slot_, reinterpret_cast<void*>(g_realFread));
    }
    void FaultAtCall(int n) {
        g_calls = 0;
        g_callsBeforeFault = n;
    }

    void** slot_ = nullptr;
    kdtest::TempDir dir_;
    std::string file_;
};

TEST_F(FaultInjection, AFaultWhileOpeningFailsTheOpen) {
    auto reader = kdtest::NewReader();
    const int descriptors = kdtest::OpenDescriptorCount();
    FaultAtCall(0);
    EXPECT_EQ(reader->OpenW(kdtest::Wide(file_).c_str(), 0, 0, 0), E_FAIL);
    EXPECT_EQ(g_calls, 1) << "the fault was raised inside ov_open";
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors) << "the file was closed";
    char buffer[64];
    EXPECT_EQ(reader->Read(0, buffer, sizeof buffer), E_FAIL) << "no file is open";
    FaultAtCall(0);
    EXPECT_EQ(reader->CanOpenW(kdtest::Wide(file_).c_str()), S_FALSE);

    // The same reader opens the file once the decoder behaves.
    g_callsBeforeFault = -1;
    EXPECT_EQ(reader->OpenW(kdtest::Wide(file_).c_str(), 0, 0, 0), S_OK);
}

TEST_F(FaultInjection, AFaultWhileReadingEndsTheReadShort) {
    auto reader = kdtest::NewReader();
    ASSERT_EQ(reader->OpenW(kdtest::Wide(file_).c_str(), 0, 0, 0), S_OK);
    const std::vector<unsigned char> want = kdtest::DecodeReference(file_).pcm;
    ASSERT_GT(want.size(), 40000u);

    // The file is read as decoding goes on: a fault at the next read of it.
    std::vector<unsigned char> buffer(want.size(), 0xEE);
    FaultAtCall(0);
    EXPECT_EQ(reader->Read(0, buffer.data(), static_cast<int32_t>(buffer.size())), S_OK);
    EXPECT_EQ(g_calls, 1) << "the fault was raised inside ov_read";
    std::size_t delivered = 0;
    while (delivered < buffer.size() && buffer[delivered] != 0xEE) ++delivered;
    EXPECT_LT(delivered, want.size()) << "the read ended early";
    EXPECT_EQ(std::memcmp(buffer.data(), want.data(), delivered), 0) << "what was delivered is right";

    // Later reads work on a decoder that the fault did not leave half-done.
    g_callsBeforeFault = -1;
    std::vector<unsigned char> again(4096);
    EXPECT_EQ(reader->Read(0, again.data(), static_cast<int32_t>(again.size())), S_OK);
    EXPECT_EQ(std::memcmp(again.data(), want.data(), again.size()), 0);
}

}  // namespace
