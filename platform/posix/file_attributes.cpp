// file_attributes.cpp (POSIX) - stat.
#include "platform/file_attributes.h"

#include <sys/stat.h>

namespace kdplatform {

FileEntryKind QueryFileEntry(const SystemString& path) {
    struct stat info;
    // Any stat failure, even a parent directory without search permission, gives Missing, so info
    // is read only once filled.
    if (path.empty() || stat(path.c_str(), &info) != 0) return FileEntryKind::Missing;
    return S_ISDIR(info.st_mode) ? FileEntryKind::Directory : FileEntryKind::Other;
}

}  // namespace kdplatform
