// path_model_test.cpp - KdPath's model: assignment, the splits of local,
// UNC and URL paths, the lazy getters, the builder, the setters, the
// queries and the static text operations.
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

// Each row pins how one text splits. Local and relative paths take ".cfg" after a separator as an
// extension with an empty name, as in "a\.cfg", while a URL keeps ".cfg" as the name. A UNC path's
// drive is the server with its share, and a URL's drive is everything up to the end of the host.
TEST(KdPathSplit, ComponentsOfEachForm) {
    struct Case {
        const KDWCHAR* text;
        // Differs from text in the first two rows alone: a bare letter and colon gains a
        // backslash, so "c:" becomes "c:\" with its case kept, whereas "1:" stays as it is because
        // a digit is no local drive.
        const KDWCHAR* full;  // after assignment
        // The parts carry their own punctuation: the drive its colon, the directory its closing
        // separator, the extension its dot. A local directory comes back with single backslashes
        // even when the text has others: "C:/a//b/c.txt" yields "\a\b\". UNC and URL directories
        // keep their forward slashes.
        const KDWCHAR *drive, *directory, *name, *extension;
        int kind;
    } cases[] = {
        {W("C:"), W("C:\\"), W("C:"), W("\\"), W(""), W(""), KdPath::PathKindLocal},
        {W("c:"), W("c:\\"), W("c:"), W("\\"), W(""), W(""), KdPath::PathKindLocal},
        {W("1:"), W("1:"), W("1:"), W(""), W(""), W(""), KdPath::PathKindOtherDrive},
        {W(":C"), W(":C"), W(""), W(""), W(":C"), W(""), KdPath::PathKindRelative},
        {W("C:x"), W("C:x"), W("C:"), W(""), W("x"), W(""), KdPath::PathKindLocal},
        {W("C:/a//b/c.txt"), W("C:/a//b/c.txt"), W("C:"), W("\\a\\b\\"), W("c"), W(".txt"), KdPath::PathKindLocal},
        {W("C:file.txt"), W("C:file.txt"), W("C:"), W(""), W("file"), W(".txt"), KdPath::PathKindLocal},
        {W("dir\\file"), W("dir\\file"), W(""), W("dir\\"), W("file"), W(""), KdPath::PathKindRelative},
        {W("archive.tar.gz"), W("archive.tar.gz"), W(""), W(""), W("archive.tar"), W(".gz"), KdPath::PathKindRelative},
        {W("a\\.cfg"), W("a\\.cfg"), W(""), W("a\\"), W(""), W(".cfg"), KdPath::PathKindRelative},
        {W("1:\\x"), W("1:\\x"), W("1:"), W("\\"), W("x"), W(""), KdPath::PathKindOtherDrive},
        {W("\\\\server"), W("\\\\server"), W("\\\\server"), W(""), W(""), W(""), KdPath::PathKindUNC},
        {W("\\\\server\\share"), W("\\\\server\\share"), W("\\\\server\\share"), W("\\"), W(""), W(""),
         KdPath::PathKindUNC},
        {W("\\\\server\\"), W("\\\\server\\"), W("\\\\server"), W("\\"), W(""), W(""), KdPath::PathKindUNC},
        {W("\\\\server\\share\\dir\\file.txt"), W("\\\\server\\share\\dir\\file.txt"), W("\\\\server\\share"),
         W("\\dir\\"), W("file"), W(".txt"), KdPath::PathKindUNC},
        {W("\\\\srv\\sh\\:x"), W("\\\\srv\\sh\\:x"), W("\\\\srv\\sh"), W("\\"), W(":x"), W(""), KdPath::PathKindUNC},
        {W("\\\\srv\\sh\\a/b.c"), W("\\\\srv\\sh\\a/b.c"), W("\\\\srv\\sh"), W("\\a/"), W("b"), W(".c"),
         KdPath::PathKindUNC},
        {W("ftp://host"), W("ftp://host"), W("ftp://host"), W(""), W(""), W(""), KdPath::PathKindURL},
        {W("ftp://host/a.b/c"), W("ftp://host/a.b/c"), W("ftp://host"), W("/a.b/"), W("c"), W(""), KdPath::PathKindURL},
        {W("ftp://host/a/b/file.mp3"), W("ftp://host/a/b/file.mp3"), W("ftp://host"), W("/a/b/"), W("file"), W(".mp3"),
         KdPath::PathKindURL},
        {W("ftp://host/a/.cfg"), W("ftp://host/a/.cfg"), W("ftp://host"), W("/a/"), W(".cfg"), W(""),
         KdPath::PathKindURL},
        {W("ftp://host/a/"), W("ftp://host/a/"), W("ftp://host"), W("/a/"), W(""), W(""), KdPath::PathKindURL},
        {W("http://h\\x\\y.z"), W("http://h\\x\\y.z"), W("http://h"), W("\\x\\"), W("y"), W(".z"), KdPath::PathKindURL},
        {W("mailto:user@host"), W("mailto:user@host"), W("mailto:user@host"), W(""), W(""), W(""), KdPath::PathKindURL},
        {W(""), W(""), W(""), W(""), W(""), W(""), KdPath::PathKindRelative},
    };
    // The index i appears in the failure messages and also selects the row that depends on the
    // shell, so inserting a row before row 13 means changing that number too.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // "\\server\" is a server and share to the shell (an empty share).
        if (!kdtest::CheckedHere(i == 13)) continue;
        KdPath path(c.text);
        // The full text is read before any component is asked for, so it shows what assignment
        // alone left behind, with no getter having run yet.
        EXPECT_EQ(Str(c.full), Text(path.GetFullPath())) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(Str(c.drive), Text(path.GetDrive())) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(Str(c.directory), Text(path.GetDirectory())) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(Str(c.name), Text(path.GetName())) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(Str(c.extension), Text(path.GetExtension())) << "case " << i << ": " << Show(c.text);
        // The kind follows from the drive part: ":C" has none and is relative, "1:" is a drive but
        // not a local one, and "mailto:user@host" is a URL although it has no slashes.
        EXPECT_EQ(c.kind, path.GetPathKind()) << "case " << i << ": " << Show(c.text);
        // The text is taken as it is: nothing but "X:" is normalised.
        EXPECT_EQ(Str(c.full), Str(KdPath(KdString(c.text)).GetText())) << "case " << i;
    }
}

