// platform_services_test.cpp - the platform services the logging bootstrap
// stands on: the executable's path and its split, the kind of a file-system
// entry, and the expansion of one environment reference.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/file_attributes.h"
#include "support/temp_dir.h"

namespace {

// Checks the platform calls against the real process, real file-system entries and real
// environment variables. The path split, entry kinds and reference expansion are each driven by a
// table of inputs and expected results, with the input or its name printed on failure so that a
// broken row can be found. The expansion test changes the process-wide environment, so it sets its
// variables first and removes them at the end.
TEST(ExecutablePathTest, NamesThisTestProgram) {
    std::string path;
    ASSERT_TRUE(kdplatform::GetExecutablePath(path));
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe")) << path;
}

// In every row directory, base name and extension joined together give the input back, so a split
// loses no character. "/opt/v1.2/host" shows that a dot in a folder name starts no extension, and
// "/usr/bin/.kaldo" that a leading dot belongs to the base name.
TEST(SplitPathTest, SplitsAtTheLastSeparatorAndTheLastDot) {
    struct Case {
        const char* path;
        const char* directory;
        const char* baseName;
        const char* extension;
    };
    const Case cases[] = {
        {"/opt/Apps/Studio.exe", "/opt/Apps/", "Studio", ".exe"},
        {"/opt/my.app.exe", "/opt/", "my.app", ".exe"},
        {"/usr/bin/kaldo", "/usr/bin/", "kaldo", ""},
        {"/usr/bin/.kaldo", "/usr/bin/", ".kaldo", ""},
        {"/usr/bin/.kaldo.bin", "/usr/bin/", ".kaldo", ".bin"},
        {"/opt/v1.2/host", "/opt/v1.2/", "host", ""},
        {"/opt/host.", "/opt/", "host", "."},
        {"/studio", "/", "studio", ""},
        {"studio.exe", "", "studio", ".exe"},
        {"/opt/dir/", "/opt/dir/", "", ""},
        {"", "", "", ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        kdplatform::PathParts parts = kdplatform::SplitPath(c.path);
        EXPECT_EQ(parts.drive, "") << "case " << i << ": " << c.path;
        EXPECT_EQ(parts.directory, c.directory) << "case " << i << ": " << c.path;
        EXPECT_EQ(parts.baseName, c.baseName) << "case " << i << ": " << c.path;
        EXPECT_EQ(parts.extension, c.extension) << "case " << i << ": " << c.path;
    }
}

// Links are judged by their target: a link to a folder counts as a folder, and one whose target
// does not exist counts as missing. "file.cfg/below" goes through a regular file, so it is missing
// too.
TEST(FileEntryTest, TellsFilesFromFoldersAndMissingEntries) {
    kdtest::TempDir dir;
    dir.Write("file.cfg", "x");
    std::filesystem::create_directory(dir.File("folder.cfg"));
    std::filesystem::create_symlink(dir.File("file.cfg"), dir.File("link-to-file"));
    std::filesystem::create_symlink(dir.File("folder.cfg"), dir.File("link-to-folder"));
    std::filesystem::create_symlink(dir.File("nothing"), dir.File("dangling"));
    struct Case {
        std::string name;
        kdplatform::FileEntryKind want;
    };
    const Case cases[] = {
        {"file.cfg", kdplatform::FileEntryKind::Other},
        {"folder.cfg", kdplatform::FileEntryKind::Directory},
        {"link-to-file", kdplatform::FileEntryKind::Other},
        {"link-to-folder", kdplatform::FileEntryKind::Directory},
        {"dangling", kdplatform::FileEntryKind::Missing},
        {"nothing", kdplatform::FileEntryKind::Missing},
        {"file.cfg/below", kdplatform::FileEntryKind::Missing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kdplatform::QueryFileEntry(dir.File(c.name)), c.want) << c.name;
    }
    EXPECT_EQ(kdplatform::QueryFileEntry(""), kdplatform::FileEntryKind::Missing);
}

// The result tells whether the text has the form of one reference, not whether the variable
// exists: "%KDT_UNSET%" succeeds and comes back unchanged, while "%A%B%" fails for its extra
// percent sign.
TEST(EnvironmentReferenceTest, ExpandsLikeTheSystemExpansion) {
    setenv("KDT_SET", "value", 1);
    setenv("KDT_BLANK", "", 1);
    // Removed explicitly, since a value inherited from the caller's environment would change the
    // undefined case.
    unsetenv("KDT_UNSET");
    struct Case {
        const char* reference;
        bool ok;
        const char* expanded;
    };
    const Case cases[] = {
        {"%KDT_SET%", true, "value"},
        {"%KDT_BLANK%", true, ""},
        {"%KDT_UNSET%", true, "%KDT_UNSET%"},  // undefined: unchanged
        {"%kdt_set%", true, "%kdt_set%"},      // matched with case
        {"%%", true, "%%"},
        {"%KDT_SET=x%", true, "%KDT_SET=x%"},
        {"KDT_SET", false, ""},
        {"%KDT_SET", false, ""},
        {"%", false, ""},
        {"%A%B%", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty text proves that the call replaces the output each time, also
        // with an empty string when it fails.
        std::string expanded = "stale";
        EXPECT_EQ(kdplatform::ExpandEnvironmentReference(c.reference, expanded), c.ok) << c.reference;
        EXPECT_EQ(expanded, c.expanded) << c.reference;
    }
    unsetenv("KDT_SET");
    unsetenv("KDT_BLANK");
}

}  // namespace
