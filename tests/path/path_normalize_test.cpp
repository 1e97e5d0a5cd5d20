// path_normalize_test.cpp - KdPath's canonical form, parent, Append,
// Combine, ReplaceLastDirectory, comparisons, common prefix, relative
// paths, lower case and valid file names.
#include <gtest/gtest.h>

#include <string>

#include "path_test_support.h"

namespace {

using KdOSAL::KdPath;
using KdOSAL::KdString;
using kdtest::PathText;
using kdtest::Show;
using kdtest::Str;
using kdtest::Text;

// A path whose directory is longer than the shell's 260-code-unit buffers.
PathText LongDirectoryPath() { return W("C:\\") + PathText(270, W('d')) + W("\\.\\f.txt"); }

// A "." or ".." element next to a backslash makes a path non-canonical, and so does an element
// that ends in a dot, as in "C:\a.\b". Dots inside a name ("b..c") do not count and the empty text
// passes. A ".." between forward slashes passes too, although Canonicalize does rewrite forward
// slashes.
TEST(KdPathCanonical, IsCanonical) {
    struct Case {
        const KDWCHAR* text;
        bool want;
    } cases[] = {
        {W("C:\\a\\.\\b"), false}, {W("C:\\a\\..\\b"), false}, {W("C:\\a.\\b"), false}, {W(".\\b"), false},
        {W("C:/a/../b"), true},    {W("C:\\a\\b..c"), true},   {W(""), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].want, KdPath(cases[i].text).IsCanonical()) << "case " << i << ": " << Show(cases[i].text);
}

// Canonicalize works on the directory part: "." is dropped, ".." takes away the element before it,
// and a ".." at the root is ignored. In "C:\a\..\..\x" the first ".." removes "a", the second
// finds only the root, and "C:\x" is left. Where the removal would expose text that reads as a
// drive, ".\" goes in front: "a\..\b:x" becomes ".\b:x", not "b:x". The leading ".." of the
// relative "..\a\f" has nothing to remove and stays.
TEST(KdPathCanonical, Canonicalize) {
    // The table stores only the pointer from c_str(), so this string must live until the loop is
    // done; a temporary inside the row would leave the pointer dangling. With 3 + 270 + 8 = 281
    // code units the text is over the limit, and the call is expected to return false and keep
    // even the "." element.
    PathText tooLong = LongDirectoryPath();
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR* want;
        // The expected return value, which is not the same as "the text changed": "..\a\f" gives
        // true and reads the same afterwards.
        bool result;
        bool shellDiffers = false;  // see kdtest::CheckedHere
    } cases[] = {
        {W("C:\\a\\.\\b\\..\\c.txt"), W("C:\\a\\c.txt"), true},
        {W("C:\\a\\c.txt"), W("C:\\a\\c.txt"), false},
        {W("C:\\"), W("C:\\"), false},
        {W("C:\\a\\..\\..\\x"), W("C:\\x"), true},
        {W("C:\\a\\b\\..\\..\\"), W("C:\\"), true},
        {W("C:\\a\\..\\f\\.."), W("C:\\f\\.."), true},  // a ".." name is not touched
        {W("C:/a/./b\\..\\c"), W("C:\\a\\c"), true},
        {W("\\\\srv\\sh\\a\\..\\b\\f"), W("\\\\srv\\sh\\b\\f"), true},
        {W("a\\..\\b\\f"), W("b\\f"), true, true},  // the shell climbs to a root
        {W("..\\a\\f"), W("..\\a\\f"), true},
        {W("./C:.\\"), W(".\\C:.\\"), true, true},   // "C:." must not become a drive; the shell drops "."
        {W("a\\..\\b:x"), W(".\\b:x"), true, true},  // the shell climbs to a root
        {W("\\b\\..\\:x"), W("\\.\\:x"), true},
        {W("ftp://h/a\\.\\b"), W("ftp://h/a\\b"), true},
        {tooLong.c_str(), tooLong.c_str(), false},
        // The long form keeps both backslashes of its prefix, and what
        // follows the prefix must not become a drive ("p:" after ".\" is a
        // relative element). The shell takes every "\\" text for UNC.
        {W("\\\\?\\C:\\a\\..\\b"), W("\\\\?\\C:\\b"), true, true},
        {W("\\\\?\\.\\p:\\"), W("\\\\?\\.\\p:\\"), true, true},
        {W("\\\\?\\.\\p:.\\"), W("\\\\?\\.\\p:.\\"), true, true},
        {W("\\\\?\\a\\..\\C:x"), W("\\\\?\\.\\C:x"), true, true},
        // A UNC directory that itself reads as the long form.
        {W("\\\\\\\\\\?\\.\\p:.\\"), W("\\\\\\\\\\?\\.\\p:.\\"), true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!kdtest::CheckedHere(cases[i].shellDiffers)) continue;
        KdPath path(cases[i].text);
        EXPECT_EQ(cases[i].result, path.Canonicalize()) << "case " << i << ": " << Show(cases[i].text);
        EXPECT_EQ(Str(cases[i].want), Text(path.GetFullPath())) << "case " << i;
        // Canonicalising again changes nothing, on the same path and on a
        // fresh one of its text.
        path.Canonicalize();
        // Only the text is compared after the second call. Its return value is left open, since
        // true may come with a text that stays as it was.
        EXPECT_EQ(Str(cases[i].want), Text(path.GetFullPath())) << "case " << i << " again";
        KdPath fresh(path.GetFullPath());
        fresh.Canonicalize();
        EXPECT_EQ(Str(cases[i].want), Text(fresh.GetFullPath())) << "case " << i << " fresh";
    }
    // The components follow the new text.
    KdPath path(W("C:\\a\\.\\b\\..\\c.txt"));
    path.Canonicalize();
    // The drive keeps its colon, the directory both outer separators and the extension its dot, so
    // the four parts join without anything between them: "C:" + "\a\" + "c" + ".txt" is the
    // canonical text "C:\a\c.txt".
    EXPECT_EQ(W("C:"), Text(path.GetDrive()));
    EXPECT_EQ(W("\\a\\"), Text(path.GetDirectory()));
    EXPECT_EQ(W("c"), Text(path.GetName()));
    EXPECT_EQ(W(".txt"), Text(path.GetExtension()));
}

