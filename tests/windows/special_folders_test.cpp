// special_folders_test.cpp - the path class's special folders on the
// shell's own routines: SHGetSpecialFolderPathW, the run-time lookup of
// SHGetKnownFolderPath in the loaded shell module, GetTempPathW and
// GetModuleFileNameW for the executable.
#include <gtest/gtest.h>
#include <windows.h>

#include "framework/path/kd_path.h"
#include "platform/known_folders.h"
#include "platform/special_folders.h"
#include "strings/string_test_support.h"

namespace {

using KdOSAL::KdPath;
using kdtest::Text;

WideString ExecutablePath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The returned count leaves out the terminator, so it is the length of the string.
    return WideString(path, n);
}

TEST(WindowsSpecialFolders, ResolveThroughTheShell) {
    struct Case {
        KdPath::SpecialFolder folder;
        const char* name;
    } cases[] = {
        {KdPath::AppData, "AppData"},   {KdPath::LocalAppData, "LocalAppData"},
        {KdPath::Personal, "Personal"}, {KdPath::Windows, "Windows"},
        {KdPath::System, "System"},     {KdPath::ProgramFiles, "ProgramFiles"},
        {KdPath::Temp, "Temp"},         {KdPath::CommonAppData, "CommonAppData"},
    };
    for (const Case& c : cases) {
        KdPath path(c.folder);
        const WideString text = Text(path.GetFullPath());
        // More than three characters rules out a bare root such as "C:\" and keeps the index
        // accesses below in range, which is why this check is an ASSERT.
        ASSERT_GT(text.size(), 3u) << c.name;
        EXPECT_EQ(text[1], L':') << c.name << ": a drive path, " << kdtest::Show(text);
        EXPECT_EQ(text.back(), L'\\') << c.name << ": one trailing separator";
        EXPECT_NE(text[text.size() - 2], L'\\') << c.name << ": not two";
        const DWORD attributes = GetFileAttributesW(text.c_str());
        // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit included, so it must be
        // excluded before that bit means anything.
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            << c.name << ": " << kdtest::Show(text) << " is a folder";
        EXPECT_TRUE(path.IsSpecialFolder(c.folder)) << c.name;
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its answer with a backslash, which is why the two compare directly and a
    // sub-path can be appended without a separator.
    EXPECT_EQ(Text(KdPath(KdPath::Temp).GetFullPath()), WideString(temp));
    // With a sub-path: folders below it.
    EXPECT_EQ(Text(KdPath(KdPath::Temp, L"a\\b").GetFullPath()), WideString(temp) + L"a\\b\\");
}

TEST(WindowsSpecialFolders, TheExecutable) {
    const WideString exe = ExecutablePath();
    EXPECT_EQ(Text(KdPath(KdPath::ProcessFile).GetFullPath()), exe);
    // Adding one keeps the separator: in "C:\a\b.exe" the last backslash is at index 4, so the
    // first five characters, "C:\a\", remain.
    EXPECT_EQ(Text(KdPath(KdPath::ProcessDirectory).GetFullPath()), exe.substr(0, exe.rfind(L'\\') + 1));
}

// These shell folders have no place in the file system. The result must stay empty even with a
// sub-path, as "x" alone would read as a relative path.
TEST(WindowsSpecialFolders, VirtualFoldersHaveNoPath) {
    EXPECT_EQ(Text(KdPath(KdPath::Drives).GetFullPath()), L"");
    EXPECT_EQ(Text(KdPath(KdPath::Network, L"x").GetFullPath()), L"") << "no sub-path without a folder";
}

TEST(WindowsSpecialFolders, KnownFolderLookupInTheLoadedShell) {
    // GetModuleHandleW loads nothing, so this proves that the shell module is already in the
    // process.
    ASSERT_NE(GetModuleHandleW(L"shell32.dll"), nullptr) << "the shell module is loaded with the framework";
    WideString path;
    const GUID* documents = kdplatform::KnownFolderIdForCsidl(0x05);  // CSIDL_PERSONAL: FOLDERID_Documents
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(kdplatform::GetKnownFolderPath(*documents, path), kdplatform::KnownFolderAnswer::kFound);
    EXPECT_FALSE(path.empty());
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(kdplatform::GetKnownFolderPath(unknown, path), kdplatform::KnownFolderAnswer::kNotFound);
    // The string still held the documents folder from the lookup above, so a failed lookup must
    // clear it.
    EXPECT_TRUE(path.empty());

    // Paths that do not fit are failures, never cut short.
    KDWCHAR small[4] = {L'x', 0};
    // Four characters hold at most three and the terminator, too few for these paths. The buffer
    // starts with "x", so the zero checked next must have been written by the call.
    EXPECT_EQ(kdplatform::GetTempFolderPath(small, 4), 0u);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(kdplatform::GetExecutableFilePath(small, 4), 0u);
    // This function reports failure as false where the two above return a length of zero.
    EXPECT_FALSE(kdplatform::GetCsidlFolderPath(0x24 /* CSIDL_WINDOWS */, small, 4));
    EXPECT_EQ(small[0], 0);
}

}  // namespace
