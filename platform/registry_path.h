// registry_path.h - the rule for key paths that every build's registry
// applies before its store sees a path (see registry.h): a backslash-
// separated list of names, none empty, none longer than 255 UTF-16 units,
// each well-formed UTF-16. Portable code, the same on every build, so that
// a path the Linux stand-in refuses is refused on Windows too.
#ifndef KD_PLATFORM_REGISTRY_PATH_H
#define KD_PLATFORM_REGISTRY_PATH_H

#include <cstddef>
#include <vector>

#include "platform/unicode.h"

namespace kdplatform {

// The longest key name, in UTF-16 units.
constexpr std::size_t kMaxRegistryKeyNameUnits = 255;

// True when every surrogate of the `count` units is in a pair.
bool IsWellFormedUtf16(const KDWCHAR* units, std::size_t count);

// The names of `path`, in order. False, with `names` unspecified, for a null
// or empty path and for a path with an empty, overlong or ill-formed name.
bool SplitRegistryKeyPath(const KDWCHAR* path, std::vector<WideString>& names);

}  // namespace kdplatform

#endif
