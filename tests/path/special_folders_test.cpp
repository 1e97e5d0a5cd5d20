// special_folders_test.cpp - KdPath of the special folders on Linux: the
// table of kinds over XDG base and user directories, user-dirs.dirs,
// the temporary folder, the executable, sub-paths, IsSpecialFolder and
// the CSIDL to known-folder table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "path_test_support.h"
#include "platform/executable_path.h"
#include "platform/known_folders.h"
#include "platform/shell_path.h"
#include "platform/special_folders.h"
#include "platform/unicode.h"
#include "support/temp_dir.h"

namespace {

using KdOSAL::KdPath;
using KdOSAL::KdString;
using kdtest::PathText;
using kdtest::Text;

// Turns the narrow paths that the tests pass to setenv into the class's wide text, so that
// expected and actual values compare in one type.
PathText Wide(const std::string& utf8) { return kdplatform::DecodeUtf8(utf8.data(), utf8.size()); }

// The kind is a plain int so that tests can also ask for values outside 0 to 46, such as 47 or -1.
// The text is returned unchanged, so separators and a trailing slash count in each comparison.
PathText FolderText(int kind, const KDWCHAR* subPath = nullptr) {
    return Text(KdPath(static_cast<KdPath::SpecialFolder>(kind), subPath).GetFullPath());
}

// Sets the variables the resolver reads for the test's lifetime and puts
// them back afterwards.
class SpecialFolderTest : public ::testing::Test {
protected:
    // Clears the variables after saving them, so that the settings of whoever runs the tests
    // cannot change a result. Each test starts with HOME alone set, to a path under its own
    // temporary directory.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS",
                                 "XDG_DATA_DIRS", "TMPDIR"}) {
            const char* value = std::getenv(name);
            // The flag tells an unset variable from one set to the empty text, which TearDown must
            // restore differently. The value is copied because the pointer from getenv need not
            // outlive the unsetenv below.
            saved_[name] =
                value != nullptr ? std::make_pair(true, std::string(value)) : std::make_pair(false, std::string());
            unsetenv(name);
        }
        home_ = dir_.File("home");
        Set("HOME", home_);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value.first) {
                setenv(name.c_str(), value.second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    // Use it only for the names listed in SetUp: another variable would not be saved, and its
    // value would leak into later tests.
    static void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
    // Can be called repeatedly in one test: "mkdir -p" accepts an existing directory, and opening
    // the stream truncates the old file. The stream is a temporary, so the lines are flushed and
    // the file closed before the resolver is asked.
    void WriteUserDirs(const std::string& configHome, const std::string& lines) {
        std::string command = "mkdir -p '" + configHome + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
        std::ofstream(configHome + "/user-dirs.dirs") << lines;
    }

    kdtest::TempDir dir_;
    std::string home_;

private:
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

// Gives each source its own directory name, so that a kind reading the wrong variable or the wrong
// user-dirs line shows up as a wrong path.
TEST_F(SpecialFolderTest, EveryKind) {
    std::string root = dir_.path();
    Set("XDG_CONFIG_HOME", root + "/cfg");
    // The trailing slash is deliberate: LocalAppData must come out as ".../data/" with one
    // separator, the same form as the values set without one.
    Set("XDG_DATA_HOME", root + "/data/");
    Set("XDG_CACHE_HOME", root + "/cache");
    // A list gives its first absolute entry: "relative/dir" is skipped, root + "/etcxdg" is taken
    // and "/other" is not reached.
    Set("XDG_CONFIG_DIRS", "relative/dir:" + root + "/etcxdg:/other");
    Set("XDG_DATA_DIRS", root + "/share");
    Set("TMPDIR", root + "/tmp");
    WriteUserDirs(root + "/cfg",
                  "# written by hand\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                  "XDG_MUSIC_DIR=\"/srv/music\"\n"
                  "XDG_PICTURES_DIR=\"$HOME/Pics\"\n"
                  "XDG_VIDEOS_DIR=\"$HOME/Vids\"\n"
                  "XDG_TEMPLATES_DIR=\"$HOME/Tpl\"\n"
                  "XDG_PUBLICSHARE_DIR=\"$HOME/Pub\"\n");
    std::string exe;
    ASSERT_TRUE(kdplatform::GetExecutablePath(exe));
    // Keeps the last slash, as folders end in one: "/x/bin/test" has it at index 6, so the first 7
    // characters, "/x/bin/", remain.
    std::string exeDir = exe.substr(0, exe.rfind('/') + 1);

    // Holds just the kinds that have a path on Linux. All end in a separator except ProcessFile,
    // which names a file.
    std::map<int, std::string> want = {
        {KdPath::AppData, root + "/cfg/"},
        {KdPath::CommonAppData, root + "/etcxdg/"},
        {KdPath::CommonDocuments, home_ + "/Pub/"},
        {KdPath::CommonPrograms, root + "/share/applications/"},
        {KdPath::CommonStartup, root + "/etcxdg/autostart/"},
        {KdPath::Temp, root + "/tmp/"},
        {KdPath::Desktop, home_ + "/Desk/"},
        {KdPath::DesktopDirectory, home_ + "/Desk/"},
        {KdPath::Fonts, "/usr/share/fonts/"},
        {KdPath::InternetCache, root + "/cache/"},
        {KdPath::LocalAppData, root + "/data/"},
        {KdPath::MyMusic, "/srv/music/"},
        {KdPath::MyPictures, home_ + "/Pics/"},
        {KdPath::Personal, home_ + "/Docs/"},
        {KdPath::Profile, home_ + "/"},
        {KdPath::Templates, home_ + "/Tpl/"},
        {KdPath::MyDocuments, home_ + "/Docs/"},
        {KdPath::MyVideo, home_ + "/Vids/"},
        {KdPath::ProcessDirectory, exeDir},
        {KdPath::ProcessFile, exe},
    };
    // Runs over all kinds, not just the table: one without an entry must give the empty text. A
    // kind that gains a Linux folder therefore needs an entry above, or this loop fails.
    for (int kind = 0; kind < KdPath::kSpecialFolderCount; ++kind) {
        auto found = want.find(kind);
        PathText expected = found != want.end() ? Wide(found->second) : PathText();
        EXPECT_EQ(expected, FolderText(kind)) << "kind " << kind;
    }
}

// An unset, a relative and an empty value must all lead to the same default. The first three
// defaults lie under HOME, so they also depend on the value that SetUp gives it.
TEST_F(SpecialFolderTest, BaseDirectoryDefaultsAndRelativeValues) {
    struct Case {
        const char* variable;  // set to a relative path, which does not count
        int kind;
        std::string want;
    } cases[] = {
        {"XDG_CONFIG_HOME", KdPath::AppData, home_ + "/.config/"},
        {"XDG_DATA_HOME", KdPath::LocalAppData, home_ + "/.local/share/"},
        {"XDG_CACHE_HOME", KdPath::InternetCache, home_ + "/.cache/"},
        {"XDG_CONFIG_DIRS", KdPath::CommonAppData, "/etc/xdg/"},
        {"XDG_DATA_DIRS", KdPath::CommonPrograms, "/usr/local/share/applications/"},
        {"TMPDIR", KdPath::Temp, "/tmp/"},
    };
    for (const Case& c : cases) {
        // Holds as "unset" only because SetUp cleared the variable and no earlier case touches it;
        // each variable appears once in the table.
        EXPECT_EQ(Wide(c.want), FolderText(c.kind)) << c.variable << " unset";
        Set(c.variable, "relative/path");
        EXPECT_EQ(Wide(c.want), FolderText(c.kind)) << c.variable << " relative";
        Set(c.variable, "");
        EXPECT_EQ(Wide(c.want), FolderText(c.kind)) << c.variable << " empty";
    }
}

// Pins down the accepted line form: leading blanks and a missing final newline are fine, the value
// must be quoted and closed, and it must start with "/" or "$HOME/". The last valid line wins,
// while a broken one leaves an earlier value standing. HOME itself counts as no folder.
TEST_F(SpecialFolderTest, UserDirsFile) {
    std::string config = dir_.File("cfg");
    Set("XDG_CONFIG_HOME", config);
    struct Case {
        const char* lines;
        std::string want;  // MyMusic; empty: no folder
    } cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", home_ + "/Music/"},
        {"XDG_MUSIC_DIR=\"/abs/m\"", "/abs/m/"},
        {"  \tXDG_MUSIC_DIR=\"$HOME/a\\\"b\"\n", home_ + "/a\"b/"},
        {"XDG_MUSIC_DIR=\"$HOME/M\u00fcsik\"\n", home_ + "/M\u00fcsik/"},
        {"XDG_MUSIC_DIR=\"/first\"\nXDG_MUSIC_DIR=\"/second\"\n", "/second/"},
        {"XDG_MUSIC_DIR=\"/kept\"\nXDG_MUSIC_DIR=\"broken\n", "/kept/"},
        {"# XDG_MUSIC_DIR=\"/commented\"\n", ""},
        {"XDG_MUSIC_DIR=/no/quotes\n", ""},
        {"XDG_MUSIC_DIR=\"relative/x\"\n", ""},
        {"XDG_MUSIC_DIR=\"$HOME\"\n", ""},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", ""},
        {"XDG_MUSIC_DIR=\"$HOMEX/y\"\n", ""},
        {"XDG_MUSIC_DIR=\"/unterminated\n", ""},
        {"XDG_MUSIC_DIRX=\"/other\"\nXDG_VIDEOS_DIR=\"/v\"\n", ""},
        {"", ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each round replaces the same file within one process, so the resolver has to read it
        // afresh on each query; a cached result would fail from the second case on.
        WriteUserDirs(config, cases[i].lines);
        EXPECT_EQ(Wide(cases[i].want), FolderText(KdPath::MyMusic)) << "case " << i << ": " << cases[i].lines;
    }
    // The desktop alone has a default.
    WriteUserDirs(config, "");
    EXPECT_EQ(Wide(home_ + "/Desktop/"), FolderText(KdPath::Desktop));
    // A missing file must behave like the empty one just checked.
    unlink((config + "/user-dirs.dirs").c_str());
    EXPECT_EQ(Wide(home_ + "/Desktop/"), FolderText(KdPath::Desktop));
    EXPECT_EQ(W(""), FolderText(KdPath::MyMusic));
}

TEST_F(SpecialFolderTest, UserDirsFileThatIsNoRegularFile) {
    std::string config = dir_.File("cfg");
    Set("XDG_CONFIG_HOME", config);
    // Makes the directory by hand, because WriteUserDirs would put a regular file under the name
    // that the FIFO needs.
    ASSERT_EQ(0, std::system(("mkdir -p '" + config + "'").c_str()));
    // A FIFO must not block the resolver; a directory is no file either.
    ASSERT_EQ(0, mkfifo((config + "/user-dirs.dirs").c_str(), 0600));
    // Nothing ever opens the FIFO for writing, so a plain blocking open would wait here forever: a
    // regression shows as a hung test, not as a failed expectation.
    EXPECT_EQ(W(""), FolderText(KdPath::MyMusic));
    EXPECT_EQ(Wide(home_ + "/Desktop/"), FolderText(KdPath::Desktop));
    // The name must be free again, since mkdir fails on an existing entry.
    unlink((config + "/user-dirs.dirs").c_str());
    ASSERT_EQ(0, mkdir((config + "/user-dirs.dirs").c_str(), 0700));
    EXPECT_EQ(W(""), FolderText(KdPath::MyMusic));
}

TEST_F(SpecialFolderTest, PathsThatCannotBeGiven) {
    // Not UTF-8: no UTF-16 text names it.
    Set("HOME", "/home/\xff\xfe");
    // The bytes FF and FE never occur in UTF-8. The answer is the empty text, not a path with
    // replacement characters.
    EXPECT_EQ(W(""), FolderText(KdPath::Profile));
    // Too long for the CSIDL routine's 260-code-unit buffer: the
    // known-folder lookup, which has no such limit, gives it whole.
    std::string longHome = "/" + std::string(300, 'h');
    // 301 characters, 302 with the closing separator, against a capacity of 260.
    Set("HOME", longHome);
    KDWCHAR buffer[kdplatform::kShellPathCapacity];
    EXPECT_FALSE(kdplatform::GetCsidlFolderPath(0x28, buffer, kdplatform::kShellPathCapacity));
    EXPECT_EQ(Wide(longHome + "/"), FolderText(KdPath::Profile));
}

TEST_F(SpecialFolderTest, TemporaryFolderKeepsItsSeparator) {
    Set("TMPDIR", "/var/tmpx");
    EXPECT_EQ(W("/var/tmpx/"), FolderText(KdPath::Temp));
    Set("TMPDIR", "/var/tmpx/");
    EXPECT_EQ(W("/var/tmpx/"), FolderText(KdPath::Temp));
}

TEST_F(SpecialFolderTest, KindsThatResolveAlike) {
    // Any kind outside 0 to 46 is the desktop; Personal and MyDocuments
    // are one folder.
    EXPECT_EQ(FolderText(KdPath::Desktop), FolderText(47));
    EXPECT_EQ(FolderText(KdPath::Desktop), FolderText(-1));
    EXPECT_EQ(FolderText(KdPath::Desktop), FolderText(1000));
    Set("XDG_CONFIG_HOME", dir_.File("cfg"));
    WriteUserDirs(dir_.File("cfg"), "XDG_DOCUMENTS_DIR=\"$HOME/D\"\n");
    // Checks the actual value first: two unresolved folders would both give the empty text, and
    // the equality below would then prove nothing.
    EXPECT_EQ(Wide(home_ + "/D/"), FolderText(KdPath::Personal));
    EXPECT_EQ(FolderText(KdPath::Personal), FolderText(KdPath::MyDocuments));
}

TEST_F(SpecialFolderTest, SubPaths) {
    Set("XDG_CONFIG_HOME", "/cfg/home");
    // Appending rebuilds the path in the class's own separators.
    EXPECT_EQ(W("\\cfg\\home\\kaldo\\plugins\\"), FolderText(KdPath::AppData, W("kaldo/plugins")));
    // The ".." takes the last element off the folder: "/cfg/home/" becomes "\cfg\", still with a
    // closing separator.
    EXPECT_EQ(W("\\cfg\\"), FolderText(KdPath::AppData, W("..")));
    // A sub-path is never appended to a folder that did not resolve.
    EXPECT_EQ(W(""), FolderText(KdPath::Windows, W("Fonts")));
    // Establishes what the next check builds on: with no ProgramFiles folder, VstPlugins has
    // nothing to append to.
    EXPECT_EQ(W(""), FolderText(KdPath::ProgramFiles));
    // VstPlugins is ProgramFiles with "VSTPlugins\", which Linux lacks.
    EXPECT_EQ(W(""), FolderText(KdPath::VstPlugins, W("Effects")));
}

TEST_F(SpecialFolderTest, IsSpecialFolder) {
    Set("XDG_CONFIG_HOME", "/cfg/home");
    EXPECT_TRUE(KdPath(W("/cfg/home/")).IsSpecialFolder());
    // The comparison ignores case, even though file names on Linux normally do not.
    EXPECT_TRUE(KdPath(W("/CFG/home/")).IsSpecialFolder(KdPath::AppData));
    EXPECT_FALSE(KdPath(W("/cfg/home/")).IsSpecialFolder(KdPath::LocalAppData));
    // Without its trailing separator a folder is another path.
    EXPECT_FALSE(KdPath(W("/cfg/home")).IsSpecialFolder());
    EXPECT_FALSE(KdPath(W("/nowhere/")).IsSpecialFolder());
    // Some kinds have no folder here: the empty path is theirs.
    EXPECT_TRUE(KdPath().IsSpecialFolder());
    // The Windows kind resolves to the empty text here, so the empty path matches it.
    EXPECT_TRUE(KdPath().IsSpecialFolder(KdPath::Windows));
}

TEST(KnownFolders, CsidlTable) {
    for (int csidl : {0x0C, 0x0F, 0x32, 0x33, 0x34, 0x3C, 0x3E, 0x100, -1})
        EXPECT_EQ(nullptr, KdPath::KnownFolderForCsidl(csidl)) << "CSIDL " << csidl;
    // Every CSIDL that a kind uses has an identifier.
    for (int csidl : {0x1A, 0x23, 0x2E, 0x17, 0x16, 0x18, 0x2D, 0x21, 0x00, 0x10, 0x11, 0x06, 0x14, 0x20,
                      0x1C, 0x0D, 0x27, 0x05, 0x28, 0x15, 0x26, 0x2B, 0x25, 0x24, 0x12, 0x13, 0x2F, 0x35,
                      0x3A, 0x36, 0x37, 0x3D, 0x31, 0x0E, 0x2A, 0x2C, 0x38, 0x39, 0x29, 0x22, 0x30, 0x3B})
        EXPECT_NE(nullptr, KdPath::KnownFolderForCsidl(csidl)) << "CSIDL " << csidl;
    // Values the system documents as one folder share an identifier.
    struct Pair {
        int a, b;
    } pairs[] = {{0x00, 0x10}, {0x12, 0x3D}, {0x07, 0x1D}, {0x18, 0x1E}, {0x06, 0x1F}};
    // Compares the identifiers by content, not by address, so two table entries with equal GUIDs
    // pass as well. Every value in the pairs needs an entry, because the pointers are dereferenced
    // unchecked.
    for (const Pair& p : pairs) EXPECT_EQ(*KdPath::KnownFolderForCsidl(p.a), *KdPath::KnownFolderForCsidl(p.b));
    // Without this, a table that gave every value the same identifier would pass the pair checks.
    EXPECT_NE(*KdPath::KnownFolderForCsidl(0x1A), *KdPath::KnownFolderForCsidl(0x1C));
    // FOLDERID_RoamingAppData {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}.
    const GUID& roaming = *KdPath::KnownFolderForCsidl(0x1A);
    EXPECT_EQ(0x3EB685DBu, roaming.Data1);
    EXPECT_EQ(0x65F9, roaming.Data2);
    EXPECT_EQ(0x4CF6, roaming.Data3);
    // Data4 holds the last two groups of the text form byte by byte, A0 3A E3 EF 65 72 9F 3D, so
    // index 7 is the final 3D.
    EXPECT_EQ(0x3D, roaming.Data4[7]);
}

// Calls the platform routines directly, without KdPath, to fix what it relies on: the answer
// codes, the cleared output and the buffer sizes.
TEST_F(SpecialFolderTest, PlatformServices) {
    Set("XDG_CONFIG_HOME", "/cfg/home");
    PathText path;
    EXPECT_EQ(kdplatform::KnownFolderAnswer::kFound,
              kdplatform::GetKnownFolderPath(*kdplatform::KnownFolderIdForCsidl(0x1A), path));
    EXPECT_EQ(W("/cfg/home/"), path);
    EXPECT_EQ(kdplatform::KnownFolderAnswer::kNotFound,
              kdplatform::GetKnownFolderPath(*kdplatform::KnownFolderIdForCsidl(0x24), path));
    // The text still held "/cfg/home/" from the call before, so this shows that a failed lookup
    // clears it.
    EXPECT_EQ(W(""), path);
    GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(kdplatform::KnownFolderAnswer::kNotFound, kdplatform::GetKnownFolderPath(unknown, path));

    // A buffer too small is a failure, never a cut path.
    KDWCHAR buffer[8] = {W('x')};
    EXPECT_FALSE(kdplatform::GetCsidlFolderPath(0x1A, buffer, 8));
    // The buffer started with an "x", so a zero here proves that the failing call emptied it.
    EXPECT_EQ(0, buffer[0]);
    // With capacity 0 there is no room even for a terminator, so the call can only fail.
    EXPECT_TRUE(kdplatform::GetCsidlFolderPath(0x1A, buffer, 0) == false);
    KDWCHAR fits[11];
    // The exact fit: "/cfg/home/" has 10 code units and the terminator makes 11.
    EXPECT_TRUE(kdplatform::GetCsidlFolderPath(0x1A, fits, 11));
    EXPECT_EQ(W("/cfg/home/"), PathText(fits));
    Set("TMPDIR", "/t");
    // The result is the length without the terminator, 3 for "/t/". The call needs 4 code units,
    // which is why capacity 3 gives 0 below.
    EXPECT_EQ(3u, kdplatform::GetTempFolderPath(buffer, 8));
    EXPECT_EQ(W("/t/"), PathText(buffer));
    EXPECT_EQ(0u, kdplatform::GetTempFolderPath(buffer, 3));
    // Relies on the test program's own path having at least 8 code units, which leaves no room for
    // the terminator.
    EXPECT_EQ(0u, kdplatform::GetExecutableFilePath(buffer, 8));
    EXPECT_EQ(0, buffer[0]);
}

}  // namespace
