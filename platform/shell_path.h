// shell_path.h - the shell's path-text routines, for Windows path text.
//
// The framework's path class models Windows paths (drive letters,
// backslashes, UNC names, URLs) on every build, so these routines are
// portable code that judges text only: none of them touches the file
// system. Each one stands for one routine of the Windows shell's path
// library (named beside it), takes and gives UTF-16 text and keeps that
// routine's calling shape, so that a Windows build can map it onto the
// system's own. A null text counts as empty.
//
// Forms recognised:
//   - UNC: "\\server", "\\server\share", "\\server\share\dir..."; also
//     the long form "\\?\UNC\server\share...". Other "\\?\" texts are not
//     UNC.
//   - URL: a scheme of at least two characters (a letter, then letters,
//     digits, "+", "-" or "."), followed by ":" ("ftp://host/a", "file:x").
//     A single letter before the colon is a drive, not a scheme.
//   - Roots: "X:\" (and "X:" without a separator), "\" alone, and the
//     server and share of a UNC name.
// Separators: the splitter and the element routines (canonical form,
// common prefix, relative path) accept "/" beside "\" as a separator and
// keep the one that was written; the classification routines above look
// at backslashes only, as the shell does.
#ifndef KD_PLATFORM_SHELL_PATH_H
#define KD_PLATFORM_SHELL_PATH_H

#include <cstddef>
#include <cstdint>

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

// MAX_PATH: code units of the shell's path buffers, terminator included.
constexpr std::size_t kShellPathCapacity = 260;

// Attributes that RelativePathBetween looks at (FILE_ATTRIBUTE_*).
constexpr uint32_t kPathAttributeDirectory = 0x10;
constexpr uint32_t kPathAttributeNormal = 0x80;

// PathIsUNCW: the text starts with two backslashes ("\\server...");
// "\\?\" starts a UNC name only as "\\?\UNC\".
bool IsUncPath(const KDWCHAR* path);

// PathIsURLW: the text starts with a scheme and a colon (see above).
bool IsUrlPath(const KDWCHAR* path);

// PathIsUNCServerW: a UNC name of a server alone, no backslash after
// the server ("\\server"; also "\\").
bool IsUncServer(const KDWCHAR* path);

// PathIsUNCServerShareW: a UNC name of a server and a non-empty share,
// nothing after the share ("\\server\share", not "\\server\share\").
bool IsUncServerShare(const KDWCHAR* path);

// PathSkipRootW: the position in `path` just after its root ("C:\a" and
// "\\srv\share\a" give the "a"; "C:a" gives "a", "\a" gives "a"), or null
// when the text has no root (a relative path). For a UNC name that ends
// inside its root, the end of the text.
const KDWCHAR* SkipPathRoot(const KDWCHAR* path);

// PathIsRootW: the text is a root and nothing else: "\", "X:\",
// "\\server", "\\server\share" or "\\server\share\". Not "X:" and not
// "\\server\".
bool IsPathRoot(const KDWCHAR* path);

// _wsplitpath_s: splits `path` into drive (the first two code units when
// the second is ":"), directory (up to and including the last "\" or "/"),
// name (the final element up to its last "."), and extension (from that
// dot on). Every buffer may be null (with size 0) when that part is not
// wanted; each receives its part and a terminator. Returns false, with
// every given buffer emptied, when a part does not fit its buffer.
bool SplitWidePath(const KDWCHAR* path, KDWCHAR* drive, std::size_t driveSize, KDWCHAR* directory,
                   std::size_t directorySize, KDWCHAR* name, std::size_t nameSize, KDWCHAR* extension,
                   std::size_t extensionSize);

// PathCanonicalizeW: writes `path` without its "." elements and with each
// ".." element removed together with the element before it, into `buffer`
// of kShellPathCapacity code units. The root stays (".." never climbs
// above it); a relative path keeps the ".." elements it cannot resolve;
// empty elements (doubled separators) are dropped. A trailing separator
// stays; a text that ends in a "." or ".." element ends without one
// ("C:\a\b\.." gives "C:\a"), unless only the root is left ("C:\.." gives
// "C:\"). The result has the root that `path` has: a "." element stays in
// front of text that would otherwise join the root or read as a drive
// ("a\..\C:x" gives ".\C:x", "\\?\.\C:x" gives "\\?\.\C:x"), so that the
// result is its own canonical form. Returns false, with an empty buffer,
// when `path` or the result does not fit in kShellPathCapacity code units.
bool CanonicalizePath(KDWCHAR* buffer, const KDWCHAR* path);

// PathCommonPrefixW: the length of the common leading part of two paths,
// compared element by element without regard to case; `prefix` (may be
// null) receives that part of `a` and a terminator, so it needs room for
// the shorter text's length + 1. The roots must match: "C:\a" and "D:\a"
// have no common prefix, nor do two UNC names with different servers or
// shares. When only the roots match the prefix is the root ("C:\",
// "\\server\share"); otherwise it ends after the last common element,
// without a separator ("C:\win\a.txt" and "c:\win\b.txt" give "C:\win").
int CommonPathPrefix(const KDWCHAR* a, const KDWCHAR* b, KDWCHAR* prefix);

// PathRelativePathToW: the relative path from `from` to `to` in `buffer`
// of kShellPathCapacity code units: ".." for each element of `from` below
// the common part, then the rest of `to` (".\b\c.txt" when `from` is above
// `to`, "..\..\x" otherwise, "." when they are the same). When
// `fromAttributes` lacks kPathAttributeDirectory, `from` names a file and
// its last element is dropped first. A trailing separator of `to` is kept.
// Returns false, with an empty buffer, when the two have different roots
// (or, both relative, no common element), or when a text or the result
// does not fit.
bool RelativePathBetween(KDWCHAR* buffer, const KDWCHAR* from, uint32_t fromAttributes, const KDWCHAR* to,
                         uint32_t toAttributes);

// PathIsSameRootW: both texts have a root and the roots are equal without
// regard to case and to a trailing separator ("C:\a" and "c:b": true;
// "\\srv\one\a" and "\\srv\two\a": false).
bool IsSameRootPath(const KDWCHAR* a, const KDWCHAR* b);

}  // namespace kdplatform

#endif
