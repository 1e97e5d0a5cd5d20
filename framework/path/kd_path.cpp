// kd_path.cpp - KdPath: construction, assignment, the splits of the three
// path forms, the lazy component getters, the builder, the setters, the
// queries and the static text operations.
#include "framework/path/kd_path.h"

#include "framework/path/path_text.h"
#include "platform/shell_path.h"

namespace KdOSAL {

namespace {

using pathtext::IsSeparator;
using pathtext::LastChar;

// a + b + c + d in one new record, each text up to its first NUL.
KdString Concatenate(const KdString& a, const KdString& b, const KdString& c, const KdString& d) {
    const KdString* parts[] = {&a, &b, &c, &d};
    int32_t total = 0;
    for (const KdString* part : parts) total += part->TextLength();
    KdString result;
    if (total == 0) return result;
    KDWCHAR* out = result.ResizeBuffer(total);
    for (const KdString* part : parts) {
        const KDWCHAR* text = *part;
        for (int32_t i = 0, n = part->TextLength(); i < n; ++i) *out++ = text[i];
    }
    return result;
}

// Room in a component buffer for a part of a text of `length` code units:
// no part is longer than the text, so none can be cut off.
void PrepareBuffer(KdString* part, int32_t length, KDWCHAR*& buffer, std::size_t& size) {
    buffer = nullptr;
    size = 0;
    if (part == nullptr) return;
    buffer = part->ResizeBuffer(length);
    size = static_cast<std::size_t>(length) + 1;
}

// The platform's splitter on `text`, into the parts that are not null.
void SplitWithSplitter(const KdString& text, KdString* drive, KdString* directory, KdString* name,
                       KdString* extension) {
    int32_t length = text.TextLength();
    KdString* parts[] = {drive, directory, name, extension};
    if (length == 0) {
        for (KdString* part : parts)
            if (part != nullptr) part->Clear();
        return;
    }
    KDWCHAR* buffers[4];
    std::size_t sizes[4];
    for (int i = 0; i < 4; ++i) PrepareBuffer(parts[i], length, buffers[i], sizes[i]);
    kdplatform::SplitWidePath(text, buffers[0], sizes[0], buffers[1], sizes[1], buffers[2], sizes[2], buffers[3],
                              sizes[3]);
    for (KdString* part : parts)
        if (part != nullptr) part->CommitBuffer();
}

}  // namespace

struct KdPath::Components {
    KdString drive;
    KdString directory;
    KdString name;
    KdString extension;
};

// --- Construction and assignment ---------------------------------------------

KdPath::KdPath()
    : allComponentsValid(false), directoryValid(false), nameValid(false), extensionValid(false), driveValid(false) {}

KdPath::KdPath(const KDWCHAR* text) : KdPath() { KdPath::Assign(text); }

KdPath::KdPath(const KdString& text) : KdPath() { KdPath::Assign(text); }

KdPath::KdPath(const KdPath& other) : KdPath() { KdPath::Assign(other); }

KdPath::KdPath(int driveNumber) : KdPath() {
    if (driveNumber >= 0 && driveNumber < kDriveCount)
        MakePath(DriveString(driveNumber), KdString(), KdString(), KdString());
}

KdPath::~KdPath() = default;

void KdPath::Assign(const KdPath& other) {
    if (&other == this) return;
    allComponentsValid = other.allComponentsValid;
    directoryValid = other.directoryValid;
    nameValid = other.nameValid;
    extensionValid = other.extensionValid;
    driveValid = other.driveValid;
    drive = other.drive;
    directory = other.directory;
    name = other.name;
    extension = other.extension;
    fullPath = other.fullPath;
}

void KdPath::Assign(const KdString& text) {
    // `text` may be one of this path's own components: take it first.
    KdString newText(text);
    allComponentsValid = directoryValid = nameValid = extensionValid = driveValid = false;
    drive.Clear();
    directory.Clear();
    name.Clear();
    extension.Clear();
    fullPath = newText;
    // "C:" alone names the drive's root.
    if (fullPath.Length() == 2 && fullPath.Find(KDTEXT(':')) == 1 && DriveNumber(fullPath.Left(1)) != kNoDrive)
        fullPath += KDTEXT('\\');
}

void KdPath::Assign(const KDWCHAR* text) { Assign(KdString(text)); }

// --- Splitting -------------------------------------------------------------------

// Local paths: the split of a copy with backslashes only, none doubled
// (but for the two that begin the long form "\\?\").
// UNC names: server (and share) alone are all drive; otherwise the drive
// runs up to the separator that ends the root and the platform's splitter
// takes the rest as it is. URLs: scheme and host are the drive, then
// directory, name and extension as separated by "/" or "\".
//
// Only the components asked for are stored by the callers: a component
// that is already valid (set by Canonicalize, say) is never overwritten
// by a split of the old text.
void KdPath::Split(const KdString& text, unsigned wanted, Components& out) {
    if (kdplatform::IsUncPath(text)) {
        bool serverShare = kdplatform::IsUncServerShare(text);
        if (serverShare || kdplatform::IsUncServer(text)) {
            out.drive = text;
            out.directory = serverShare ? KdString(GetSeparator()) : KdString();
            out.name.Clear();
            out.extension.Clear();
            return;
        }
        const KDWCHAR* afterRoot = kdplatform::SkipPathRoot(text);
        int32_t root =
            afterRoot != nullptr ? static_cast<int32_t>(afterRoot - static_cast<const KDWCHAR*>(text)) - 1 : 0;
        if (root < 0) root = 0;
        out.drive = text.Left(root);
        // The rest starts with the separator that ends the root. The
        // splitter would read a colon after it as a drive ("\\:x"); with a
        // placeholder in front it cannot, and the placeholder comes off the
        // directory again (which holds at least that separator).
        SplitWithSplitter(KDTEXT('x') + text.Substring(root), nullptr, &out.directory, &out.name, &out.extension);
        out.directory = out.directory.Substring(1);
        return;
    }

    if (kdplatform::IsUrlPath(text)) {
        out = Components();
        int32_t scheme = text.Find(KDTEXT("://"));
        int32_t restStart = scheme + 3;  // 2 when there is no "://"
        KdString rest = text.Substring(restStart);
        int32_t firstSeparator = rest.FindAny(KDTEXT("/\\"));
        if (firstSeparator < 0) {
            out.drive = text;
            return;
        }
        int32_t lastSeparator = rest.FindLastAny(KDTEXT("/\\"));
        int32_t dot = rest.FindLast(KDTEXT('.'));
        if (dot < lastSeparator) dot = -1;
        out.drive = text.Left(restStart + firstSeparator);
        out.directory = rest.Substring(firstSeparator, lastSeparator - firstSeparator + 1);
        int32_t nameStart = lastSeparator + 1;
        if (nameStart < rest.Length()) {
            // An element that starts with a dot (".cfg") is a name, so that
            // the four components still give back the whole text.
            bool wholeElement = dot < 0 || dot == nameStart;
            out.name = wholeElement ? rest.Substring(nameStart) : rest.Substring(nameStart, dot - nameStart);
            if (!wholeElement) out.extension = rest.Substring(dot);
        }
        return;
    }

    KdString copy(text);
    NormalizeSeparators(copy);
    // The long form of a local path ("\\?\C:\a") keeps both backslashes
    // of its prefix: with one it would be a different path ("\?\C:\a"),
    // and Canonicalize, which rebuilds the text from the components, would
    // write that.
    if (text.StartsWith(KDTEXT("\\\\?\\"))) copy.Insert(0, KDTEXT('\\'));
    SplitWithSplitter(copy, (wanted & kDriveComponent) ? &out.drive : nullptr,
                      (wanted & kDirectoryComponent) ? &out.directory : nullptr,
                      (wanted & kNameComponents) ? &out.name : nullptr,
                      (wanted & kNameComponents) ? &out.extension : nullptr);
    // A drive with nothing after it but a file name ("C:file.txt") has the
    // root for its directory, when both are split together.
    if ((wanted & kDriveComponent) && (wanted & kDirectoryComponent) && !out.drive.IsEmpty() && out.directory.IsEmpty())
        out.directory = GetSeparator();
}

void KdPath::SplitAllInto(const KdString& text) {
    Components parts;
    Split(text, kAllComponents, parts);
    drive = parts.drive;
    directory = parts.directory;
    name = parts.name;
    extension = parts.extension;
}

void KdPath::RebuildFullPath() { fullPath = Concatenate(GetDrive(), GetDirectory(), GetName(), GetExtension()); }

void KdPath::AssignNormalized(const KdString& text) {
    SplitAllInto(text);
    // The components are the split of the new full path (splitting it
    // again gives them back), so they stay valid.
    fullPath = Concatenate(drive, directory, name, extension);
    driveValid = directoryValid = nameValid = extensionValid = true;
}

// --- Components ------------------------------------------------------------------

const KdString& KdPath::GetDrive() const {
    if (!driveValid && !allComponentsValid) {
        Components parts;
        Split(fullPath, kDriveComponent, parts);
        drive = parts.drive;
        driveValid = true;
    }
    return drive;
}

const KdString& KdPath::GetDirectory() const {
    if (!directoryValid && !allComponentsValid) {
        Components parts;
        Split(fullPath, kDirectoryComponent, parts);
        directory = parts.directory;
        directoryValid = true;
    }
    return directory;
}

const KdString& KdPath::GetName() const {
    if (!nameValid && !extensionValid && !allComponentsValid) {
        Components parts;
        Split(fullPath, kNameComponents, parts);
        name = parts.name;
        extension = parts.extension;
        nameValid = extensionValid = true;
    }
    return name;
}

const KdString& KdPath::GetExtension() const {
    GetName();  // name and extension are split together
    return extension;
}

bool KdPath::GetComponents(KdString& driveOut, KdString& directoryOut, KdString& nameOut,
                           KdString& extensionOut) const {
    driveOut = GetDrive();
    directoryOut = GetDirectory();
    nameOut = GetName();
    extensionOut = GetExtension();
    return true;
}

KdString KdPath::GetFileName() const { return GetName() + GetExtension(); }

KdString KdPath::GetFolder() const {
    const KdString& folderDrive = GetDrive();
    const KdString& folderDirectory = GetDirectory();
    if (!folderDrive.IsEmpty() && folderDirectory.IsEmpty()) return folderDrive + GetSeparator();
    return folderDrive + folderDirectory;
}

KdString KdPath::GetPathWithoutExtension() const {
    return Concatenate(GetDrive(), GetDirectory(), GetName(), KdString());
}

KdString KdPath::GetPathWithoutDrive() const {
    return Concatenate(KdString(), GetDirectory(), GetName(), GetExtension());
}

KdString KdPath::GetLastDirectoryName() const {
    KdString text = GetDirectory();
    RemoveTrailingBackslashes(text);
    int32_t last = text.FindLast(KDTEXT('\\'));
    if (last < 0 || last + 1 >= text.Length()) return KdString();
    return text.Substring(last + 1);
}

// --- Building and setting ----------------------------------------------------------

bool KdPath::MakePath(const KdString& newDrive, const KdString& newDirectory, const KdString& newName,
                      const KdString& newExtension) {
    // Copies first: the arguments may be this path's own components.
    KdString d(newDrive), dir(newDirectory), n(newName), ext(newExtension);
    if (!dir.IsEmpty()) {
        TrimDirectory(dir);
        AddTrailingSeparator(dir);
    }
    if (!d.IsEmpty()) {
        if (dir.IsEmpty()) dir = GetSeparator();
        AddLeadingSeparator(dir);
        NormalizeDrive(d);
        if (kdplatform::IsUncPath(d) && d.FindLast(KDTEXT('\\')) == d.Length() - 1) RemoveTrailingBackslashes(d);
    }
    bool result;
    if (!ext.IsEmpty()) {
        AddLeadingDot(ext);
        result = ext.FindLast(KDTEXT(' ')) != ext.Length() - 1;
        ext.TrimRight();
    } else {
        result = !(LastChar(n) == KDTEXT(' '));
        n.TrimRight();
    }
    Assign(Concatenate(d, dir, n, ext));
    return result;
}

bool KdPath::MakePath(const KDWCHAR* newDrive, const KDWCHAR* newDirectory, const KDWCHAR* newName,
                      const KDWCHAR* newExtension) {
    return MakePath(KdString(newDrive), KdString(newDirectory), KdString(newName), KdString(newExtension));
}

bool KdPath::MakePath(int driveNumber, const KDWCHAR* newDirectory, const KDWCHAR* newName,
                      const KDWCHAR* newExtension) {
    return MakePath(DriveString(driveNumber), KdString(newDirectory), KdString(newName), KdString(newExtension));
}

bool KdPath::SetDrive(const KdString& newDrive) {
    return MakePath(newDrive, GetDirectory(), GetName(), GetExtension());
}

bool KdPath::SetDirectory(const KdString& newDirectory) {
    return MakePath(GetDrive(), newDirectory, GetName(), GetExtension());
}

bool KdPath::SetName(const KdString& newName) {
    if (newName.IsEmpty()) return MakePath(GetDrive(), GetDirectory(), KdString(), KdString());
    return MakePath(GetDrive(), GetDirectory(), newName, GetExtension());
}

bool KdPath::SetFileName(const KdString& fileName) {
    int32_t dot = fileName.FindLast(KDTEXT('.'));
    KdString newName = dot < 0 ? fileName : fileName.Left(dot);
    KdString newExtension = dot < 0 ? KdString() : fileName.Substring(dot);
    return MakePath(GetDrive(), GetDirectory(), newName, newExtension);
}

bool KdPath::SetFolder(const KdString& folder) {
    KdString text(folder);
    AddTrailingSeparator(text);
    Assign(Concatenate(text, GetName(), GetExtension(), KdString()));
    return true;
}

// --- Queries -------------------------------------------------------------------------

bool KdPath::IsRelative(const KdString& text) { return KdPath(text).IsRelative(); }

bool KdPath::IsDirectory() const {
    return !fullPath.IsEmpty() && !GetDirectory().IsEmpty() && GetName().IsEmpty() && GetExtension().IsEmpty();
}

bool KdPath::IsComplete() const { return HasDrive() && HasDirectory() && HasName(); }

bool KdPath::IsRoot() const {
    bool root = kdplatform::IsPathRoot(fullPath);
    if (GetDrive().IsEmpty() || !GetDirectory().IsEmpty() || !GetName().IsEmpty()) return root;
    // A drive and nothing after it ("\\server", "ftp://host").
    return root || GetExtension().IsEmpty();
}

bool KdPath::IsUNC() const { return kdplatform::IsUncPath(fullPath); }

bool KdPath::IsURL() const { return kdplatform::IsUrlPath(fullPath); }

bool KdPath::IsNetworkPath() const { return IsURL() || IsUNC(); }

bool KdPath::IsUNCServer() const {
    KdString text(fullPath);
    if (GetDirectory() == GetSeparator()) RemoveTrailingBackslashes(text);
    return kdplatform::IsUncServer(text);
}

bool KdPath::IsUNCServerShare() const {
    KdString text(fullPath);
    if (GetDirectory() == GetSeparator()) RemoveTrailingBackslashes(text);
    return kdplatform::IsUncServerShare(text);
}

int KdPath::GetPathKind() const {
    if (IsUNC()) return PathKindUNC;
    if (IsURL()) return PathKindURL;
    if (GetDrive().IsEmpty()) return PathKindRelative;
    return DriveNumber(GetDrive()) == kNoDrive ? PathKindOtherDrive : PathKindLocal;
}

int KdPath::GetDriveNumber() const { return IsUNC() ? kUncDriveNumber : DriveNumber(GetDrive()); }

// --- Static text operations ------------------------------------------------------------

const KDWCHAR* KdPath::GetSeparator() { return KDTEXT("\\"); }

int KdPath::DriveNumber(const KdString& text) {
    int32_t length = text.Length();
    if (length != 1 && length != 2) return kNoDrive;
    if (text.Find(KDTEXT("\\\\")) >= 0) return kNoDrive;
    KDWCHAR first = text[0];
    if (first >= KDTEXT('A') && first <= KDTEXT('Z')) return first - KDTEXT('A');
    if (first >= KDTEXT('a') && first <= KDTEXT('z')) return first - KDTEXT('a');
    return kNoDrive;
}

KdString KdPath::DriveString(int driveNumber) {
    if (driveNumber < 0 || driveNumber >= kDriveCount) return KdString();
    return KdString(static_cast<KDWCHAR>(KDTEXT('A') + driveNumber)) + KDTEXT(':');
}

bool KdPath::IsBareDrive(const KdString& text) {
    return text.Length() == 2 && text.Find(KDTEXT(':')) == 1 && DriveNumber(text.Left(1)) != kNoDrive;
}

int KdPath::NextDrive(int& driveNumber) {
    if (driveNumber < kDriveCount) ++driveNumber;
    return driveNumber;
}

int KdPath::PreviousDrive(int& driveNumber) {
    if (driveNumber >= 0) --driveNumber;
    return driveNumber;
}

void KdPath::AddTrailingSeparator(KdString& text) {
    if (!text.IsEmpty() && !IsSeparator(LastChar(text))) text += KDTEXT('\\');
}

void KdPath::RemoveTrailingBackslashes(KdString& text) { text.TrimRight(KDTEXT('\\')); }

void KdPath::AddLeadingSeparator(KdString& text) {
    if (!text.IsEmpty() && !IsSeparator(text[0])) text.Insert(0, KDTEXT('\\'));
}

void KdPath::AddLeadingDot(KdString& text) {
    if (!text.IsEmpty() && text[0] != KDTEXT('.')) text.Insert(0, KDTEXT('.'));
}

void KdPath::NormalizeDrive(KdString& text) {
    if (text.IsEmpty() || kdplatform::IsUncPath(text) || kdplatform::IsUrlPath(text)) return;
    text.TrimRight(KDTEXT("\\/"));
    // A text of separators alone has no colon either: it becomes ":".
    if (text.IsEmpty() || text.Find(KDTEXT(':')) != text.Length() - 1) text += KDTEXT(':');
}

void KdPath::TrimDirectory(KdString& text) {
    if (LastChar(text) == KDTEXT('\\')) RemoveTrailingBackslashes(text);
    text.TrimRight();
}

bool KdPath::NormalizeSeparators(KdString& text) {
    bool changed = ForwardToBackslashes(text);
    while (text.Replace(KDTEXT("\\\\"), KDTEXT("\\")) > 0) changed = true;
    return changed;
}

bool KdPath::ForwardToBackslashes(KdString& text) { return text.Replace(KDTEXT('/'), KDTEXT('\\')) > 0; }

}  // namespace KdOSAL