TEST(KdPathCanonical, CanonicalizeWithCachedComponentsOfUncAndUrl) {
    // The directory set by Canonicalize must survive the other getters'
    // splits of the old text.
    const KDWCHAR* texts[] = {W("\\\\srv\\sh\\a\\..\\b\\f.txt"), W("ftp://host/a\\..\\b\\f.txt")};
    const KDWCHAR* wants[] = {W("\\\\srv\\sh\\b\\f.txt"), W("ftp://host/b\\f.txt")};
    // The skip below goes by position: index 1 is the URL in both arrays. The two arrays are
    // matched by index as well, so entries must be added to both at the same place.
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // The URL's "/" is no separator to the shell's canonical form.
        if (!kdtest::CheckedHere(i == 1)) continue;
        KdPath path(texts[i]);
        EXPECT_TRUE(path.Canonicalize()) << "case " << i;
        EXPECT_EQ(Str(wants[i]), Text(path.GetFullPath())) << "case " << i;
        EXPECT_EQ(W("f"), Text(path.GetName())) << "case " << i;
        // GetName has already split the text by now, and the other getters follow. The joined
        // parts equal the full text only if none of them still belongs to the old text with its
        // "a\..\" piece.
        EXPECT_EQ(Text(path.GetFullPath()),
                  Text(path.GetDrive() + path.GetDirectory() + path.GetName() + path.GetExtension()))
            << "case " << i;
    }
}

