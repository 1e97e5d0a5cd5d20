// wide_file.cpp (POSIX) - UTF-16 paths become UTF-8 file names.
#include "platform/wide_file.h"

#include <sys/stat.h>

#include <new>
#include <string>

#include "platform/unicode.h"

namespace kdplatform {

std::FILE* OpenFileForReading(const KDWCHAR* path) {
    if (path == nullptr) return nullptr;
    std::string name;
    try {
        if (!EncodeUtf8Strict(path, WideLength(path), name) || name.empty()) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;  // a failed open, not an exception thrown into the host
    }
    // "e" sets close-on-exec, so a host's child processes do not inherit it.
    std::FILE* file = std::fopen(name.c_str(), "rbe");
    if (file == nullptr) return nullptr;
    // fopen on Linux opens a directory for reading; Windows refuses it, and
    // so do we, so that the caller sees the same answer on every build.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

}  // namespace kdplatform
