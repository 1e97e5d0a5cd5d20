// shell_path_test.cpp - the shell's path-text routines for Windows path
// text: classification, roots, the splitter, the canonical form, common
// prefixes, relative paths and same roots.
#include <gtest/gtest.h>

#include <string>

#include "path_test_support.h"
#include "platform/shell_path.h"

namespace {

using kdtest::PathText;
using kdtest::Show;
using kdtest::Str;

struct PredicateCase {
    const KDWCHAR* text;
    bool want;
};

void CheckPredicate(const char* name, bool (*predicate)(const KDWCHAR*), const PredicateCase* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(cases[i].want, predicate(cases[i].text)) << name << " case " << i << ": " << Show(cases[i].text);
}

TEST(ShellPath, IsUncPath) {
    const PredicateCase cases[] = {
        {W("\\\\server"), true},
        {W("\\\\server\\share\\a"), true},
        {W("\\\\"), true},
        {W("\\\\?\\UNC\\srv\\sh"), true},
        {W("\\\\?\\unc\\srv"), true},
        {W("\\\\?\\C:\\a"), false},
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
        {W("ftp://host"), true}, {W("http://h/a"), true}, {W("file:///C:/x"), true}, {W("svn+ssh://h"), true},
        {W("mailto:a@b"), true}, {W("a-b.c:x"), true},    {W("C:\\x"), false},       {W("c:"), false},
        {W("1ab:x"), false},     {W("\\\\srv"), false},   {W("ab"), false},          {W("a/b:c"), false},
        {W(""), false},          {nullptr, false},
    };
    CheckPredicate("IsUrlPath", kdplatform::IsUrlPath, cases, std::size(cases));
}

TEST(ShellPath, UncServerAndShare) {
    const PredicateCase server[] = {
        {W("\\\\server"), true},         {W("\\\\"), true},  {W("\\\\?\\UNC\\srv"), true}, {W("\\\\server\\"), false},
        {W("\\\\server\\share"), false}, {W("C:\\"), false}, {W("server"), false},
    };
    CheckPredicate("IsUncServer", kdplatform::IsUncServer, server, std::size(server));
    const PredicateCase share[] = {
        {W("\\\\server\\share"), true}, {W("\\\\?\\UNC\\srv\\sh"), true}, {W("\\\\server\\share\\"), false},
        {W("\\\\server\\"), false},     {W("\\\\server"), false},         {W("\\\\server\\share\\dir"), false},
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
        {W("\\\\srv\\share\\"), true},
        {W("C:"), false},
        {W("C:\\a"), false},
        {W("\\\\srv\\"), false},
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
    } cases[] = {
        {W("C:\\a\\b"), W("a\\b")},
        {W("C:a"), W("a")},
        {W("C:"), W("")},
        {W("\\a"), W("a")},
        {W("\\\\srv\\share\\a\\b"), W("a\\b")},
        {W("\\\\srv\\share"), W("")},
        {W("\\\\srv\\"), W("")},
        {W("\\\\srv"), W("")},
        {W("\\\\?\\UNC\\srv\\sh\\x"), W("x")},
        {W("\\\\?\\C:\\x"), W("x")},
        {W("a\\b"), nullptr},
        {W("1:\\a"), nullptr},
        {W(""), nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const KDWCHAR* rest = kdplatform::SkipPathRoot(cases[i].text);
        if (cases[i].rest == nullptr) {
            EXPECT_EQ(nullptr, rest) << "case " << i << ": " << Show(cases[i].text);
        } else {
            ASSERT_NE(nullptr, rest) << "case " << i << ": " << Show(cases[i].text);
            EXPECT_EQ(Str(cases[i].rest), Str(rest)) << "case " << i << ": " << Show(cases[i].text);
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
    } cases[] = {
        {W("A:\\name_1\\.\\name_2\\..\\name_3"), W("A:\\name_1\\name_3")},
        {W("A:\\name_1\\..\\name_2\\.\\name_3"), W("A:\\name_2\\name_3")},
        {W("A:\\name_1\\name_2\\.\\name_3\\..\\name_4"), W("A:\\name_1\\name_2\\name_4")},
        {W("A:\\name_1\\.\\name_2\\.\\name_3\\..\\name_4\\.."), W("A:\\name_1\\name_2")},
        {W("C:\\.."), W("C:\\")},
        {W("\\a\\.\\b\\..\\"), W("\\a\\")},
        {W("\\a\\b\\.."), W("\\a")},
        {W("\\..\\..\\x"), W("\\x")},
        {W("\\a\\\\b\\"), W("\\a\\b\\")},
        {W("..\\a"), W("..\\a")},
        {W("a\\..\\..\\b"), W("..\\b")},
        {W("a\\.."), W("")},
        {W("C:..\\x"), W("C:..\\x")},
        {W("\\\\srv\\share\\a\\..\\..\\b"), W("\\\\srv\\share\\b")},
        {W("\\\\?\\C:\\a\\..\\b"), W("\\\\?\\C:\\b")},
        {W("/a/./b/../c/"), W("/a/c/")},
        {W("\\a/b\\..\\c"), W("\\a/c")},
        {W("\\a.\\...\\"), W("\\a.\\...\\")},
        {W(".\\C:x\\"), W(".\\C:x\\")},
        {W("a/../C:x"), W("./C:x")},
        {W("1:x\\.\\y"), W("1:x\\y")},
        {W("\\..\\:\\"), W("\\.\\:\\")},
        {W("\\:\\..\\:"), W("\\:")},
        {W(""), W("")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KDWCHAR buffer[kdplatform::kShellPathCapacity];
        EXPECT_TRUE(kdplatform::CanonicalizePath(buffer, cases[i].text)) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Str(buffer)) << "case " << i << ": " << Show(cases[i].text);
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
    } cases[] = {
        {W("C:\\win\\desktop\\temp.txt"), W("c:\\win\\tray\\sample.txt"), W("C:\\win")},
        {W("C:\\a"), W("C:\\b"), W("C:\\")},
        {W("C:\\a"), W("D:\\a"), W("")},
        {W("C:\\ab\\x"), W("C:\\a\\x"), W("C:\\")},
        {W("C:\\a\\b\\x.txt"), W("C:\\a\\b\\x.txt"), W("C:\\a\\b\\x.txt")},
        {W("C:/a/b"), W("C:\\A\\c"), W("C:/a")},
        {W("\\\\srv\\sh\\a\\x"), W("\\\\SRV\\sh\\a\\y"), W("\\\\srv\\sh\\a")},
        {W("\\\\srv\\sh\\a"), W("\\\\srv\\sh\\b"), W("\\\\srv\\sh")},
        {W("\\\\srv\\sh\\a"), W("\\\\srv\\other\\a"), W("")},
        {W("a\\b\\c"), W("a\\b\\d"), W("a\\b")},
        {W("a\\b"), W("c\\d"), W("")},
        {W(""), W("C:\\"), W("")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KDWCHAR buffer[kdplatform::kShellPathCapacity];
        int n = kdplatform::CommonPathPrefix(cases[i].a, cases[i].b, buffer);
        EXPECT_EQ(Str(cases[i].want), Str(buffer))
            << "case " << i << ": " << Show(cases[i].a) << " " << Show(cases[i].b);
        EXPECT_EQ(static_cast<int>(Str(cases[i].want).size()), n) << "case " << i;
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
    } cases[] = {
        {W("c:\\FolderA\\FolderB\\FolderC"), kDir, W("c:\\FolderA\\FolderD\\FolderE"), kDir,
         W("..\\..\\FolderD\\FolderE")},
        {W("C:\\a\\"), kDir, W("C:\\a\\b\\c.txt"), kFile, W(".\\b\\c.txt")},
        {W("C:\\a\\x.txt"), kFile, W("C:\\a\\b\\c.txt"), kFile, W(".\\b\\c.txt")},
        {W("C:\\a\\b\\x.txt"), kFile, W("C:\\a\\c\\y.txt"), kFile, W("..\\c\\y.txt")},
        {W("C:\\a"), kDir, W("C:\\a"), kDir, W(".")},
        {W("C:\\a\\"), kDir, W("C:\\a\\"), kDir, W(".\\")},
        {W("C:\\a\\b\\"), kDir, W("C:\\"), kDir, W("..\\..")},
        {W("C:\\A\\B"), kDir, W("c:\\a\\b\\C"), kDir, W(".\\C")},
        {W("C:\\f.txt"), kFile, W("C:\\g.txt"), kFile, W(".\\g.txt")},
        {W("\\\\srv\\sh\\a\\"), kDir, W("\\\\srv\\sh\\b\\f.txt"), kFile, W("..\\b\\f.txt")},
        {W("a\\b"), kDir, W("a\\c"), kDir, W("..\\c")},
        {W("C:\\a"), kDir, W("D:\\a"), kDir, nullptr},
        {W("\\\\srv\\one\\a"), kDir, W("\\\\srv\\two\\a"), kDir, nullptr},
        {W("a"), kDir, W("b"), kDir, nullptr},
        {W("C:\\a"), kDir, W("b"), kDir, nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KDWCHAR buffer[kdplatform::kShellPathCapacity];
        bool ok = kdplatform::RelativePathBetween(buffer, cases[i].from, cases[i].fromAttributes, cases[i].to,
                                                  cases[i].toAttributes);
        EXPECT_EQ(cases[i].want != nullptr, ok) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Str(buffer))
            << "case " << i << ": " << Show(cases[i].from) << " to " << Show(cases[i].to);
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
    } cases[] = {
        {W("C:\\a"), W("c:\\b"), true},
        {W("C:\\a"), W("C:b"), true},
        {W("C:\\a"), W("D:\\a"), false},
        {W("\\a"), W("\\b"), true},
        {W("\\\\srv\\sh\\a"), W("\\\\SRV\\SH\\b"), true},
        {W("\\\\srv\\sh"), W("\\\\srv\\sh\\x"), true},
        {W("\\\\srv\\one\\a"), W("\\\\srv\\two\\a"), false},
        {W("a\\b"), W("a\\c"), false},
        {W(""), W(""), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].want, kdplatform::IsSameRootPath(cases[i].a, cases[i].b))
            << "case " << i << ": " << Show(cases[i].a) << " " << Show(cases[i].b);
        EXPECT_EQ(cases[i].want, kdplatform::IsSameRootPath(cases[i].b, cases[i].a)) << "case " << i << " reversed";
    }
}

}  // namespace