// ToParent removes the last directory element and keeps the file name, so "C:\a\b\f.txt" becomes
// "C:\a\f.txt" and not "C:\a\b". With no directory element to remove, as in a root, a
// drive-relative name, a bare name or a bare share, it returns false and leaves the text alone.
// Removing "a" from "a\b:x" would leave a text that starts like a drive, hence the ".\" in the
// expected result.
TEST(KdPathCanonical, ToParent) {
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR* want;
        bool result;
        bool shellDiffers = false;  // see kdtest::CheckedHere
    } cases[] = {
        {W("C:\\a\\b\\f.txt"), W("C:\\a\\f.txt"), true},
        {W("C:\\a\\b\\"), W("C:\\a\\"), true},
        {W("C:/a/b/f"), W("C:\\a\\f"), true},
        {W("C:\\f.txt"), W("C:\\f.txt"), false},
        {W("C:file.txt"), W("C:file.txt"), false},
        {W("f.txt"), W("f.txt"), false},
        {W("a\\b\\"), W("a\\"), true},
        {W("\\\\srv\\sh\\a\\f"), W("\\\\srv\\sh\\f"), true},
        {W("\\\\srv\\sh"), W("\\\\srv\\sh"), false},
        // Wine's PathCanonicalizeW gives "\a\.." back as text left over from
        // an earlier call.
        {W("a\\b:x"), W(".\\b:x"), true, true},
        // The long form keeps its prefix (the shell takes it for UNC).
        {W("\\\\?\\C:\\a\\b\\f"), W("\\\\?\\C:\\a\\f"), true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!kdtest::CheckedHere(cases[i].shellDiffers)) continue;
        KdPath path(cases[i].text);
        EXPECT_EQ(cases[i].result, path.ToParent()) << "case " << i << ": " << Show(cases[i].text);
        EXPECT_EQ(Str(cases[i].want), Text(path.GetFullPath())) << "case " << i;
    }
    KdPath path(W("C:\\a\\b\\f.txt"));
    // Repeated calls climb one level at a time: "C:\a\b\f.txt", "C:\a\f.txt", "C:\f.txt", then
    // false at the root. The first step is an ASSERT because the component checks and later steps
    // all start from its result.
    ASSERT_TRUE(path.ToParent());
    EXPECT_EQ(W("\\a\\"), Text(path.GetDirectory()));
    EXPECT_EQ(W("f"), Text(path.GetName()));
    EXPECT_TRUE(path.ToParent());
    // CheckedHere(true) is false on a Windows build, so the whole test ends here. A check that
    // should run on Windows too has to stand above this line.
    if (!kdtest::CheckedHere(true)) return;  // "\a\.." again (Wine)
    EXPECT_EQ(W("C:\\f.txt"), Text(path.GetFullPath()));
    EXPECT_FALSE(path.ToParent());
}

// Append puts the sub-path between the directory and the file name, and the name stays last. The
// text is taken as directories throughout, so "b\c.txt" makes a folder "c.txt" in front of
// "f.txt". Outer separators of the sub-path are absorbed ("\b\" acts like "b"), ".." climbs, and
// an empty text succeeds without effect. A sub-path with a drive is refused and the base is kept.
TEST(KdPathJoin, Append) {
    struct Case {
        const KDWCHAR *base, *sub, *want;
        bool result;
        bool shellDiffers = false;  // see kdtest::CheckedHere
    } cases[] = {
        {W("C:\\a\\f.txt"), W("b"), W("C:\\a\\b\\f.txt"), true},
        {W("C:\\a\\f.txt"), W(".."), W("C:\\f.txt"), true},
        {W("C:\\a\\f.txt"), W("D:\\x"), W("C:\\a\\f.txt"), false},
        {W("C:\\a\\f.txt"), W("b\\c.txt"), W("C:\\a\\b\\c.txt\\f.txt"), true},
        {W("C:\\a\\f.txt"), W("\\b\\"), W("C:\\a\\b\\f.txt"), true},
        {W("C:\\a\\f.txt"), W("b/./c"), W("C:\\a\\b\\c\\f.txt"), true},
        {W("C:\\a\\f.txt"), W(""), W("C:\\a\\f.txt"), true, true},  // Wine keeps the "." of "C:\\a\\.\\"
        {W("C:\\"), W("x"), W("C:\\x\\"), true},
        {W("\\\\srv\\sh\\d\\"), W("e"), W("\\\\srv\\sh\\d\\e\\"), true},
        {W(""), W("b"), W("b\\"), true},
        // The long form keeps its prefix (the shell takes it for UNC).
        {W("\\\\?\\C:\\a\\f.txt"), W("b"), W("\\\\?\\C:\\a\\b\\f.txt"), true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!kdtest::CheckedHere(cases[i].shellDiffers)) continue;
        KdPath viaText(cases[i].base);
        EXPECT_EQ(cases[i].result, viaText.Append(cases[i].sub)) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(viaText.GetFullPath())) << "case " << i << ": " << Show(cases[i].sub);
        // Append changes its path, so the KdString overload needs a new one. Going on with viaText
        // would add the sub-path twice, giving "C:\a\b\b\f.txt" in the first row.
        KdPath viaString(cases[i].base);
        EXPECT_EQ(cases[i].result, viaString.Append(KdString(cases[i].sub))) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(viaString.GetFullPath())) << "case " << i;
    }
    // A path with a file name is no sub-path.
    KdPath path(W("C:\\a\\"));
    // The KdPath overload is stricter than the text ones: the table accepts the text "b\c.txt" as
    // two folders, while a KdPath that ends in a name is refused and leaves the base unchanged.
    // With the closing separator, "b\" has no name and is accepted.
    EXPECT_FALSE(path.Append(KdPath(W("b\\f.txt"))));
    EXPECT_EQ(W("C:\\a\\"), Text(path.GetFullPath()));
    EXPECT_TRUE(path.Append(KdPath(W("b\\"))));
    EXPECT_EQ(W("C:\\a\\b\\"), Text(path.GetFullPath()));
}

