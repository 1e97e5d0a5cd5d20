// wide_file.h - opening a file named by a UTF-16 path.
//
// The reader hands the stdio stream to the decoder library, which reads,
// seeks, tells and closes it with the C library's own stdio calls.
#ifndef KD_PLATFORM_WIDE_FILE_H
#define KD_PLATFORM_WIDE_FILE_H

#include <cstdio>

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

// Opens `path` for reading without text translation. Returns null when the
// path is null, cannot be represented in the system's file names (an
// unpaired surrogate on Linux), names a directory, or cannot be opened, and
// when memory for converting the path cannot be had. Never throws.
// The stream is not inherited by child processes.
std::FILE* OpenFileForReading(const KDWCHAR* path);

}  // namespace kdplatform

#endif
