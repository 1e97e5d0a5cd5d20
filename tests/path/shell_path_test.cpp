// shell_path_test.cpp - the shell's path-text routines for Windows path
// text: classification, roots, the splitter, the canonical form, common
// prefixes, relative paths and same roots.
//
// The same tables run on both builds: on Linux against the project's
// stand-ins, on Windows against the shell's own routines (shlwapi, as Wine
// provides them under test). Where the two answer differently, the case
// carries the Windows answer and says whose fault the difference is (see
// Disagreement).
#include <gtest/gtest.h>

#include <string>

#include "path_test_support.h"
#include "platform/shell_path.h"
#include "support/process_checks.h"

namespace {

using kdtest::PathText;
using kdtest::Show;
using kdtest::Str;

// Why the shell on Windows answers a case differently from the stand-in.
enum class Disagreement {
    kNone,
    // The stand-in is at fault: Microsoft's documentation is silent on the
    // case, and Wine's shell library is checked against Windows by Wine's
    // own conformance tests, so its answer is taken as the shell's.
    kStandIn,
    // Wine is at fault: the documentation says what the stand-in does, or
    // Wine's answer is unusable (not terminated, or written past the
    // shell's buffer). The Windows build is not checked on such a case.
    kWine,
    // The stand-in differs on purpose where the documented behaviour leaves the
    // form open: it takes "/" as a separator too, and keeps a relative text
    // from turning into a drive path. The shell leaves "/" alone.
    kByDesign,
};

const bool kWindows = kdtest::IsWindowsBuild();

// Whether the case is checked on this build.
bool Checked(Disagreement d) { return !(kWindows && d == Disagreement::kWine); }

// The answer that this build gives for a case whose Windows answer is
// `windows` when the two disagree.
template <typename T>
T Want(T standIn, T windows, Disagreement d) {
    return kWindows && d != Disagreement::kNone ? windows : standIn;
}

struct PredicateCase {
    const KDWCHAR* text;
    bool want;
    Disagreement windows = Disagreement::kNone;  // where set, the shell answers !want
};

void CheckPredicate(const char* name, bool (*predicate)(const KDWCHAR*), const PredicateCase* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!Checked(cases[i].windows)) continue;
        EXPECT_EQ(Want(cases[i].want, !cases[i].want, cases[i].windows), predicate(cases[i].text))
            << name << " case " << i << ": " << Show(cases[i].text);
    }
}

constexpr Disagreement kStandIn = Disagreement::kStandIn;
constexpr Disagreement kWine = Disagreement::kWine;
constexpr Disagreement kByDesign = Disagreement::kByDesign;

TEST(ShellPath, IsUncPath) {
    const PredicateCase cases[] = {
        {W("\\\\server"), true},
        {W("\\\\server\\share\\a"), true},
        {W("\\\\"), true},
        {W("\\\\?\\UNC\\srv\\sh"), true},
        {W("\\\\?\\unc\\srv"), true},
        {W("\\\\?\\C:\\a"), false, kStandIn},  // the shell takes every "\\" text as UNC
        {W("C:\\a"), false},
        {W("\\a"), false},
        {W("//server/share"), false},
        {W("ftp://host"), false},
        {W(""), false},
        {nullptr, false},
    };
    CheckPredicate("IsUncPath", kdplatform::IsUncPath, cases, std::size(cases));
}

TEST(ShellPath, IsUrlPath) {
    const PredicateCase cases[] = {
        {W("ftp://host"), true},
        {W("http://h/a"), true},
        {W("file:///C:/x"), true},
        {W("svn+ssh://h"), true},
        {W("mailto:a@b"), true},
        {W("a-b.c:x"), true},
        {W("C:\\x"), false},
        {W("c:"), false},
        {W("1ab:x"), false, kStandIn},  // the shell lets a scheme start with a digit
        {W("\\\\srv"), false},
        {W("ab"), false},
        {W("a/b:c"), false},
        {W(""), false},
        {nullptr, false},
    };
    CheckPredicate("IsUrlPath", kdplatform::IsUrlPath, cases, std::size(cases));
}