// Combine takes the drive and directory of one path and adds the directory and name of the
// relative one; the file name of the first ("x.doc") is lost. The first two rows hold the same
// pair in both orders and give the same result, so the path with the drive leads wherever it
// stands. Two paths with different drives cannot be joined.
TEST(KdPathJoin, Combine) {
    struct Case {
        const KDWCHAR *a, *b, *want;
        bool result;
    } cases[] = {
        {W("C:\\a\\x.doc"), W("b\\c.txt"), W("C:\\a\\b\\c.txt"), true},
        {W("b\\c.txt"), W("C:\\a\\x.doc"), W("C:\\a\\b\\c.txt"), true},
        {W("C:\\a\\"), W("D:\\b\\"), W(""), false},
        {W("a\\"), W("b\\c"), W("a\\b\\c"), true},
        {W("C:\\a\\"), W("\\b\\c"), W("C:\\a\\b\\c"), true},
        {W("\\\\srv\\sh\\a\\"), W("b\\f.txt"), W("\\\\srv\\sh\\a\\b\\f.txt"), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The result starts with an unrelated text, so the failing row shows that Combine empties
        // it and does not merely leave it alone.
        KdPath result(W("Z:\\previous"));
        EXPECT_EQ(cases[i].result, KdPath(cases[i].a).Combine(KdPath(cases[i].b), result)) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(result.GetFullPath())) << "case " << i;
    }
    // The result may be one of the operands.
    KdPath a(W("C:\\a\\x.doc"));
    // Here the result is also the left operand. Combine must have read what it needs from both
    // operands before it writes: clearing the result first would lose "C:\a\" and leave only the
    // relative part.
    EXPECT_TRUE(a.Combine(KdPath(W("b\\c.txt")), a));
    EXPECT_EQ(W("C:\\a\\b\\c.txt"), Text(a.GetFullPath()));
}

// The last directory element is swapped and the file name kept. The new text may hold several
// elements ("x\y") or none, in which case the old element is just removed: "C:\a\b\f.txt" becomes
// "C:\a\f.txt". Outer separators in the new text are not doubled, and a path without a directory
// gains one, so "f.txt" with "d" gives "d\f.txt".
TEST(KdPathJoin, ReplaceLastDirectory) {
    struct Case {
        const KDWCHAR *text, *directory, *want;
        bool result;
    } cases[] = {
        {W("C:\\a\\b\\f.txt"), W("c"), W("C:\\a\\c\\f.txt"), true},
        {W("C:\\a\\b\\f.txt"), W(""), W("C:\\a\\f.txt"), true},
        {W("C:\\a\\b\\f.txt"), W("x\\y"), W("C:\\a\\x\\y\\f.txt"), true},
        {W("C:\\a\\b\\"), W("\\c\\"), W("C:\\a\\c\\"), true},
        {W("f.txt"), W("d"), W("d\\f.txt"), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdPath path(cases[i].text);
        EXPECT_EQ(cases[i].result, path.ReplaceLastDirectory(KdString(cases[i].directory))) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(path.GetFullPath())) << "case " << i;
    }
}