// "C:file.txt" names a drive but no directory, and the answer depends on the route taken: the
// single getter reports an empty directory, while operations that split the whole path report the
// root. Callers must not expect both to agree for such a text.
TEST(KdPathSplit, DriveWithoutDirectoryLazilyAndInFull) {
    KdPath path(W("C:file.txt"));
    EXPECT_EQ(W(""), Text(path.GetDirectory()));
    // The folder is drive plus directory closed by a separator, so the empty directory still gives
    // "C:\" here, not "C:".
    EXPECT_EQ(W("C:\\"), Text(path.GetFolder()));
    // A full split gives the root for the directory.
    KdPath parent(path);
    // The copy was made after GetDirectory had answered with an empty text. ToParent returns false
    // since there is no directory to climb out of, yet the directory it leaves behind is the root.
    EXPECT_FALSE(parent.ToParent());
    EXPECT_EQ(W("\\"), Text(parent.GetDirectory()));
    KdPath normalized;
    // Normalising rebuilds the text from its split parts, "C:" + "\" + "file" + ".txt", which is
    // where the extra backslash comes from.
    normalized.AssignNormalized(path.GetFullPath());
    EXPECT_EQ(W("C:\\file.txt"), Text(normalized.GetFullPath()));
}

// Guards against splitting through buffers of fixed size. The directory is 302 units with its two
// separators and the name 300, so the whole text has 2 + 302 + 300 + 4 = 608 units, and a
// shortened part would fail the comparison.
TEST(KdPathSplit, ComponentsLongerThanTheSplitterBuffers) {
    // 300 code units of directory and of name: nothing is cut off.
    PathText directory = W("\\") + PathText(300, W('d')) + W("\\");
    PathText name(300, W('n'));
    PathText text = W("C:") + directory + name + W(".ext");
    KdPath path(text.c_str());
    EXPECT_EQ(directory, Text(path.GetDirectory()));
    EXPECT_EQ(name, Text(path.GetName()));
    EXPECT_EQ(W(".ext"), Text(path.GetExtension()));
    KdPath normalized;
    // The text already has single backslashes and a rooted directory, so normalising must give it
    // back unchanged; a difference would mean that a part was cut while splitting or joining.
    normalized.AssignNormalized(path.GetFullPath());
    EXPECT_EQ(text, Text(normalized.GetFullPath()));
}

