// executable_path.cpp (Windows) - GetModuleFileNameW for the process and
// _wsplitpath_s.
#include "platform/executable_path.h"

#include <stdlib.h>
#include <windows.h>

#include <vector>

namespace kdplatform {

bool GetExecutablePath(SystemString& path) {
    path.clear();
    // The name is cut short, not refused, when the buffer is too small:
    // grow it until the answer leaves room to spare.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return false;
        if (n < buffer.size() - 1) {
            path.assign(buffer.data(), n);
            return true;
        }
        if (buffer.size() >= 32768) return false;
        buffer.resize(buffer.size() * 2);
    }
}

PathParts SplitPath(const SystemString& path) {
    PathParts parts;
    // Buffers as long as the path itself: no part can be longer, so the
    // runtime's splitter never refuses for size.
    const std::size_t size = path.size() + 1;
    std::vector<wchar_t> drive(size), directory(size), name(size), extension(size);
    if (_wsplitpath_s(path.c_str(), drive.data(), size, directory.data(), size, name.data(), size, extension.data(),
                      size) != 0)
        return parts;
    parts.drive = drive.data();
    parts.directory = directory.data();
    parts.baseName = name.data();
    parts.extension = extension.data();
    return parts;
}

}  // namespace kdplatform