// Equality ignores letter case and looks at the canonical form, so "C:\x\..\a\" equals "C:\a\". A
// closing separator still matters, because "C:\a" ends in a name and "C:\a\" in a directory, and
// "C:/a" differs from "C:\a".
TEST(KdPathCompare, Equality) {
    struct Case {
        const KDWCHAR *a, *b;
        bool equal;
    } cases[] = {
        {W("C:\\A\\b.TXT"), W("c:\\a\\B.txt"), true},
        {W("C:\\x\\..\\a\\"), W("C:\\a\\"), true},
        {W("C:\\a\\.\\b"), W("C:\\a\\b\\..\\b"), true},
        {W("\\\\srv\\sh\\a"), W("\\\\SRV\\sh\\A"), true},
        {W("C:\\a"), W("C:\\a\\"), false},
        {W("C:/a"), W("C:\\a"), false},
        {W("C:\\a"), W("D:\\a"), false},
        {W(""), W(""), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdPath a(cases[i].a);
        EXPECT_EQ(cases[i].equal, a == KdPath(cases[i].b)) << "case " << i;
        EXPECT_EQ(cases[i].equal, a == KdString(cases[i].b)) << "case " << i;
        EXPECT_EQ(cases[i].equal, a == cases[i].b) << "case " << i;
        // Both operators exist for a path, a KdString and a plain pointer; for each of these !=
        // has to be the exact opposite of ==.
        EXPECT_EQ(!cases[i].equal, a != KdPath(cases[i].b)) << "case " << i;
        EXPECT_EQ(!cases[i].equal, a != KdString(cases[i].b)) << "case " << i;
        EXPECT_EQ(!cases[i].equal, a != cases[i].b) << "case " << i;
        EXPECT_EQ(cases[i].equal, KdPath(cases[i].b) == a) << "case " << i << " reversed";
        // Comparing leaves both texts as they were.
        EXPECT_EQ(Str(cases[i].a), Text(a.GetFullPath())) << "case " << i;
    }
}

// Containment is strict: a folder is not inside itself. It goes by whole elements, so "C:\ab\c" is
// not inside "C:\a\" although the letters "C:\a" match. IsOneLevelBelow accepts "C:\a\b\" under
// "C:\a\" but neither the deeper "C:\a\b\c\" nor the file "C:\a\b\c.txt".
TEST(KdPathCompare, Containment) {
    struct Case {
        const KDWCHAR *path, *folder;
        bool inside, oneLevelBelow;
    } cases[] = {
        {W("C:\\a\\b\\c.txt"), W("C:\\a\\"), true, false},
        {W("C:\\a\\b\\"), W("C:\\a\\"), true, true},
        {W("C:\\a\\b\\"), W("C:\\A\\"), true, true},
        {W("C:\\a\\b\\c\\"), W("C:\\a\\"), true, false},
        {W("C:\\a\\"), W("C:\\a\\"), false, false},
        {W("C:\\ab\\c"), W("C:\\a\\"), false, false},
        {W("D:\\a\\b"), W("C:\\a\\"), false, false},
        {W("C:\\"), W("C:\\"), false, false},
        {W("\\\\srv\\sh\\a\\"), W("\\\\srv\\sh\\"), true, true},
    };
    // Index 8 in the loop is the UNC row, and only its second check depends on the platform. A row
    // inserted above it means that the index has to move along.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdPath path(cases[i].path);
        KdPath folder(cases[i].folder);
        EXPECT_EQ(cases[i].inside, path.IsInside(folder)) << "case " << i << ": " << Show(cases[i].path);
        // The shell's ".." climbs over a UNC share.
        if (!kdtest::CheckedHere(i == 8)) continue;
        EXPECT_EQ(cases[i].oneLevelBelow, path.IsOneLevelBelow(folder)) << "case " << i << ": " << Show(cases[i].path);
    }
}