TEST(ShellPath, UncServerAndShare) {
    const PredicateCase server[] = {
        {W("\\\\server"), true},
        {W("\\\\"), true},
        {W("\\\\?\\UNC\\srv"), true, kStandIn},  // the shell's server tests know no long form
        {W("\\\\server\\"), false},
        {W("\\\\server\\share"), false},
        {W("C:\\"), false},
        {W("server"), false},
    };
    CheckPredicate("IsUncServer", kdplatform::IsUncServer, server, std::size(server));
    const PredicateCase share[] = {
        {W("\\\\server\\share"), true},
        {W("\\\\?\\UNC\\srv\\sh"), true, kStandIn},  // the shell's server tests know
                                                     // no long form
        {W("\\\\server\\share\\"), false},
        {W("\\\\server\\"), false, kStandIn},  // the shell takes the empty share for
                                               // a share
        {W("\\\\server"), false},
        {W("\\\\server\\share\\dir"), false},
        {W("C:\\share"), false},
    };
    CheckPredicate("IsUncServerShare", kdplatform::IsUncServerShare, share, std::size(share));
}

TEST(ShellPath, IsPathRoot) {
    const PredicateCase cases[] = {
        {W("\\"), true},
        {W("C:\\"), true},
        {W("c:\\"), true},
        {W("\\\\srv"), true},
        {W("\\\\srv\\share"), true},
        {W("\\\\srv\\share\\"), true, kStandIn},  // the shell's root ends with the share
        {W("C:"), false},
        {W("C:\\a"), false},
        {W("\\\\srv\\"), false, kWine},  // documented: "\\server\" is no root
        {W("\\\\srv\\share\\a"), false},
        {W("..\\path2"), false},
        {W("/"), false},
        {W(""), false},
    };
    CheckPredicate("IsPathRoot", kdplatform::IsPathRoot, cases, std::size(cases));
}

TEST(ShellPath, SkipPathRoot) {
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR* rest;  // null: no root
        Disagreement d = Disagreement::kNone;
        const KDWCHAR* windows = nullptr;  // the shell's answer where they disagree (null: no root)
    } cases[] = {
        {W("C:\\a\\b"), W("a\\b")},
        // The shell's roots end with a separator: a drive without one, a
        // lone backslash, and UNC names without one after the share have
        // none to it.
        {W("C:a"), W("a"), kStandIn},
        {W("C:"), W(""), kStandIn},
        {W("\\a"), W("a"), kStandIn},
        {W("\\\\srv\\share\\a\\b"), W("a\\b")},
        {W("\\\\srv\\share"), W(""), kStandIn},
        {W("\\\\srv\\"), W(""), kStandIn},
        {W("\\\\srv"), W(""), kStandIn},
        // The shell's root of the long UNC form is "\\?\UNC\" alone.
        {W("\\\\?\\UNC\\srv\\sh\\x"), W("x"), kStandIn, W("srv\\sh\\x")},
        {W("\\\\?\\C:\\x"), W("x")},
        {W("a\\b"), nullptr},
        {W("1:\\a"), nullptr, kStandIn, W("a")},  // any character before ":" is a drive to the shell
        {W(""), nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const KDWCHAR* rest = kdplatform::SkipPathRoot(cases[i].text);
        const KDWCHAR* want = Want(cases[i].rest, cases[i].windows, cases[i].d);
        if (want == nullptr) {
            EXPECT_EQ(nullptr, rest) << "case " << i << ": " << Show(cases[i].text);
        } else {
            EXPECT_NE(nullptr, rest) << "case " << i << ": " << Show(cases[i].text);
            if (rest != nullptr) {
                EXPECT_EQ(Str(want), Str(rest)) << "case " << i << ": " << Show(cases[i].text);
            }
        }
    }
}

TEST(ShellPath, SplitWidePath) {
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR *drive, *directory, *name, *extension;
    } cases[] = {
        {W("C:\\a\\b\\c.txt"), W("C:"), W("\\a\\b\\"), W("c"), W(".txt")},
        {W("C:/a/b.c/d"), W("C:"), W("/a/b.c/"), W("d"), W("")},
        {W("file"), W(""), W(""), W("file"), W("")},
        {W("archive.tar.gz"), W(""), W(""), W("archive.tar"), W(".gz")},
        {W(".cfg"), W(""), W(""), W(""), W(".cfg")},
        {W("a\\"), W(""), W("a\\"), W(""), W("")},
        {W("C:file.txt"), W("C:"), W(""), W("file"), W(".txt")},
        {W("1:x"), W("1:"), W(""), W("x"), W("")},
        {W("\\\\srv\\sh\\f"), W(""), W("\\\\srv\\sh\\"), W("f"), W("")},
        {W(""), W(""), W(""), W(""), W("")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KDWCHAR drive[3], directory[256], name[256], extension[256];
        ASSERT_TRUE(kdplatform::SplitWidePath(cases[i].text, drive, 3, directory, 256, name, 256, extension, 256))
            << "case " << i;
        EXPECT_EQ(Str(cases[i].drive), Str(drive)) << "case " << i << ": " << Show(cases[i].text);
        EXPECT_EQ(Str(cases[i].directory), Str(directory)) << "case " << i << ": " << Show(cases[i].text);
        EXPECT_EQ(Str(cases[i].name), Str(name)) << "case " << i << ": " << Show(cases[i].text);
        EXPECT_EQ(Str(cases[i].extension), Str(extension)) << "case " << i << ": " << Show(cases[i].text);
    }
}

