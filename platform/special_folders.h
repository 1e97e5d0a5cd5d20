// special_folders.h - where the system keeps its well-known folders, the
// temporary folder and the running executable.
//
// The four services behind the path class's special-folder constructor.
// On Windows they are the shell's folder routines; elsewhere each system
// supplies its own equivalents (on Linux: the XDG base and user
// directories, $TMPDIR or /tmp, /proc/self/exe; the table is in
// posix/special_folders.cpp and docs/special-folders.md). A folder comes
// back in the system's own path text; on Linux every folder ends with "/".
//
// None of these truncates: a path that does not fit the caller's buffer
// is a failure and leaves an empty text, never a shortened path.
#ifndef KD_PLATFORM_SPECIAL_FOLDERS_H
#define KD_PLATFORM_SPECIAL_FOLDERS_H

#include <cstdint>
#include <string>

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

// The file-system folder for a CSIDL value, without creating it
// (SHGetSpecialFolderPathW with no window and create false). Writes the
// path and its terminator into `buffer` of `size` code units and returns
// true; returns false, with an empty text, when the value names no folder
// on this system or the path does not fit.
bool GetCsidlFolderPath(int csidl, KDWCHAR* buffer, uint32_t size);

// What the known-folder lookup answered.
enum class KnownFolderAnswer {
    kUnavailable,  // there is no such lookup here (on Windows: the shell module is not loaded)
    kFound,        // `path` holds the folder
    kNotFound,     // the lookup failed; `path` is empty
};

// The default path of a known folder (SHGetKnownFolderPath with
// KF_FLAG_DEFAULT_PATH and no access token, found at run time in the shell
// module only when that module is already loaded).
KnownFolderAnswer GetKnownFolderPath(const GUID& folderId, std::basic_string<KDWCHAR>& path);

// The temporary folder, ending with a separator (GetTempPathW). Returns
// the number of code units written before the terminator; 0, with an
// empty text, when there is none or it does not fit in `size` code units.
uint32_t GetTempFolderPath(KDWCHAR* buffer, uint32_t size);

// The full path of the running process's executable (GetModuleFileNameW
// for no module): the number of code units written before the terminator,
// or 0 with an empty text when it cannot be told or does not fit.
uint32_t GetExecutableFilePath(KDWCHAR* buffer, uint32_t size);

}  // namespace kdplatform

#endif
