// environment.cpp (POSIX) - getenv.
#include "platform/environment.h"

#include <cstdlib>

namespace kdplatform {

bool ExpandEnvironmentReference(const SystemString& reference, SystemString& expanded) {
    expanded.clear();
    if (reference.size() < 2 || reference.front() != '%' || reference.back() != '%') return false;
    std::string name = reference.substr(1, reference.size() - 2);
    if (name.find('%') != std::string::npos) return false;
    // "=" cannot be part of a name in a POSIX environment; getenv would
    // otherwise match a prefix of an entry.
    const char* value = name.empty() || name.find('=') != std::string::npos ? nullptr : std::getenv(name.c_str());
    expanded = value != nullptr ? std::string(value) : reference;
    return true;
}

}  // namespace kdplatform