TEST(ShellPath, SplitWidePathRefusesPartsThatDoNotFit) {
    KDWCHAR directory[8] = {W('x'), 0}, name[3] = {W('x'), 0};
    // Only the parts asked for are written.
    EXPECT_TRUE(kdplatform::SplitWidePath(W("\\a\\ab.c"), nullptr, 0, directory, 8, name, 3, nullptr, 0));
    EXPECT_EQ(W("\\a\\"), Str(directory));
    EXPECT_EQ(W("ab"), Str(name));
    // "abc" needs 4 code units: nothing is cut off, everything is emptied.
    EXPECT_FALSE(kdplatform::SplitWidePath(W("\\a\\abc.d"), nullptr, 0, directory, 8, name, 3, nullptr, 0));
    EXPECT_EQ(W(""), Str(directory));
    EXPECT_EQ(W(""), Str(name));
}

TEST(ShellPath, CanonicalizePath) {
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR* want;
        Disagreement d = Disagreement::kNone;
        const KDWCHAR* windows = nullptr;  // the shell's answer where they disagree
    } cases[] = {
        {W("A:\\name_1\\.\\name_2\\..\\name_3"), W("A:\\name_1\\name_3")},
        {W("A:\\name_1\\..\\name_2\\.\\name_3"), W("A:\\name_2\\name_3")},
        {W("A:\\name_1\\name_2\\.\\name_3\\..\\name_4"), W("A:\\name_1\\name_2\\name_4")},
        {W("A:\\name_1\\.\\name_2\\.\\name_3\\..\\name_4\\.."), W("A:\\name_1\\name_2")},
        {W("C:\\.."), W("C:\\")},
        {W("\\a\\.\\b\\..\\"), W("\\a\\")},
        {W("\\a\\b\\.."), W("\\a")},
        {W("\\..\\..\\x"), W("\\x")},
        {W("\\a\\\\b\\"), W("\\a\\b\\"), kStandIn, W("\\a\\\\b\\")},  // the shell keeps empty elements
        {W("..\\a"), W("..\\a")},
        {W("a\\..\\..\\b"), W("..\\b"), kStandIn, W("\\b")},  // the shell climbs to a root
        {W("a\\.."), W(""), kWine},                           // Wine leaves the result unterminated
        {W("C:..\\x"), W("C:..\\x")},
        {W("\\\\srv\\share\\a\\..\\..\\b"), W("\\\\srv\\share\\b"), kStandIn,
         W("\\\\srv\\b")},  // the shell's ".." climbs over the share
        {W("\\\\?\\C:\\a\\..\\b"), W("\\\\?\\C:\\b")},
        // What follows the long form's prefix keeps its root too.
        {W("\\\\?\\.\\p:.\\"), W("\\\\?\\.\\p:.\\"), kByDesign, W("\\\\?\\p:")},
        {W("\\\\?\\a\\..\\C:x\\"), W("\\\\?\\.\\C:x\\"), kByDesign, W("\\\\?\\C:x\\")},
        {W("/a/./b/../c/"), W("/a/c/"), kByDesign, W("/a/./b/../c/")},
        {W("\\a/b\\..\\c"), W("\\a/c"), kByDesign, W("\\c")},
        {W("\\a.\\...\\"), W("\\a.\\...\\"), kStandIn, W("\\\\")},  // the shell takes "..." for ".."
        {W(".\\C:x\\"), W(".\\C:x\\"), kByDesign, W("C:x\\")},
        {W("a/../C:x"), W("./C:x"), kByDesign, W("a/../C:x")},
        {W("1:x\\.\\y"), W("1:x\\y")},
        {W("\\..\\:\\"), W("\\.\\:\\"), kByDesign, W("\\:\\")},
        {W("\\:\\..\\:"), W("\\:"), kStandIn, W("\\:\\:")},  // the shell takes ":" for a drive
        {W(""), W(""), kStandIn, W("\\")},                   // the shell makes the root of an empty text
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!Checked(cases[i].d)) continue;
        KDWCHAR buffer[kdplatform::kShellPathCapacity];
        EXPECT_TRUE(kdplatform::CanonicalizePath(buffer, cases[i].text)) << "case " << i;
        EXPECT_EQ(Str(Want(cases[i].want, cases[i].windows, cases[i].d)), Str(buffer))
            << "case " << i << ": " << Show(cases[i].text);
    }
}