// Normalising replaces the text by its own parts joined again. Local and relative paths thereby
// get single backslashes. A UNC share gains its root, "\\server\share" + "\", but slashes inside
// UNC and URL directories survive.
TEST(KdPathSplit, AssignNormalized) {
    struct Case {
        const KDWCHAR *text, *want;
        bool shellDiffers = false;  // see kdtest::CheckedHere
    } cases[] = {
        {W("C:/a//b/c.txt"), W("C:\\a\\b\\c.txt")},
        {W("C:file.txt"), W("C:\\file.txt")},
        {W("a//b"), W("a\\b")},
        {W("\\\\server\\share"), W("\\\\server\\share\\")},
        {W("\\\\srv\\sh\\a/b"), W("\\\\srv\\sh\\a/b")},
        {W("ftp://host/a/.cfg"), W("ftp://host/a/.cfg")},
        {W(""), W("")},
        // The two backslashes of the long form are its prefix, not a doubled
        // separator (the shell takes the text for UNC).
        {W("\\\\?\\C:/a//b"), W("\\\\?\\C:\\a\\b"), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!kdtest::CheckedHere(cases[i].shellDiffers)) continue;
        // The old path shares no part with the expected results, so a leftover drive, directory,
        // name or extension shows up in the comparison.
        KdPath path(W("D:\\old\\path.txt"));
        path.GetDirectory();  // a cache of the old text must not leak into the new one
        path.AssignNormalized(KdString(cases[i].text));
        EXPECT_EQ(Str(cases[i].want), Text(path.GetFullPath())) << "case " << i << ": " << Show(cases[i].text);
        // After AssignNormalized the full text equals its four parts joined. A plain Assign does
        // not promise this: "C:/a//b/c.txt" keeps its text while its parts join to "C:\a\b\c.txt".
        EXPECT_EQ(Text(path.GetFullPath()),
                  Text(path.GetDrive() + path.GetDirectory() + path.GetName() + path.GetExtension()))
            << "case " << i;
    }
}

// Covers aliasing: copies that share storage, a path assigned to itself, and a path assigned from
// one of its own components.
TEST(KdPathAssign, CopiesShareTextsAndKeepCaches) {
    KdPath a(W("\\\\srv\\sh\\d\\f.txt"));
    EXPECT_EQ(W("\\d\\"), Text(a.GetDirectory()));
    KdPath b(a);
    // Both sides are raw pointers, so this compares addresses and not characters: the copy has to
    // hold the same directory buffer, already worked out, instead of splitting again.
    EXPECT_EQ(static_cast<const KDWCHAR*>(a.GetDirectory()), static_cast<const KDWCHAR*>(b.GetDirectory()));
    // Assigning to the copy must detach it. The checks below show that the original's cached
    // directory survives although the buffer was shared.
    b = KdPath(W("x"));
    EXPECT_EQ(W("x"), Text(b.GetFullPath()));
    EXPECT_EQ(W("\\d\\"), Text(a.GetDirectory()));
    a.Assign(a);
    EXPECT_EQ(W("\\\\srv\\sh\\d\\f.txt"), Text(a.GetFullPath()));
    // The cast selects the pointer form among the Assign overloads. A null pointer is accepted and
    // leaves an empty path.
    a.Assign(static_cast<const KDWCHAR*>(nullptr));
    EXPECT_TRUE(a.IsEmpty());
    // A component of the path itself as the new text.
    KdPath c(W("C:\\dir\\f.txt"));
    // The argument comes from the very path being replaced, so its text has to outlive the
    // dropping of the old components. The result has no drive, and "\dir\" splits into a directory
    // alone.
    c.Assign(c.GetDirectory());
    EXPECT_EQ(W("\\dir\\"), Text(c.GetFullPath()));
    EXPECT_EQ(W("\\dir\\"), Text(c.GetDirectory()));
}

