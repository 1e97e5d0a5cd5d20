// file_attributes.cpp (Windows) - GetFileAttributesW.
#include "platform/file_attributes.h"

#include <windows.h>

namespace kdplatform {

// Sorts a path into missing, directory or other with one attribute query; a failed query counts as
// missing, whatever the cause of the failure.
FileEntryKind QueryFileEntry(const SystemString& path) {
    if (path.empty()) return FileEntryKind::Missing;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileEntryKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileEntryKind::Directory : FileEntryKind::Other;
}

}  // namespace kdplatform
