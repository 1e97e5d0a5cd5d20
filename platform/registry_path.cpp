// registry_path.cpp - the key-path rule of the registry layer (see
// registry_path.h), the same on every build.
#include "platform/registry_path.h"

namespace kdplatform {
namespace {

bool IsHigh(KDWCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(KDWCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool IsWellFormedUtf16(const KDWCHAR* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (IsHigh(units[i]) && i + 1 < count && IsLow(units[i + 1])) {
            ++i;
        } else if (IsHigh(units[i]) || IsLow(units[i])) {
            return false;
        }
    }
    return true;
}

bool SplitRegistryKeyPath(const KDWCHAR* path, std::vector<WideString>& names) {
    names.clear();
    if (path == nullptr || *path == 0) return false;
    const KDWCHAR* start = path;
    for (const KDWCHAR* p = path;; ++p) {
        if (*p != KDWCHAR('\\') && *p != 0) continue;
        std::size_t length = static_cast<std::size_t>(p - start);
        if (length == 0 || length > kMaxRegistryKeyNameUnits || !IsWellFormedUtf16(start, length)) return false;
        names.emplace_back(start, length);
        if (*p == 0) return true;
        start = p + 1;
    }
}

}  // namespace kdplatform