// The builder, the setters and the text forms of Assign end in slot 2.
class CountingPath : public KdPath {
public:
    using KdPath::Assign;
    // Declaring this overload would hide the base's other Assign forms, hence the using
    // declaration above. The qualified call goes straight to the base version; an unqualified one
    // would come back here without end.
    void Assign(const KdString& text) override {
        ++textAssignments;
        KdPath::Assign(text);
    }
    int textAssignments = 0;
};

// Five operations must add up to exactly five calls of the override. A setter that wrote the text
// directly would lower the count, and one that assigned in two steps would raise it.
TEST(KdPathAssign, BuilderAndSettersAssignThroughTheTable) {
    CountingPath path;
    path.MakePath(W("C"), W("a"), W("f"), W("txt"));
    // SetFolder turns "C:\a\f.txt" into "D:\x\f.txt" and SetName then makes it "D:\x\g.txt", one
    // text assignment each.
    path.SetFolder(KdString(W("D:\\x")));
    path.SetName(KdString(W("g")));
    path.Assign(W("E:\\y"));
    KdPath& base = path;
    // Called through a base reference, so the count rises only if Assign is dispatched virtually.
    base.Assign(KdString(W("F:\\z")));
    EXPECT_EQ(5, path.textAssignments);
    EXPECT_EQ(W("F:\\z"), Text(path.GetFullPath()));
}

// MakePath supplies the punctuation that its parts lack: a colon after the drive, separators
// around the directory, a dot before the extension. For row 1, "C:\" is cut to "C:", "a/b" becomes
// "\a/b\" and "x " loses its space, giving "C:\a/b\x". A drive without a directory still gets the
// root, but with neither, the file name stands alone.
TEST(KdPathBuild, MakePath) {
    struct Case {
        const KDWCHAR *drive, *directory, *name, *extension;
        const KDWCHAR* want;
        // False does not mean that nothing was built: the path is assigned in each row. The two
        // false rows are those whose name or extension ends in a space. A trailing tab is trimmed
        // as well but leaves the result true, as does a space at the end of the directory.
        bool result;
    } cases[] = {
        {W("C"), W(""), W("file"), W("txt"), W("C:\\file.txt"), true},
        {W("C:\\"), W("a/b"), W("x "), W(""), W("C:\\a/b\\x"), false},
        {W(""), W("a"), W(""), W(""), W("a\\"), true},
        {W("\\\\srv\\share\\"), W("d"), W("f"), W(".x"), W("\\\\srv\\share\\d\\f.x"), true},
        {W("C"), W(""), W(""), W(""), W("C:\\"), true},
        {W(""), W(""), W(""), W(""), W(""), true},
        {W(""), W(""), W("f"), W("txt "), W("f.txt"), false},
        {W(""), W(""), W("f"), W("txt\t"), W("f.txt"), true},
        {W(""), W(""), W("f\t"), W(""), W("f"), true},
        {W("C:"), W("\\a\\\\\\"), W(""), W(""), W("C:\\a\\"), true},
        {W("C:"), W("a \\"), W("n"), W(""), W("C:\\a\\n"), true},
        {W("C:/"), W("/a/"), W("n"), W(""), W("C:/a/n"), true},
        {W("ftp://host"), W("a/b"), W("c"), W("d"), W("ftp://host\\a/b\\c.d"), true},
        {W("\\"), W(""), W("f"), W(""), W(":\\f"), true},
        {nullptr, nullptr, nullptr, nullptr, W(""), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Starting from another path shows that MakePath replaces the old text completely, also
        // when all four parts are null and the result is empty.
        KdPath path(W("Z:\\old.txt"));
        EXPECT_EQ(c.result, path.MakePath(c.drive, c.directory, c.name, c.extension)) << "case " << i;
        EXPECT_EQ(Str(c.want), Text(path.GetFullPath())) << "case " << i;
    }
}

// Drive numbers run from 0 for A to 25 for Z. Any other number tried here gives no drive at all,
// including 100, which GetDriveNumber reports for UNC paths, so that value cannot be turned back
// into a drive.
TEST(KdPathBuild, DriveNumbers) {
    struct Case {
        int drive;
        const KDWCHAR* want;
    } cases[] = {{0, W("A:\\")}, {2, W("C:\\")}, {25, W("Z:\\")}, {26, W("")}, {-1, W("")}, {100, W("")}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Str(cases[i].want), Text(KdPath(cases[i].drive).GetFullPath())) << "case " << i;
        KdPath built;
        built.MakePath(cases[i].drive, W("dir"), W("f"), W("e"));
        // Cuts "C:\" down to "C:" because the directory brings its own leading backslash. For an
        // empty text substr(0, 2) is valid and stays empty.
        PathText drive = Str(cases[i].want).substr(0, 2);
        // Without a drive the directory gets no leading separator, so number 26 gives the relative
        // "dir\f.e" where number 2 gives "C:\dir\f.e".
        EXPECT_EQ(drive.empty() ? W("dir\\f.e") : drive + W("\\dir\\f.e"), Text(built.GetFullPath())) << "case " << i;
    }
}