TEST(ShellPath, CanonicalizePathFailsBeyondTheShellBuffer) {
    KDWCHAR buffer[kdplatform::kShellPathCapacity];
    PathText fits = W("\\") + PathText(258, W('a'));  // 259 code units
    EXPECT_TRUE(kdplatform::CanonicalizePath(buffer, fits.c_str()));
    EXPECT_EQ(fits, Str(buffer));
    PathText tooLong = fits + W("a");
    EXPECT_FALSE(kdplatform::CanonicalizePath(buffer, tooLong.c_str()));
    EXPECT_EQ(W(""), Str(buffer));
}

TEST(ShellPath, CommonPathPrefix) {
    struct Case {
        const KDWCHAR *a, *b, *want;
        Disagreement d = Disagreement::kNone;
        const KDWCHAR* windows = nullptr;  // the shell's answer where they disagree
    } cases[] = {
        {W("C:\\win\\desktop\\temp.txt"), W("c:\\win\\tray\\sample.txt"), W("C:\\win")},
        {W("C:\\a"), W("C:\\b"), W("C:\\")},
        {W("C:\\a"), W("D:\\a"), W("")},
        {W("C:\\ab\\x"), W("C:\\a\\x"), W("C:\\")},
        {W("C:\\a\\b\\x.txt"), W("C:\\a\\b\\x.txt"), W("C:\\a\\b\\x.txt")},
        {W("C:/a/b"), W("C:\\A\\c"), W("C:/a"), kByDesign, W("")},
        {W("\\\\srv\\sh\\a\\x"), W("\\\\SRV\\sh\\a\\y"), W("\\\\srv\\sh\\a")},
        {W("\\\\srv\\sh\\a"), W("\\\\srv\\sh\\b"), W("\\\\srv\\sh")},
        // The shell's common part of two UNC names may end after the server.
        {W("\\\\srv\\sh\\a"), W("\\\\srv\\other\\a"), W(""), kStandIn, W("\\\\srv")},
        {W("a\\b\\c"), W("a\\b\\d"), W("a\\b")},
        {W("a\\b"), W("c\\d"), W("")},
        {W(""), W("C:\\"), W("")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KDWCHAR buffer[kdplatform::kShellPathCapacity];
        int n = kdplatform::CommonPathPrefix(cases[i].a, cases[i].b, buffer);
        const PathText want = Str(Want(cases[i].want, cases[i].windows, cases[i].d));
        EXPECT_EQ(want, Str(buffer)) << "case " << i << ": " << Show(cases[i].a) << " " << Show(cases[i].b);
        EXPECT_EQ(static_cast<int>(want.size()), n) << "case " << i;
        EXPECT_EQ(n, kdplatform::CommonPathPrefix(cases[i].a, cases[i].b, nullptr)) << "case " << i;
    }
}

TEST(ShellPath, RelativePathBetween) {
    constexpr uint32_t kDir = kdplatform::kPathAttributeDirectory;
    constexpr uint32_t kFile = kdplatform::kPathAttributeNormal;
    struct Case {
        const KDWCHAR* from;
        uint32_t fromAttributes;
        const KDWCHAR* to;
        uint32_t toAttributes;
        const KDWCHAR* want;  // null: no relative path
        Disagreement d = Disagreement::kNone;
        const KDWCHAR* windows = nullptr;  // the shell's answer where they disagree
    } cases[] = {
        {W("c:\\FolderA\\FolderB\\FolderC"), kDir, W("c:\\FolderA\\FolderD\\FolderE"), kDir,
         W("..\\..\\FolderD\\FolderE")},
        // Wine loses the "." after a folder that ends in a separator; the
        // documented examples keep the leading ".\".
        {W("C:\\a\\"), kDir, W("C:\\a\\b\\c.txt"), kFile, W(".\\b\\c.txt"), kWine},
        {W("C:\\a\\x.txt"), kFile, W("C:\\a\\b\\c.txt"), kFile, W(".\\b\\c.txt")},
        {W("C:\\a\\b\\x.txt"), kFile, W("C:\\a\\c\\y.txt"), kFile, W("..\\c\\y.txt")},
        {W("C:\\a"), kDir, W("C:\\a"), kDir, W(".")},
        {W("C:\\a\\"), kDir, W("C:\\a\\"), kDir, W(".\\"), kStandIn, W(".")},  // the shell drops the separator
        {W("C:\\a\\b\\"), kDir, W("C:\\"), kDir, W("..\\..")},
        {W("C:\\A\\B"), kDir, W("c:\\a\\b\\C"), kDir, W(".\\C")},
        {W("C:\\f.txt"), kFile, W("C:\\g.txt"), kFile, W(".\\g.txt")},
        {W("\\\\srv\\sh\\a\\"), kDir, W("\\\\srv\\sh\\b\\f.txt"), kFile, W("..\\b\\f.txt")},
        {W("a\\b"), kDir, W("a\\c"), kDir, W("..\\c")},
        {W("C:\\a"), kDir, W("D:\\a"), kDir, nullptr},
        // The shell relates two shares of one server (see the common prefix).
        {W("\\\\srv\\one\\a"), kDir, W("\\\\srv\\two\\a"), kDir, nullptr, kStandIn, W("..\\..\\two\\a")},
        {W("a"), kDir, W("b"), kDir, nullptr},
        {W("C:\\a"), kDir, W("b"), kDir, nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KDWCHAR buffer[kdplatform::kShellPathCapacity];
        if (!Checked(cases[i].d)) continue;
        bool ok = kdplatform::RelativePathBetween(buffer, cases[i].from, cases[i].fromAttributes, cases[i].to,
                                                  cases[i].toAttributes);
        const KDWCHAR* want = Want(cases[i].want, cases[i].windows, cases[i].d);
        EXPECT_EQ(want != nullptr, ok) << "case " << i;
        EXPECT_EQ(Str(want), Str(buffer)) << "case " << i << ": " << Show(cases[i].from) << " to " << Show(cases[i].to);
    }
}

TEST(ShellPath, RelativePathBetweenFailsBeyondTheShellBuffer) {
    KDWCHAR buffer[kdplatform::kShellPathCapacity];
    PathText deep = W("C:");
    for (int i = 0; i < 100; ++i) deep += W("\\a");  // 202 code units
    PathText other = W("C:\\b") + deep.substr(2, 100);
    // 100 levels up ("..\" each) do not fit in 260 code units.
    EXPECT_FALSE(kdplatform::RelativePathBetween(buffer, deep.c_str(), kdplatform::kPathAttributeDirectory,
                                                 other.c_str(), kdplatform::kPathAttributeDirectory));
    EXPECT_EQ(W(""), Str(buffer));
    PathText tooLong = W("C:\\") + PathText(300, W('x'));
    EXPECT_FALSE(kdplatform::RelativePathBetween(buffer, W("C:\\"), kdplatform::kPathAttributeDirectory,
                                                 tooLong.c_str(), kdplatform::kPathAttributeDirectory));
}

TEST(ShellPath, IsSameRootPath) {
    struct Case {
        const KDWCHAR *a, *b;
        bool want;
        Disagreement windows = Disagreement::kNone;          // where set, the shell answers !want
        Disagreement windowsReversed = Disagreement::kNone;  // the same with the two swapped
    } cases[] = {
        {W("C:\\a"), W("c:\\b"), true},
        {W("C:\\a"), W("C:b"), true, kStandIn, kStandIn},  // "C:b" has no root to the shell (see SkipPathRoot)
        {W("C:\\a"), W("D:\\a"), false},
        {W("\\a"), W("\\b"), true, kStandIn, kStandIn},  // no root to the shell (see SkipPathRoot)
        {W("\\\\srv\\sh\\a"), W("\\\\SRV\\SH\\b"), true},
        // The shell looks for the first text's root in the second: one way
        // round only.
        {W("\\\\srv\\sh"), W("\\\\srv\\sh\\x"), true, kStandIn},
        {W("\\\\srv\\one\\a"), W("\\\\srv\\two\\a"), false},
        {W("a\\b"), W("a\\c"), false},
        {W(""), W(""), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Want(cases[i].want, !cases[i].want, cases[i].windows),
                  kdplatform::IsSameRootPath(cases[i].a, cases[i].b))
            << "case " << i << ": " << Show(cases[i].a) << " " << Show(cases[i].b);
        EXPECT_EQ(Want(cases[i].want, !cases[i].want, cases[i].windowsReversed),
                  kdplatform::IsSameRootPath(cases[i].b, cases[i].a))
            << "case " << i << " reversed";
    }
}

}  // namespace
