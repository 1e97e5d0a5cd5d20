// wide_file.cpp (Windows) - _wfopen_s.
#include "platform/wide_file.h"

#include <stdio.h>

namespace kdplatform {

std::FILE* OpenFileForReading(const KDWCHAR* path) {
    if (path == nullptr || *path == 0) return nullptr;
    // "N": the handle is not inherited by child processes. The runtime
    // refuses a directory by itself.
    std::FILE* file = nullptr;
    if (_wfopen_s(&file, path, L"rbN") != 0) return nullptr;
    return file;
}

}  // namespace kdplatform
