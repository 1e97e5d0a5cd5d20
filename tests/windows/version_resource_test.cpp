// version_resource_test.cpp - the DLL's VERSIONINFO resource as Windows reads
// it (GetFileVersionInfoW and VerQueryValueW, the calls behind a file's
// properties): the fixed block's versions and type, and each string of
// the resource's one translation.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/module_under_test.h"

namespace {

std::wstring WidePath(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

TEST(VersionResource, CarriesTheProjectsVersionNameAndDescription) {
    const std::wstring path = WidePath(kdtest::ModulePath());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no VERSIONINFO resource in " << kdtest::ModulePath();
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &bytes));
    ASSERT_GE(bytes, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD high = MAKELONG(KD_VERSION_MINOR, KD_VERSION_MAJOR), low = MAKELONG(0, KD_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flag";

    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes));
    ASSERT_EQ(bytes, sizeof(Translation)) << "one translation";
    EXPECT_EQ(translations->language, 0x409);  // U.S. English
    EXPECT_EQ(translations->codePage, 1200);   // Unicode

    const struct {
        const wchar_t* name;
        std::string want;
    } strings[] = {
        {L"FileVersion", KD_PROJECT_VERSION}, {L"ProductVersion", KD_PROJECT_VERSION},
        {L"ProductName", "kd_ogg_reader"},    {L"FileDescription", KD_PROJECT_DESCRIPTION},
        {L"InternalName", "kd_ogg_reader"},   {L"OriginalFilename", "kd_ogg_reader.dll"},
    };
    for (const auto& s : strings) {
        wchar_t key[96];
        std::swprintf(key, 96, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language, translations->codePage,
                      s.name);
        wchar_t* text = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &length))
            << Narrow(s.name, 64) << " is missing";
        EXPECT_EQ(Narrow(text, length), s.want) << Narrow(s.name, 64);
    }
}

}  // namespace
