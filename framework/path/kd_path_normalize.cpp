// kd_path_normalize.cpp - KdPath and its canonical form: "." and ".."
// elements, the parent directory, appending and combining, comparison,
// the common prefix, relative paths, lower case and valid file names.
//
// The element-level work is the shell's (platform/shell_path.h), in
// buffers of its fixed size: texts longer than 259 code units make those
// operations fail.
#include "framework/path/kd_path.h"

#include "framework/path/path_text.h"
#include "platform/shell_path.h"
#include "platform/wide_text.h"

namespace KdOSAL {

namespace {

constexpr int32_t kShellBuffer = static_cast<int32_t>(kdplatform::kShellPathCapacity);

using pathtext::LastChar;

// What MakeValidText does with each code unit up to 0xFF: kDrop, kKeep,
// or the character that stands in for it.
constexpr KDWCHAR kDrop = 0;
constexpr KDWCHAR kKeep = 1;

struct NameCharacterTable {
    KDWCHAR entry[256];
    constexpr NameCharacterTable() : entry() {
        for (int i = 0; i < 256; ++i) entry[i] = i < 0x20 || i == 0x7F || i == KDTEXT('?') ? kDrop : kKeep;
        entry[KDTEXT('"')] = KDTEXT('\'');
        entry[KDTEXT('*')] = KDTEXT('-');
        entry[KDTEXT('/')] = KDTEXT('-');
        entry[KDTEXT(':')] = KDTEXT(';');
        entry[KDTEXT('<')] = KDTEXT('(');
        entry[KDTEXT('>')] = KDTEXT(')');
        entry[KDTEXT('|')] = KDTEXT('!');
    }
};
constexpr NameCharacterTable kNameCharacters;

}  // namespace

bool KdPath::CanonicalDirectory(const KdString& text, KdString& result) {
    KdString buffer;
    KDWCHAR* out = buffer.ResizeBuffer(kShellBuffer);
    out[0] = 0;
    bool ok = kdplatform::CanonicalizePath(out, text);
    buffer.CommitBuffer();
    if (!ok) return false;
    AddTrailingSeparator(buffer);
    result = buffer;
    return true;
}

void KdPath::KeepDriveless(KdString& newDirectory) const {
    if (!GetDrive().IsEmpty()) return;
    // Without a drive, the new directory and the name must not read as one:
    // "a\..\b:x" canonical is ".\b:x", not "b:x"; "\b\..\:x" is "\.\:x".
    KdString start = newDirectory + GetFileName();
    if (start.Length() >= 2 && start[1] == KDTEXT(':')) {
        // A directory of one code unit is a lone separator: the "." goes after it.
        newDirectory.Insert(newDirectory.Length() == 1 ? 1 : 0, KDTEXT(".\\"));
        return;
    }
    // Nor may the name extend the root of the directory: "\\?\a\..\C:x"
    // canonical is "\\?\.\C:x", not the drive "\\?\C:x".
    const KDWCHAR* text = start;
    const KDWCHAR* afterRoot = kdplatform::SkipPathRoot(text);
    if (afterRoot != nullptr && afterRoot - text > newDirectory.Length())
        newDirectory.Insert(newDirectory.Length(), KDTEXT(".\\"));
}

// --- Canonical form ------------------------------------------------------------------

bool KdPath::IsCanonical() const {
    // ".\" is part of "\.\" and of "\..\" as well.
    return fullPath.Find(KDTEXT(".\\")) < 0;
}

bool KdPath::Canonicalize() {
    const KdString& current = GetDirectory();
    if (current.IsEmpty() || current == GetSeparator() || IsCanonical()) return false;
    KdString canonical;
    if (!CanonicalDirectory(current, canonical)) return false;
    KeepDriveless(canonical);
    directory = canonical;
    directoryValid = true;
    RebuildFullPath();
    return true;
}

bool KdPath::ToParent() {
    SplitAllInto(fullPath);
    allComponentsValid = true;
    if (directory.IsEmpty() || directory == GetSeparator()) return false;
    KdString up(directory);
    AddTrailingSeparator(up);
    up += KDTEXT("..");
    KdString parent;
    if (!CanonicalDirectory(up, parent)) return false;
    KeepDriveless(parent);
    directory = parent;
    RebuildFullPath();
    return true;
}

// --- Joining -------------------------------------------------------------------------

bool KdPath::Append(const KdPath& subPath) {
    if (subPath.HasDrive() || subPath.HasName() || subPath.HasExtension()) return false;
    KdString below(subPath.GetDirectory());
    AddLeadingSeparator(below);
    // "\a\" and "\b\" join as "\a\.\b\": the "." goes in the canonical
    // form, so the join never doubles or drops a separator.
    KdString joined = GetDirectory() + KDTEXT(".") + below;
    KdString canonical;
    if (!CanonicalDirectory(joined, canonical)) return false;
    return MakePath(GetDrive(), canonical, GetName(), GetExtension());
}

bool KdPath::Append(const KDWCHAR* directories) { return Append(KdString(directories)); }

bool KdPath::Append(const KdString& directories) {
    KdPath subPath;
    subPath.MakePath(KdString(), directories, KdString(), KdString());
    return Append(subPath);
}

bool KdPath::Combine(const KdPath& other, KdPath& result) const {
    bool thisHasDrive = !GetDrive().IsEmpty();
    bool otherHasDrive = !other.GetDrive().IsEmpty();
    if (thisHasDrive && otherHasDrive) {
        result.Assign(KDTEXT(""));
        return false;
    }
    if (!thisHasDrive && !otherHasDrive)
        return result.MakePath(GetDrive(), GetDirectory() + other.GetDirectory(), other.GetName(),
                               other.GetExtension());
    const KdPath& leading = thisHasDrive ? *this : other;
    const KdPath& trailing = thisHasDrive ? other : *this;
    KdString joined = leading.GetDirectory() + trailing.GetDirectory();
    joined.Replace(KDTEXT("\\\\"), KDTEXT("\\"));
    return result.MakePath(leading.GetDrive(), joined, trailing.GetName(), trailing.GetExtension());
}

bool KdPath::ReplaceLastDirectory(const KdString& newDirectory) {
    KdString current(GetDirectory());
    KdString replacement(newDirectory);
    AddTrailingSeparator(replacement);
    if (current.IsEmpty()) return MakePath(GetDrive(), replacement, GetName(), GetExtension());
    AddLeadingSeparator(replacement);
    // "\a\b\" and "\c\" give "\a\b\..\c\", which Canonicalize resolves.
    if (!MakePath(GetDrive(), current + KDTEXT("..") + replacement, GetName(), GetExtension())) return false;
    return Canonicalize();
}

// --- Comparison ----------------------------------------------------------------------

bool KdPath::operator==(const KdPath& other) const {
    if (IsCanonical() && other.IsCanonical()) return kdplatform::CompareNoCase(fullPath, other.fullPath) == 0;
    KdPath a(fullPath);
    KdPath b(other);
    a.Canonicalize();
    b.Canonicalize();
    return kdplatform::CompareNoCase(a.fullPath, b.fullPath) == 0;
}

bool KdPath::operator==(const KdString& other) const { return *this == KdPath(other); }

bool KdPath::operator==(const KDWCHAR* other) const { return *this == KdPath(other); }

bool KdPath::IsInside(const KdPath& folder) const {
    if (*this == folder) return false;
    return KdPath(GetCommonPrefix(folder)) == folder;
}

bool KdPath::IsOneLevelBelow(const KdPath& parent) const {
    KdPath copy(*this);
    if (!copy.ToParent()) return false;
    return copy == parent;
}

bool KdPath::IsSameRoot(const KdPath& other) const {
    if (GetDirectory().IsEmpty()) {
        KdPath copy(*this);
        copy.Append(GetSeparator());
        return kdplatform::IsSameRootPath(copy.fullPath, other.fullPath);
    }
    if (other.GetDirectory().IsEmpty()) {
        KdPath copy(other);
        copy.Append(GetSeparator());
        return kdplatform::IsSameRootPath(fullPath, copy.fullPath);
    }
    return kdplatform::IsSameRootPath(fullPath, other.fullPath);
}

bool KdPath::IsSameRoot(const KdString& other) const { return IsSameRoot(KdPath(other)); }

bool KdPath::IsSameRoot(const KDWCHAR* other) const { return IsSameRoot(KdPath(other)); }

KdString KdPath::GetCommonPrefix(const KdPath& other) const {
    KdPath a(*this);
    KdPath b(other);
    a.Canonicalize();
    b.Canonicalize();
    // The prefix is never longer than either text; room for one code unit
    // at least, so that the empty record is never written.
    int32_t room = a.fullPath.Length() > b.fullPath.Length() ? a.fullPath.Length() : b.fullPath.Length();
    KdString result;
    KDWCHAR* out = result.ResizeBuffer(room > 0 ? room : 1);
    out[0] = 0;
    kdplatform::CommonPathPrefix(a.fullPath, b.fullPath, out);
    result.CommitBuffer();
    // A common directory ends with a separator; the prefix of a file path
    // with itself (it ends with the file name) stays as it is.
    KdString fileName = a.GetFileName();
    bool endsWithFileName = !fileName.IsEmpty() && result.EndsWith(fileName);
    if (!result.IsEmpty() && !endsWithFileName) AddTrailingSeparator(result);
    return result;
}

KdString KdPath::GetCommonPrefix(const KdString& other) const { return GetCommonPrefix(KdPath(other)); }

KdString KdPath::GetCommonPrefix(const KDWCHAR* other) const { return GetCommonPrefix(KdPath(other)); }

KdPath KdPath::CommonPrefix(const KdString& a, const KdString& b) {
    return KdPath(KdPath(a).GetCommonPrefix(KdPath(b)));
}

bool KdPath::RelativePathTo(const KdPath& target, KdPath& result) const {
    auto attributes = [](const KdPath& path) {
        return path.HasName() || path.HasExtension() ? kdplatform::kPathAttributeNormal
                                                     : kdplatform::kPathAttributeDirectory;
    };
    KdString buffer;
    KDWCHAR* out = buffer.ResizeBuffer(kShellBuffer);
    out[0] = 0;
    bool ok = kdplatform::RelativePathBetween(out, fullPath, attributes(*this), target.fullPath, attributes(target));
    buffer.CommitBuffer();
    if (!ok) {
        result.Assign(KDTEXT(""));
        return false;
    }
    result.Assign(buffer);
    return true;
}

bool KdPath::RelativePathTo(const KdString& target, KdString& result) const {
    KdPath relative;
    if (!RelativePathTo(KdPath(target), relative)) return false;
    result = relative.GetFullPath();
    return true;
}

bool KdPath::RelativePathTo(const KDWCHAR* target, KdString& result) const {
    return RelativePathTo(KdString(target), result);
}

// --- Case and file-system names ------------------------------------------------------------

void KdPath::ToLower() {
    Canonicalize();
    fullPath.ToLower();
    // Split again, whatever is cached, so that no component keeps the old
    // case.
    SplitAllInto(fullPath);
}

bool KdPath::MakeValid() {
    if (kdplatform::IsUrlPath(fullPath) || kdplatform::IsUncPath(fullPath)) return false;
    KdString text(fullPath);
    bool substituted = MakeValidText(text);
    Assign(text);
    return substituted;
}

bool KdPath::MakeValidText(KdString& text) {
    if (text.IsEmpty()) return false;
    int32_t length = text.Length();
    KDWCHAR* p = text.WritableBuffer(length);
    int32_t from = length >= 2 && p[1] == KDTEXT(':') ? 2 : 0;  // pass over "X:"
    int32_t to = from;
    bool substituted = false;
    for (int32_t i = from; i < length; ++i) {
        KDWCHAR ch = p[i];
        KDWCHAR entry = ch > 0xFF ? kKeep : kNameCharacters.entry[ch];
        if (entry == kDrop) continue;
        if (entry == kKeep) {
            p[to++] = ch;
        } else {
            p[to++] = entry;
            substituted = true;
        }
    }
    text.CommitBuffer(to);
    RemoveTrailingDots(text);
    return substituted;
}

void KdPath::RemoveTrailingDots(KdString& text) {
    bool backslash = LastChar(text) == KDTEXT('\\');
    if (backslash) text.DeleteAt(text.Length() - 1);
    text.TrimRight(KDTEXT('.'));
    if (backslash) text += KDTEXT('\\');
}

bool KdPath::MakeValidFileName(KdString& fileName) {
    KdString before(fileName);
    fileName.TrimRight();
    fileName.Replace(KDTEXT(':'), KDTEXT(' '));
    fileName.Replace(KDTEXT('\\'), KDTEXT('-'));
    fileName.Replace(KDTEXT('/'), KDTEXT('-'));
    bool changed = fileName != before;
    MakeValidText(fileName);
    return changed;
}

}  // namespace KdOSAL