// A setter exchanges its own part and keeps the others. An empty name is special: it takes the
// extension with it, so "C:\a\f.txt" becomes "C:\a\". SetName("g") keeps ".txt", whereas
// SetFileName replaces name and extension together and splits them at the last dot, so "README"
// ends up without one.
TEST(KdPathBuild, Setters) {
    // Names the setter a row exercises; kFolder replaces drive and directory together, which is
    // why an empty argument leaves just "f.txt".
    enum Op { kDrive, kDirectory, kName, kFileName, kFolder };
    struct Case {
        const KDWCHAR* start;
        Op op;
        const KDWCHAR* argument;
        const KDWCHAR* want;
        const KDWCHAR *name, *extension;
    } cases[] = {
        {W("C:\\a\\f.txt"), kDrive, W("D"), W("D:\\a\\f.txt"), W("f"), W(".txt")},
        {W("C:\\a\\f.txt"), kDrive, W(""), W("\\a\\f.txt"), W("f"), W(".txt")},
        {W("C:\\a\\f.txt"), kDirectory, W("x/y"), W("C:\\x/y\\f.txt"), W("f"), W(".txt")},
        {W("C:\\a\\f.txt"), kName, W("g"), W("C:\\a\\g.txt"), W("g"), W(".txt")},
        {W("C:\\a\\f.txt"), kName, W(""), W("C:\\a\\"), W(""), W("")},
        {W("C:\\a\\f.txt"), kFileName, W("archive.tar.gz"), W("C:\\a\\archive.tar.gz"), W("archive.tar"), W(".gz")},
        {W("C:\\a\\f.txt"), kFileName, W("README"), W("C:\\a\\README"), W("README"), W("")},
        {W("C:\\a\\f.txt"), kFolder, W("D:\\x"), W("D:\\x\\f.txt"), W("f"), W(".txt")},
        {W("C:\\a\\f.txt"), kFolder, W("/u//v/"), W("/u//v/f.txt"), W("f"), W(".txt")},
        {W("C:\\a\\f.txt"), kFolder, W(""), W("f.txt"), W("f"), W(".txt")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        KdPath path(c.start);
        KdString argument(c.argument);
        // Starts as false so that an operation without a branch in the switch fails the check
        // below.
        bool ok = false;
        switch (c.op) {
            case kDrive:
                ok = path.SetDrive(argument);
                break;
            case kDirectory:
                ok = path.SetDirectory(argument);
                break;
            case kName:
                ok = path.SetName(argument);
                break;
            case kFileName:
                ok = path.SetFileName(argument);
                break;
            case kFolder:
                ok = path.SetFolder(argument);
                break;
        }
        EXPECT_TRUE(ok) << "case " << i;
        EXPECT_EQ(Str(c.want), Text(path.GetFullPath())) << "case " << i;
        // Read after the change, so a setter that left the previous name or extension cached would
        // fail here even with the right full text.
        EXPECT_EQ(Str(c.name), Text(path.GetName())) << "case " << i;
        EXPECT_EQ(Str(c.extension), Text(path.GetExtension())) << "case " << i;
    }
}

// These texts are put together from the split parts and not cut from the original. For "\\srv" the
// folder therefore ends in a backslash the text never had, while the path without extension stays
// "\\srv".
TEST(KdPathComponents, DerivedTexts) {
    struct Case {
        const KDWCHAR* text;
        // lastDirectory is the innermost folder without separators: "b" for "\a\b\". It is empty
        // for the root and also for the relative "a\", which has no leading separator.
        const KDWCHAR *fileName, *folder, *withoutExtension, *withoutDrive, *lastDirectory;
    } cases[] = {
        {W("C:\\a\\b\\f.txt"), W("f.txt"), W("C:\\a\\b\\"), W("C:\\a\\b\\f"), W("\\a\\b\\f.txt"), W("b")},
        {W("C:\\f.txt"), W("f.txt"), W("C:\\"), W("C:\\f"), W("\\f.txt"), W("")},
        {W("a\\f"), W("f"), W("a\\"), W("a\\f"), W("a\\f"), W("")},
        {W("\\\\srv\\sh\\d\\e\\"), W(""), W("\\\\srv\\sh\\d\\e\\"), W("\\\\srv\\sh\\d\\e\\"), W("\\d\\e\\"), W("e")},
        {W("\\\\srv"), W(""), W("\\\\srv\\"), W("\\\\srv"), W(""), W("")},
        {W(""), W(""), W(""), W(""), W(""), W("")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        KdPath path(c.text);
        EXPECT_EQ(Str(c.fileName), Text(path.GetFileName())) << "case " << i;
        EXPECT_EQ(Str(c.folder), Text(path.GetFolder())) << "case " << i;
        EXPECT_EQ(Str(c.withoutExtension), Text(path.GetPathWithoutExtension())) << "case " << i;
        EXPECT_EQ(Str(c.withoutDrive), Text(path.GetPathWithoutDrive())) << "case " << i;
        EXPECT_EQ(Str(c.lastDirectory), Text(path.GetLastDirectoryName())) << "case " << i;
        KdString drive, directory, name, extension;
        // Succeeds for the empty path too; four empty parts are a valid answer, not a failure.
        EXPECT_TRUE(path.GetComponents(drive, directory, name, extension));
        // Fetching all parts at once must agree with the four single getters for the forms in this
        // table.
        EXPECT_EQ(Text(path.GetDrive()), Text(drive)) << "case " << i;
        EXPECT_EQ(Text(path.GetDirectory()), Text(directory)) << "case " << i;
        EXPECT_EQ(Text(path.GetName()), Text(name)) << "case " << i;
        EXPECT_EQ(Text(path.GetExtension()), Text(extension)) << "case " << i;
    }
}

// Complete means that drive, directory and file name are all present, so a folder such as "C:\a\"
// is not complete and neither is "C:x.txt", which lacks a directory. A UNC share counts as a
// directory even without a trailing backslash; a server alone needs one.
TEST(KdPathQuery, Classification) {
    struct Case {
        const KDWCHAR* text;
        bool directory, complete, root, unc, url, server, serverShare;
        // Counted from 0 for A; 100 marks a UNC path, and -1 stands for no lettered drive, as with
        // "1:\x", a URL, a relative path or an empty text.
        int driveNumber;
    } cases[] = {
        // text                      dir    compl  root   unc    url    srv    share  drive
        {W("C:\\"), true, false, true, false, false, false, false, 2},
        {W("c:\\a\\"), true, false, false, false, false, false, false, 2},
        {W("C:\\a\\f.txt"), false, true, false, false, false, false, false, 2},
        {W("C:x.txt"), false, false, false, false, false, false, false, 2},
        {W("C:.txt"), false, false, false, false, false, false, false, 2},
        {W("1:\\x"), false, true, false, false, false, false, false, -1},
        {W("a\\b"), false, false, false, false, false, false, false, -1},
        {W("\\\\srv"), false, false, true, true, false, true, false, 100},
        {W("\\\\srv\\"), true, false, false, true, false, true, false, 100},
        {W("\\\\srv\\sh"), true, false, true, true, false, false, true, 100},
        {W("\\\\srv\\sh\\"), true, false, true, true, false, false, true, 100},
        {W("\\\\srv\\sh\\d\\f"), false, true, false, true, false, false, false, 100},
        {W("ftp://host"), false, false, true, false, true, false, false, -1},
        {W("ftp://host/a"), false, true, false, false, true, false, false, -1},
        {W(""), false, false, false, false, false, false, false, -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        KdPath path(c.text);
        EXPECT_EQ(c.directory, path.IsDirectory()) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(c.complete, path.IsComplete()) << "case " << i << ": " << Show(c.text);
        // The shell's UNC roots: "\\srv\" is one to Wine (a Wine fault),
        // "\\srv\sh\" is none (the stand-in's).
        if (kdtest::CheckedHere(i == 8 || i == 10)) {
            // IsRoot is the one query here with rows that hinge on CheckedHere; the remaining
            // queries are compared for rows 8 and 10 as well.
            EXPECT_EQ(c.root, path.IsRoot()) << "case " << i << ": " << Show(c.text);
        }
        EXPECT_EQ(c.unc, path.IsUNC()) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(c.url, path.IsURL()) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(c.unc || c.url, path.IsNetworkPath()) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(c.server, path.IsUNCServer()) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(c.serverShare, path.IsUNCServerShare()) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(c.driveNumber, path.GetDriveNumber()) << "case " << i << ": " << Show(c.text);
        EXPECT_EQ(Str(c.text).empty(), path.IsEmpty()) << "case " << i;
        // Relative means no more than having no drive part. "C:x.txt" is therefore not relative
        // here, although it names no directory.
        EXPECT_EQ(path.GetDrive().IsEmpty(), path.IsRelative()) << "case " << i;
        // The static form judges a bare text and has to give the same answer as the object built
        // from it.
        EXPECT_EQ(path.IsRelative(), KdPath::IsRelative(KdString(c.text))) << "case " << i;
        // An extension alone is enough for a file name, which matters for texts such as "C:.txt",
        // where the part before the dot is empty.
        EXPECT_EQ(path.HasName() || path.HasExtension(), path.HasFileName()) << "case " << i;
    }
}

// DriveNumber accepts a text of one or two characters that starts with a letter and does not
// insist on the colon: "c", "C:" and "Cx" all give 2, while the three characters of "C:\" give -1.
// IsBareDrive is stricter and wants exactly a letter and a colon.
TEST(KdPathStatic, DriveTexts) {
    struct Case {
        const KDWCHAR* text;
        int number;
        bool bare;
    } cases[] = {
        {W("c"), 2, false},   {W("C:"), 2, true},     {W("c:"), 2, true},     {W("Cx"), 2, false},
        {W("z"), 25, false},  {W("C:\\"), -1, false}, {W("\\\\"), -1, false}, {W("1"), -1, false},
        {W("1:"), -1, false}, {W(":C"), -1, false},   {W(""), -1, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].number, KdPath::DriveNumber(KdString(cases[i].text))) << "case " << i;
        EXPECT_EQ(cases[i].bare, KdPath::IsBareDrive(KdString(cases[i].text))) << "case " << i;
    }
    // DriveString stops at the colon, unlike the constructor taking a number, which yields the
    // root "C:\".
    EXPECT_EQ(W("C:"), Text(KdPath::DriveString(2)));
    EXPECT_EQ(W(""), Text(KdPath::DriveString(26)));
    EXPECT_EQ(W(""), Text(KdPath::DriveString(-1)));
    EXPECT_EQ(W("\\"), Str(KdPath::GetSeparator()));

    struct Step {
        int start;
        int next, previous;
    } steps[] = {{0, 1, -1}, {25, 26, 24}, {26, 26, 25}, {-1, 0, -1}};
    // Both functions change their argument and return the new value. They stop one step outside
    // the valid range, at 26 and at -1, and repeated calls stay there; DriveString turns both ends
    // into an empty text.
    for (const Step& s : steps) {
        // Two copies of the start value are needed because each call overwrites its argument.
        int n = s.start, p = s.start;
        EXPECT_EQ(s.next, KdPath::NextDrive(n)) << "from " << s.start;
        EXPECT_EQ(s.next, n);
        EXPECT_EQ(s.previous, KdPath::PreviousDrive(p)) << "from " << s.start;
        EXPECT_EQ(s.previous, p);
    }
}

// These helpers edit the string in place. The Add functions leave an empty text empty and accept a
// separator or dot that is already there, "/" included, whereas RemoveTrailingBackslashes leaves
// "/" alone. NormalizeDrive removes closing separators and adds a colon, but leaves UNC and URL
// drives as they are.
TEST(KdPathStatic, TextOperations) {
    struct Case {
        void (*op)(KdString&);
        // Printed on failure, since a function pointer would not tell which operation went wrong.
        const char* name;
        const KDWCHAR *text, *want;
    } cases[] = {
        {KdPath::AddTrailingSeparator, "AddTrailingSeparator", W("a"), W("a\\")},
        {KdPath::AddTrailingSeparator, "AddTrailingSeparator", W("a/"), W("a/")},
        {KdPath::AddTrailingSeparator, "AddTrailingSeparator", W(""), W("")},
        {KdPath::RemoveTrailingBackslashes, "RemoveTrailingBackslashes", W("a\\\\\\"), W("a")},
        {KdPath::RemoveTrailingBackslashes, "RemoveTrailingBackslashes", W("a/"), W("a/")},
        {KdPath::AddLeadingSeparator, "AddLeadingSeparator", W("a"), W("\\a")},
        {KdPath::AddLeadingSeparator, "AddLeadingSeparator", W("/a"), W("/a")},
        {KdPath::AddLeadingSeparator, "AddLeadingSeparator", W(""), W("")},
        {KdPath::AddLeadingDot, "AddLeadingDot", W("txt"), W(".txt")},
        {KdPath::AddLeadingDot, "AddLeadingDot", W(".txt"), W(".txt")},
        {KdPath::AddLeadingDot, "AddLeadingDot", W(""), W("")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("C"), W("C:")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("C:\\"), W("C:")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("C:/\\"), W("C:")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("\\\\srv\\"), W("\\\\srv\\")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("ftp://h/"), W("ftp://h/")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W(""), W("")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("\\"), W(":")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("/"), W(":")},
        {KdPath::NormalizeDrive, "NormalizeDrive", W("C::"), W("C:::")},  // the first colon counts
        {KdPath::TrimDirectory, "TrimDirectory", W("a\\\\"), W("a")},
        {KdPath::TrimDirectory, "TrimDirectory", W("a \\"), W("a")},
        {KdPath::TrimDirectory, "TrimDirectory", W("a\\ "), W("a\\")},
        {KdPath::TrimDirectory, "TrimDirectory", W("a/\t"), W("a/")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KdString text(cases[i].text);
        cases[i].op(text);
        EXPECT_EQ(Str(cases[i].want), Text(text)) << cases[i].name << " case " << i << ": " << Show(cases[i].text);
    }

    // These two report whether they changed the text. NormalizeSeparators also squeezes runs, so
    // four backslashes become one and a leading UNC "\\" would not survive it.
    // ForwardToBackslashes swaps one for one and keeps the length: "a/b//" becomes "a\b\\", five
    // characters before and after.
    struct Replacement {
        bool (*op)(KdString&);
        const KDWCHAR *text, *want;
        bool result;
    } replacements[] = {
        {KdPath::NormalizeSeparators, W("a//b\\\\\\c/"), W("a\\b\\c\\"), true},
        {KdPath::NormalizeSeparators, W("\\\\\\\\"), W("\\"), true},
        {KdPath::NormalizeSeparators, W("a\\b"), W("a\\b"), false},
        {KdPath::ForwardToBackslashes, W("a/b//"), W("a\\b\\\\"), true},
        {KdPath::ForwardToBackslashes, W("a\\b"), W("a\\b"), false},
    };
    for (std::size_t i = 0; i < std::size(replacements); ++i) {
        KdString text(replacements[i].text);
        // The operation runs inside this check and alters the local string, so the comparison of
        // the text has to come after it.
        EXPECT_EQ(replacements[i].result, replacements[i].op(text)) << "case " << i;
        EXPECT_EQ(Str(replacements[i].want), Text(text)) << "case " << i;
    }
}

}  // namespace