// The root of a local path is its drive, whether or not a separator follows, so "C:file.txt" and
// "C:\x" match. For UNC it is server and share together: "\\srv\sh" and "\\srv\x" differ. A path
// without a drive does not match one that has it.
TEST(KdPathCompare, IsSameRoot) {
    struct Case {
        const KDWCHAR *a, *b;
        bool want;
    } cases[] = {
        {W("C:\\a"), W("c:\\b"), true},
        {W("C:\\a"), W("D:\\a"), false},
        {W("C:"), W("C:\\x\\y"), true},
        {W("C:file.txt"), W("C:\\x"), true},
        {W("\\\\srv\\sh\\a"), W("\\\\srv\\sh\\b"), true},
        {W("\\\\srv\\sh\\a"), W("\\\\srv\\x\\b"), false},
        {W("file.txt"), W("C:\\x"), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdPath a(cases[i].a);
        EXPECT_EQ(cases[i].want, a.IsSameRoot(KdPath(cases[i].b))) << "case " << i;
        EXPECT_EQ(cases[i].want, a.IsSameRoot(KdString(cases[i].b))) << "case " << i;
        EXPECT_EQ(cases[i].want, a.IsSameRoot(cases[i].b)) << "case " << i;
        EXPECT_EQ(cases[i].want, KdPath(cases[i].b).IsSameRoot(a)) << "case " << i << " reversed";
        // By now the path has served as the object and as the argument; its text must still equal
        // that of a new path made from the same row.
        EXPECT_EQ(Text(KdPath(cases[i].a).GetFullPath()), Text(a.GetFullPath())) << "case " << i;
    }
}

// The prefix ends at a whole element and keeps its separator: "C:\a\b\x.txt" and "C:\a\c\y.txt"
// share "C:\a\". Only equal paths give back the file name too. Elements are matched on the
// canonical form without regard to case, and the spelling comes from the first path, so
// "C:\a\.\b\x" with "c:\a\b\y" gives "C:\a\b\" with a capital drive. Different drives share
// nothing, not even an error: the result is empty.
TEST(KdPathCompare, CommonPrefix) {
    struct Case {
        const KDWCHAR *a, *b, *want;
    } cases[] = {
        {W("C:\\a\\b\\x.txt"), W("C:\\a\\c\\y.txt"), W("C:\\a\\")},
        {W("C:\\a\\b\\x.txt"), W("C:\\a\\b\\x.txt"), W("C:\\a\\b\\x.txt")},
        {W("C:\\x.txt\\x.txt"), W("C:\\x.txt\\x.txt"), W("C:\\x.txt\\x.txt")},
        {W("C:\\a\\"), W("C:\\a\\b\\"), W("C:\\a\\")},
        {W("C:\\a\\.\\b\\x"), W("c:\\a\\b\\y"), W("C:\\a\\b\\")},
        {W("C:\\a\\x"), W("C:\\b\\x"), W("C:\\")},
        {W("C:\\a"), W("D:\\a"), W("")},
        {W("\\\\srv\\sh\\a\\x"), W("\\\\srv\\sh\\b\\y"), W("\\\\srv\\sh\\")},
        {W(""), W(""), W("")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdPath a(cases[i].a);
        EXPECT_EQ(Str(cases[i].want), Text(a.GetCommonPrefix(KdPath(cases[i].b)))) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(a.GetCommonPrefix(KdString(cases[i].b)))) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(a.GetCommonPrefix(cases[i].b))) << "case " << i;
        // The static form needs no path object: it takes both texts, and its result is read
        // through GetFullPath.
        EXPECT_EQ(Str(cases[i].want),
                  Text(KdPath::CommonPrefix(KdString(cases[i].a), KdString(cases[i].b)).GetFullPath()))
            << "case " << i;
        EXPECT_EQ(Str(cases[i].a), Text(a.GetFullPath())) << "case " << i;
    }
}

