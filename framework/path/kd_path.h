// kd_path.h - KdPath, the framework's value type for a file-system
// location, in Windows path text.
//
// Model. A path holds one text, the full path, and derives from it on
// demand four components: drive ("C:", "\\server\share", "ftp://host"),
// directory (with its separators, "\a\b\"), name and extension (with its
// dot, ".txt"). Drive + directory + name + extension give back the path
// in its normalised form (see AssignNormalized). Three forms are known:
// local paths (with a drive letter, or relative), UNC names and URLs.
//
// Caching. Each component is split from the full path the first time it
// is asked for, alone (name and extension together), and kept with a
// flag saying it is valid; assigning a new text clears all flags. Reading
// a path therefore changes its caches: a KdPath must not be used by two
// threads at once, not even for reading. Copies share their texts (see
// KdString) and keep the source's caches.
//
// Separators. "\" is what the class writes; "/" is accepted as a
// separator when reading. The full path keeps the text it was given:
// "C:/a//b/c.txt" stays as it is, while its components are "C:",
// "\a\b\", "c" and ".txt". Operations that build a path from components
// (MakePath, the setters, Append, ...) write the components' form.
//
// Failures are reported by a false result; running out of memory throws
// std::bad_alloc as KdString does.
#ifndef KD_FRAMEWORK_PATH_KD_PATH_H
#define KD_FRAMEWORK_PATH_KD_PATH_H

#include <cstdint>

#include "framework/strings/kd_string.h"
#include "kd_ogg_reader/com_base.h"

namespace KdOSAL {

class KdPath {
public:
    // GetPathKind's answers.
    enum PathKind {
        PathKindOtherDrive = 0,  // a drive that is not a drive letter ("1:")
        PathKindRelative = 1,    // no drive
        PathKindLocal = 2,       // a drive letter A: to Z:
        PathKindUNC = 3,
        PathKindURL = 4,
    };

    // Well-known folders, for the special-folder constructor. Any other
    // number resolves as Desktop.
    enum SpecialFolder {
        AppData = 0,
        CommonAppData = 1,
        CommonDocuments = 2,
        CommonPrograms = 3,
        CommonStartMenu = 4,
        CommonStartup = 5,
        CommonTemplates = 6,
        Temp = 7,
        Cookies = 8,
        Desktop = 9,
        DesktopDirectory = 10,
        Drives = 11,
        Favorites = 12,
        Fonts = 13,
        InternetCache = 14,
        LocalAppData = 15,
        MyMusic = 16,
        MyPictures = 17,
        Personal = 18,
        Profile = 19,
        Templates = 20,
        ProgramFiles = 21,
        ProgramFilesCommon = 22,
        System = 23,
        Windows = 24,
        Network = 25,
        NetHood = 26,
        CommonAdminTools = 27,
        CommonMusic = 28,
        CommonOemLinks = 29,
        CommonPictures = 30,
        CommonVideo = 31,
        ComputersNearMe = 32,
        Connections = 33,
        MyDocuments = 34,
        MyVideo = 35,
        VstPlugins = 36,  // ProgramFiles with "VSTPlugins\"
        ProgramFilesX86 = 37,
        ProgramFilesCommonX86 = 38,
        Resources = 39,
        ResourcesLocalized = 40,
        SystemX86 = 41,
        ProcessDirectory = 42,  // the folder of the running executable
        ProcessFile = 43,       // the running executable itself
        History = 44,
        AdminTools = 45,
        CdBurnArea = 46,
    };
    static constexpr int kSpecialFolderCount = 47;

    // Drive numbers: 0 to 25 for A: to Z:, -1 for none, 26 one past Z:
    // (where NextDrive stops), 100 for a UNC path (GetDriveNumber).
    static constexpr int kNoDrive = -1;
    static constexpr int kDriveCount = 26;
    static constexpr int kUncDriveNumber = 100;

    // --- Construction and assignment -----------------------------------
    KdPath();
    KdPath(const KDWCHAR* text);
    KdPath(const KdString& text);
    KdPath(const KdPath& other);
    // The root of a drive (2 gives "C:\"); any other number the empty path.
    explicit KdPath(int driveNumber);
    // The resolved folder, with `subPath` appended (as by Append) when the
    // folder resolved and `subPath` is not null; the empty path when the
    // folder does not resolve (on this system, or at all).
    explicit KdPath(SpecialFolder folder, const KDWCHAR* subPath = nullptr);
    virtual ~KdPath();

    KdPath& operator=(const KdPath& other) {
        Assign(other);
        return *this;
    }

    // Copies the text, the components and their flags.
    virtual void Assign(const KdPath& other);
    // Sets the full path; clears every cached component. A bare drive
    // letter with its colon gains its root separator ("C:" becomes "C:\");
    // nothing else is changed.
    virtual void Assign(const KdString& text);
    // As Assign(KdString); null is the empty text.
    virtual void Assign(const KDWCHAR* text);

