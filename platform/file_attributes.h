// file_attributes.h - what kind of file-system entry a path names.
#ifndef KD_PLATFORM_FILE_ATTRIBUTES_H
#define KD_PLATFORM_FILE_ATTRIBUTES_H

#include "platform/system_text.h"

namespace kdplatform {

enum class FileEntryKind {
    Missing,    // nothing there, or the system will not say
    Directory,  // a folder
    Other,      // a file or any other entry that is not a folder
};

// The kind of entry that `path` (system text) names. Symbolic links are followed:
// a link to a file is a file, a dangling link is missing.
FileEntryKind QueryFileEntry(const SystemString& path);

}  // namespace kdplatform

#endif