// The way starts at the folder of the first path, whose file name does not count. From
// "C:\a\b\x.txt" to "C:\a\c\y.txt" it goes up out of "b" and down to "c\y.txt", hence
// "..\c\y.txt". A target below the starting folder begins with ".\", and between two drives there
// is no relative path.
TEST(KdPathCompare, RelativePathTo) {
    struct Case {
        const KDWCHAR *from, *to, *want;  // want null: no relative path
    } cases[] = {
        {W("C:\\a\\b\\x.txt"), W("C:\\a\\c\\y.txt"), W("..\\c\\y.txt")},
        {W("C:\\a\\"), W("C:\\a\\b\\c.txt"), W(".\\b\\c.txt")},
        {W("C:\\a\\b\\"), W("C:\\a\\"), W("..\\")},
        {W("\\\\srv\\sh\\a\\"), W("\\\\srv\\sh\\b\\f"), W("..\\b\\f")},
        {W("C:\\a\\x"), W("D:\\a\\y"), nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Wine loses the ".\" after a folder that ends in a separator.
        if (!kdtest::CheckedHere(i == 1)) continue;
        KdPath from(cases[i].from);
        KdPath result(W("Z:\\previous"));
        bool ok = from.RelativePathTo(KdPath(cases[i].to), result);
        EXPECT_EQ(cases[i].want != nullptr, ok) << "case " << i;
        // Str turns the null of the failing row into an empty text, so a failed call must clear
        // the KdPath result, which held "Z:\previous" before.
        EXPECT_EQ(Str(cases[i].want), Text(result.GetFullPath())) << "case " << i;
        // The text forms leave their result alone on failure.
        KdString text(W("unchanged"));
        EXPECT_EQ(ok, from.RelativePathTo(KdString(cases[i].to), text)) << "case " << i;
        EXPECT_EQ(ok ? Str(cases[i].want) : W("unchanged"), Text(text)) << "case " << i;
        KdString wide(W("unchanged"));
        EXPECT_EQ(ok, from.RelativePathTo(cases[i].to, wide)) << "case " << i;
        EXPECT_EQ(Text(text), Text(wide)) << "case " << i;
    }
}

// ToLower also brings the path into canonical form: the "." element of "C:\Dir\.\File.TXT" is gone
// from the expected text, and the components are those of the new text.
TEST(KdPathCase, ToLower) {
    KdPath path(W("C:\\Dir\\.\\File.TXT"));
    path.ToLower();
    EXPECT_EQ(W("c:\\dir\\file.txt"), Text(path.GetFullPath()));
    EXPECT_EQ(W("c:"), Text(path.GetDrive()));
    EXPECT_EQ(W("\\dir\\"), Text(path.GetDirectory()));
    EXPECT_EQ(W("file"), Text(path.GetName()));
    EXPECT_EQ(W(".txt"), Text(path.GetExtension()));

    // After ToParent every component is cached; they follow the new case
    // too, so that a later rebuild does not bring the old case back.
    KdPath parent(W("C:\\Top\\Sub\\File.TXT"));
    ASSERT_TRUE(parent.ToParent());
    parent.ToLower();
    EXPECT_EQ(W("c:\\top\\file.txt"), Text(parent.GetFullPath()));
    EXPECT_EQ(W("file"), Text(parent.GetName()));
    // SetDrive accepts the letter without its colon and builds the full text anew from the
    // components. The "D" stays a capital, so lowering is a single step and does not bind parts
    // that are set later.
    parent.SetDrive(KdString(W("D")));
    EXPECT_EQ(W("D:\\top\\file.txt"), Text(parent.GetFullPath()));

    // A shared text is not changed behind its other owner.
    KdString shared(W("C:\\Keep"));
    KdPath owner(shared);
    owner.ToLower();
    EXPECT_EQ(W("C:\\Keep"), Text(shared));
}

TEST(KdPathValid, MakeValidText) {
    struct Case {
        // The row with control characters is written as adjacent literals because a hex escape
        // takes in every hex digit after it: without the breaks, the letters "a" and "b" would
        // become part of the escapes.
        const KDWCHAR* text;
        const KDWCHAR* want;
        // True only if a character was replaced by another one, as "<" by "(", "|" by "!" or "*"
        // by "-". Dropping characters does not count: the tab in "y\tz" and the dots of "name..."
        // go away with false. A colon in second place stays as the drive's, while the later one in
        // "c:d" becomes ";".
        bool substituted;
    } cases[] = {
        {W("C:\\a<b>|c?.txt"), W("C:\\a(b)!c.txt"), true},
        {W("C:\\x\\y\tz"), W("C:\\x\\yz"), false},
        {W("C:\\dir.\\"), W("C:\\dir\\"), false},
        {W("C:\\a\\.."), W("C:\\a\\"), false},
        {W("a\"b*c:d/e"), W("a'b-c;d-e"), true},
        {W("x:y"), W("x:y"), false},
        {W("\x7f"
           "a\x01"
           "b"),
         W("ab"), false},
        {W("\u00e9\u20ac\u00ff"), W("\u00e9\u20ac\u00ff"), false},
        {W("C:"), W("C:"), false},
        {W("name..."), W("name"), false},
        {W(""), W(""), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString text(cases[i].text);
        // The copy is made before the call, which edits its argument in place; if both objects
        // share one buffer, the edit must not reach this one.
        KdString copy(text);
        EXPECT_EQ(cases[i].substituted, KdPath::MakeValidText(text)) << "case " << i << ": " << Show(cases[i].text);
        EXPECT_EQ(Str(cases[i].want), Text(text)) << "case " << i;
        EXPECT_EQ(Str(cases[i].text), Text(copy)) << "case " << i << ": a sharer changed";
    }
    // NUL code units within the stored length are dropped too.
    const KDWCHAR withNul[] = {W('a'), 0, W('b')};
    // The length is passed because a text measured by its terminator would end after "a". All
    // three units are stored, the NUL is dropped, and as nothing was replaced the call returns
    // false.
    KdString text(withNul, 3);
    EXPECT_FALSE(KdPath::MakeValidText(text));
    EXPECT_EQ(W("ab"), Text(text));
}

// Dots are cut at the end of each element, before a backslash as well as at the end of the text.
// An element made of dots alone disappears, so "..." becomes empty and ".\" becomes a lone
// separator. A dot inside a name ("a.b") stays.
TEST(KdPathValid, RemoveTrailingDots) {
    struct Case {
        const KDWCHAR *text, *want;
    } cases[] = {
        {W("C:\\dir.\\"), W("C:\\dir\\")},
        {W("name..."), W("name")},
        {W("..."), W("")},
        {W("\\"), W("\\")},
        {W("a.b"), W("a.b")},
        {W(".\\"), W("\\")},
        {W(""), W("")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString text(cases[i].text);
        KdPath::RemoveTrailingDots(text);
        EXPECT_EQ(Str(cases[i].want), Text(text)) << "case " << i;
    }
}

// The argument is a single name, so separators and colons have no place in it. In "a:b\c " the
// colon turns into a space, the backslash into "-", and the space at the end is cut, which leaves
// "a b-c".
TEST(KdPathValid, MakeValidFileName) {
    struct Case {
        const KDWCHAR* text;
        const KDWCHAR* want;
        // The expected return value. False does not promise an untouched text: "a*b" becomes "a-b"
        // and "x?." becomes "x", both with false, while a replaced slash or a cut space gives
        // true.
        bool changed;
    } cases[] = {
        {W("a:b\\c "), W("a b-c"), true}, {W("a*b"), W("a-b"), false}, {W("a/b"), W("a-b"), true},
        {W("a "), W("a"), true},          {W("ok"), W("ok"), false},   {W("x?."), W("x"), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString text(cases[i].text);
        EXPECT_EQ(cases[i].changed, KdPath::MakeValidFileName(text)) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(text)) << "case " << i;
    }
}

// Only local paths are corrected; UNC and URL texts keep even a "?" and give false. As with
// MakeValidText, true stands for a replacement: "|" becomes "!" in the third row, while the last
// row only loses a dot and returns false.
TEST(KdPathValid, MakeValid) {
    struct Case {
        const KDWCHAR *text, *want;
        bool result;
    } cases[] = {
        {W("\\\\srv\\share\\a?b"), W("\\\\srv\\share\\a?b"), false},
        {W("ftp://h/a?b"), W("ftp://h/a?b"), false},
        {W("C:\\a?b|c"), W("C:\\ab!c"), true},
        {W("C:\\a\\b."), W("C:\\a\\b"), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdPath path(cases[i].text);
        // This call splits the path before MakeValid changes it, so a name remembered from the old
        // text would show up in the last check, which compares with the name of a new path.
        path.GetName();
        EXPECT_EQ(cases[i].result, path.MakeValid()) << "case " << i;
        EXPECT_EQ(Str(cases[i].want), Text(path.GetFullPath())) << "case " << i;
        EXPECT_EQ(Text(KdPath(path.GetFullPath()).GetName()), Text(path.GetName())) << "case " << i;
    }
}

}  // namespace