    // --- Components (split and cached on first use) ----------------------
    const KdString& GetDrive() const;
    const KdString& GetDirectory() const;
    const KdString& GetName() const;
    const KdString& GetExtension() const;
    const KdString& GetFullPath() const { return fullPath; }
    const KDWCHAR* GetText() const { return fullPath; }
    bool GetComponents(KdString& drive, KdString& directory, KdString& name, KdString& extension) const;
    KdString GetFileName() const;  // name and extension
    // Drive and directory; "\" stands for the directory of a drive
    // without one ("C:file.txt" gives "C:\").
    KdString GetFolder() const;
    KdString GetPathWithoutExtension() const;
    KdString GetPathWithoutDrive() const;
    // The last element of the directory ("\a\b\" gives "b"); empty for a
    // directory without a backslash before its last element ("a\").
    KdString GetLastDirectoryName() const;

    // --- Building and setting ------------------------------------------
    // Assembles the path from components, normalising them: the directory
    // loses trailing white space and gets one trailing separator; with a
    // drive, the directory starts with a separator ("\" when empty) and a
    // local drive ends with ":" ("C" and "C:\" give "C:"); the extension
    // starts with "."; trailing white space of the last element goes. The
    // path is set in every case; false means only that a trailing space
    // (U+0020) was removed from the last element.
    bool MakePath(const KdString& drive, const KdString& directory, const KdString& name, const KdString& extension);
    bool MakePath(const KDWCHAR* drive, const KDWCHAR* directory, const KDWCHAR* name, const KDWCHAR* extension);
    bool MakePath(int driveNumber, const KDWCHAR* directory, const KDWCHAR* name, const KDWCHAR* extension);
    bool SetDrive(const KdString& newDrive);
    bool SetDirectory(const KdString& newDirectory);
    // An empty name drops the extension too.
    bool SetName(const KdString& newName);
    // Splits at the last dot into name and extension.
    bool SetFileName(const KdString& fileName);
    // Replaces drive and directory by `folder` (with a trailing separator
    // added), keeping name and extension; no other normalisation. True.
    bool SetFolder(const KdString& folder);
    // Splits `text` into all four components and sets the full path to
    // their concatenation: the normalised form (for a local path: only
    // backslashes, none doubled; a drive with its root directory).
    void AssignNormalized(const KdString& text);

    // --- Queries -----------------------------------------------------------
    bool IsEmpty() const { return fullPath.IsEmpty(); }
    bool HasDrive() const { return !GetDrive().IsEmpty(); }
    bool HasDirectory() const { return !GetDirectory().IsEmpty(); }
    bool HasName() const { return !GetName().IsEmpty(); }
    bool HasExtension() const { return !GetExtension().IsEmpty(); }
    bool HasFileName() const { return HasName() || HasExtension(); }
    bool IsRelative() const { return GetDrive().IsEmpty(); }
    static bool IsRelative(const KdString& text);
    bool IsDirectory() const;  // a directory and no file name
    bool IsComplete() const;   // drive, directory and name
    bool IsRoot() const;
    bool IsUNC() const;
    bool IsURL() const;
    bool IsNetworkPath() const;  // UNC or URL
    bool IsUNCServer() const;
    bool IsUNCServerShare() const;
    int GetPathKind() const;     // a PathKind
    int GetDriveNumber() const;  // kUncDriveNumber for UNC, else DriveNumber(drive)

    // --- Static text operations (texts passed by reference change) -------
    static const KDWCHAR* GetSeparator();  // "\"
    // 0 to 25 for a text of one or two characters starting with a letter
    // ("c", "C:", "Cx"), else -1.
    static int DriveNumber(const KdString& drive);
    static KdString DriveString(int driveNumber);   // "C:" for 2; empty outside 0 to 25
    static bool IsBareDrive(const KdString& text);  // exactly "X:"
    static int NextDrive(int& driveNumber);         // up to 26
    static int PreviousDrive(int& driveNumber);     // down to -1
    static void AddTrailingSeparator(KdString& text);
    static void RemoveTrailingBackslashes(KdString& text);
    static void AddLeadingSeparator(KdString& text);
    static void AddLeadingDot(KdString& text);
    // A local drive loses trailing separators and ends with ":".
    static void NormalizeDrive(KdString& drive);
    // Drops trailing backslashes (when it ends with one), then trailing
    // white space.
    static void TrimDirectory(KdString& directory);
    // "/" to "\", then doubled "\" to one; true when anything changed.
    static bool NormalizeSeparators(KdString& text);
    static bool ForwardToBackslashes(KdString& text);

    // --- Canonical form and joining ----------------------------------------
    // The full path holds none of "\.\", "\..\" and ".\" (only backslash
    // sequences count).
    bool IsCanonical() const;
    // Removes "." and ".." elements from the directory (not from the name);
    // true when the directory was rewritten. False, with no change, when
    // there is nothing to do or the directory is too long for the shell's
    // buffers (259 code units).
    bool Canonicalize();
    // Removes the last directory element, keeping name and extension;
    // false for no directory or the root directory.
    bool ToParent();
    // Inserts the directories of a relative directory path below this
    // directory, keeping name and extension ("C:\a\f.txt" with "b" gives
    // "C:\a\b\f.txt"); false, with no change, when `subPath` has a drive,
    // a name or an extension. A text counts wholly as directories.
    bool Append(const KdPath& subPath);
    bool Append(const KDWCHAR* directories);
    bool Append(const KdString& directories);
    // Joins a path with a drive and one without: the first supplies drive
    // and leading directories, the other the trailing directories, name
    // and extension. Two paths with drives give an empty result and false.
    bool Combine(const KdPath& other, KdPath& result) const;
    // Replaces the last directory element; an empty text removes it.
    bool ReplaceLastDirectory(const KdString& directory);

