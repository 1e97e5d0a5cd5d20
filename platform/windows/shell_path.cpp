// shell_path.cpp (Windows) - the shell's own path routines (shlwapi) and the
// C runtime's splitter (see shell_path.h).
#include <shlwapi.h>
#include <stdlib.h>
#include <windows.h>

#include <cwchar>

#include "platform/shell_path.h"

namespace kdplatform {
namespace {

const wchar_t* OrEmpty(const KDWCHAR* text) { return text != nullptr ? text : L""; }

void Clear(KDWCHAR* buffer, std::size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = 0;
}

// Whether a text fits the shell's path buffers. The routines that write
// into such a buffer are only given texts that fit, and a relative path is
// made in scratch space first: Wine's PathCanonicalizeW and
// PathRelativePathToW write results longer than MAX_PATH past the end of
// the buffer instead of failing.
bool FitsShellBuffer(const KDWCHAR* text) { return wcslen(OrEmpty(text)) < kShellPathCapacity; }

// Room for any relative path between two texts that fit: one "..\" for
// each element of the first (at most half its length) and the second.
constexpr std::size_t kRelativeScratch = 3 * kShellPathCapacity / 2 + kShellPathCapacity + 16;

}  // namespace

bool IsUncPath(const KDWCHAR* path) { return PathIsUNCW(OrEmpty(path)) != FALSE; }

bool IsUrlPath(const KDWCHAR* path) { return PathIsURLW(OrEmpty(path)) != FALSE; }

bool IsUncServer(const KDWCHAR* path) { return PathIsUNCServerW(OrEmpty(path)) != FALSE; }

bool IsUncServerShare(const KDWCHAR* path) { return PathIsUNCServerShareW(OrEmpty(path)) != FALSE; }

const KDWCHAR* SkipPathRoot(const KDWCHAR* path) { return path != nullptr ? PathSkipRootW(path) : nullptr; }

bool IsPathRoot(const KDWCHAR* path) { return PathIsRootW(OrEmpty(path)) != FALSE; }

bool SplitWidePath(const KDWCHAR* path, KDWCHAR* drive, std::size_t driveSize, KDWCHAR* directory,
                   std::size_t directorySize, KDWCHAR* name, std::size_t nameSize, KDWCHAR* extension,
                   std::size_t extensionSize) {
    // The runtime empties every buffer when a part does not fit.
    if (_wsplitpath_s(OrEmpty(path), drive, driveSize, directory, directorySize, name, nameSize, extension,
                      extensionSize) == 0)
        return true;
    Clear(drive, driveSize);
    Clear(directory, directorySize);
    Clear(name, nameSize);
    Clear(extension, extensionSize);
    return false;
}

bool CanonicalizePath(KDWCHAR* buffer, const KDWCHAR* path) {
    // Zeroed first: Wine leaves some results unterminated ("a\.." gives
    // "\" and whatever followed in the buffer).
    if (FitsShellBuffer(path)) {
        wmemset(buffer, 0, kShellPathCapacity);
        if (PathCanonicalizeW(buffer, OrEmpty(path))) return true;
    }
    Clear(buffer, kShellPathCapacity);
    return false;
}

int CommonPathPrefix(const KDWCHAR* a, const KDWCHAR* b, KDWCHAR* prefix) {
    return PathCommonPrefixW(OrEmpty(a), OrEmpty(b), prefix);
}

bool RelativePathBetween(KDWCHAR* buffer, const KDWCHAR* from, uint32_t fromAttributes, const KDWCHAR* to,
                         uint32_t toAttributes) {
    wchar_t scratch[kRelativeScratch] = {};
    if (FitsShellBuffer(from) && FitsShellBuffer(to) &&
        PathRelativePathToW(scratch, OrEmpty(from), fromAttributes, OrEmpty(to), toAttributes)) {
        const std::size_t length = wcsnlen(scratch, kRelativeScratch);
        if (length < kShellPathCapacity) {
            wmemcpy(buffer, scratch, length + 1);
            return true;
        }
    }
    Clear(buffer, kShellPathCapacity);
    return false;
}

bool IsSameRootPath(const KDWCHAR* a, const KDWCHAR* b) { return PathIsSameRootW(OrEmpty(a), OrEmpty(b)) != FALSE; }

}  // namespace kdplatform
