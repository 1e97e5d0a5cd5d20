// registry_status.cpp - the texts of the registry layer's outcomes, the same
// on every build.
#include "platform/registry.h"

namespace kdplatform {

// Turns a registry outcome into a fixed English text; the results are string literals, so they
// stay valid for the whole run and callers must not free them.
const char* RegistryStatusText(RegistryStatus status) {
    switch (status) {
        case RegistryStatus::kOk:
            return "done";
        case RegistryStatus::kNotFound:
            return "no such key or value";
        case RegistryStatus::kHasSubkeys:
            return "the key has subkeys";
        case RegistryStatus::kKeyDeleted:
            return "the key was deleted meanwhile";
        case RegistryStatus::kInvalidArgument:
            return "invalid key path, name or data";
        case RegistryStatus::kStoreUnavailable:
            return "the registry store cannot be opened, read or written";
        case RegistryStatus::kOutOfMemory:
            return "out of memory";
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum.
    return "unknown status";
}

}  // namespace kdplatform