    // --- Comparison --------------------------------------------------------
    // The same location: the canonical texts equal without regard to case.
    // Separators compare as characters ("C:\a" is not "C:\a\").
    bool operator==(const KdPath& other) const;
    bool operator==(const KdString& other) const;
    bool operator==(const KDWCHAR* other) const;
    bool operator!=(const KdPath& other) const { return !(*this == other); }
    bool operator!=(const KdString& other) const { return !(*this == other); }
    bool operator!=(const KDWCHAR* other) const { return !(*this == other); }
    // Below `folder` and not equal to it.
    bool IsInside(const KdPath& folder) const;
    // One directory level up is `parent` (meaningful for directory paths).
    bool IsOneLevelBelow(const KdPath& parent) const;
    // The same drive, or the same UNC server and share.
    bool IsSameRoot(const KdPath& other) const;
    bool IsSameRoot(const KdString& other) const;
    bool IsSameRoot(const KDWCHAR* other) const;
    // The common leading part of the two canonical paths; a common
    // directory ends with a separator ("C:\a\b\x.txt" and "C:\a\c\y.txt"
    // give "C:\a\"), the prefix of a file path with itself is that path.
    KdString GetCommonPrefix(const KdPath& other) const;
    KdString GetCommonPrefix(const KdString& other) const;
    KdString GetCommonPrefix(const KDWCHAR* other) const;
    static KdPath CommonPrefix(const KdString& a, const KdString& b);
    // The relative path from this path to `target` ("..\b\c.txt"); a path
    // with a name or extension counts as a file, whose folder is the start.
    // False for paths with different roots, or too long for the shell's
    // buffers; the KdPath result is then emptied, a KdString result is
    // left as it was.
    bool RelativePathTo(const KdPath& target, KdPath& result) const;
    bool RelativePathTo(const KdString& target, KdString& result) const;
    bool RelativePathTo(const KDWCHAR* target, KdString& result) const;

    // --- Case and file-system names ----------------------------------------
    // Canonicalises, then lower-cases the path and its components.
    void ToLower();
    // MakeValidText on the full path of a local path; false, with no
    // change, for a UNC path or a URL.
    bool MakeValid();
    // Drops control characters and "?", substitutes the other characters
    // that file names cannot hold ('"' to "'", "*" and "/" to "-", ":" to
    // ";", "<" and ">" to "(" and ")", "|" to "!"), passing over a leading
    // drive letter and colon, then RemoveTrailingDots. True when a
    // character was substituted (dropped ones do not count).
    static bool MakeValidText(KdString& text);
    // Removes the dots at the end, before a trailing backslash if there is
    // one ("C:\dir.\" gives "C:\dir\", "..." the empty text).
    static void RemoveTrailingDots(KdString& text);
    // For a single name: trailing white space goes, ":" becomes " ", "\"
    // and "/" become "-", then MakeValidText. True when the first step
    // changed the name.
    static bool MakeValidFileName(KdString& name);

    // --- Special folders -----------------------------------------------------
    // This path is the resolved folder of some kind 0 to 46, or of `folder`.
    bool IsSpecialFolder() const;
    bool IsSpecialFolder(SpecialFolder folder) const;
    // The known-folder identifier that the system documents for a CSIDL
    // value, or null.
    static const GUID* KnownFolderForCsidl(int csidl);

private:
    // Which components a split is asked for.
    enum ComponentMask : unsigned {
        kDriveComponent = 1,
        kDirectoryComponent = 2,
        kNameComponents = 4,  // name and extension together
        kAllComponents = 7,
    };
    struct Components;

    static void Split(const KdString& text, unsigned wanted, Components& out);
    // Splits `text` into all four components of this object; no flag
    // changes.
    void SplitAllInto(const KdString& text);
    // The full path becomes drive + directory + name + extension (each
    // through its getter); no flag changes.
    void RebuildFullPath();
    // The directory canonicalised through the shell's routine, with a
    // trailing separator; false when the routine fails.
    static bool CanonicalDirectory(const KdString& directory, KdString& result);
    // For a path without a drive: puts a "." element into a new directory
    // that would make the start of the path read as a drive, or let the
    // name join the directory's root.
    void KeepDriveless(KdString& newDirectory) const;
    static bool ResolveSpecialFolder(int folder, KdString& text);

    bool allComponentsValid;
    mutable bool directoryValid;
    mutable bool nameValid;
    mutable bool extensionValid;
    mutable bool driveValid;
    mutable KdString drive;
    mutable KdString directory;
    mutable KdString name;
    mutable KdString extension;
    KdString fullPath;
};

}  // namespace KdOSAL

#endif
