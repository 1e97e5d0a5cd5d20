// executable_path.cpp (POSIX) - /proc/self/exe, and '/' as the only
// separator.
#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace kdplatform {

bool GetExecutablePath(SystemString& path) {
    path.clear();
    // readlink does not say how long the target is: grow the buffer until
    // the answer fits with room to spare.
    std::vector<char> buffer(1024);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (buffer.size() >= (std::size_t{1} << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

PathParts SplitPath(const SystemString& path) {
    PathParts parts;
    std::size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    parts.directory = path.substr(0, nameStart);
    std::string name = path.substr(nameStart);
    // A leading dot starts a hidden name, not an extension: ".studio" is
    // the base name of an executable called .studio.
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        parts.baseName = name;
    } else {
        parts.baseName = name.substr(0, dot);
        parts.extension = name.substr(dot);
    }
    return parts;
}

}  // namespace kdplatform
