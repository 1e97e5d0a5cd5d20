// registry.h - keys and string values below the classes root
// (HKEY_CLASSES_ROOT), where self-registration writes the module's class.
//
// The calls are shaped like the system calls that registration makes, so
// that a Windows build maps each one onto one registry call:
//
//   RegistryKey::Create          create or open a key  (RegCreateKeyExW)
//   RegistryKey::SetStringValue  set a REG_SZ value    (RegSetValueExW)
//   RegistryKey::Close           close the key         (RegCloseKey)
//   DeleteClassesKey             delete a key          (RegDeleteKeyW)
//   QueryClassesValue            read one value        (RegQueryValueExW)
//   ListClassesKey               subkeys and values    (RegEnumKeyExW, RegEnumValueW)
//
// Semantics shared by every build:
// - A key path is a backslash-separated list of names below the root, such
//   as "CLSID\{...}\InprocServer32". No name may be empty or longer than
//   255 UTF-16 units, and names must be well-formed UTF-16.
// - Names of keys and values compare without regard to case, and keep the
//   case they were first written with.
// - A key that has subkeys cannot be deleted; deleting a missing key fails.
// - An open key stays bound to the key it opened: if another caller deletes
//   that key meanwhile, setting a value through the handle fails, even when
//   a key of the same name has been made again since.
// - Every call is atomic and safe against other threads and processes: it
//   changes everything it set out to change or nothing, and concurrent
//   callers wait for each other instead of failing.
//
// On Linux the registry is a file of the project's own (see RegistryLocation).
#ifndef KD_PLATFORM_REGISTRY_H
#define KD_PLATFORM_REGISTRY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kd_ogg_reader/com_base.h"
#include "platform/unicode.h"

namespace kdplatform {

// The outcomes that callers tell apart.
enum class RegistryStatus {
    kOk,
    kNotFound,          // no such key or value
    kHasSubkeys,        // DeleteClassesKey: the key still has subkeys
    kKeyDeleted,        // the key behind an open handle was deleted meanwhile
    kInvalidArgument,   // malformed path or name, null data, or no open key
    kStoreUnavailable,  // the registry could not be found, opened, read or written
    kOutOfMemory,
};

// A short English text for a status, for messages.
const char* RegistryStatusText(RegistryStatus status);

// The value type that SetStringValue writes (REG_SZ).
constexpr uint32_t kRegistryStringType = 1;

// An open key below the classes root. Closed by Close or when it goes.
class RegistryKey {
public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;

    // Opens the key at `path` below the classes root, creating it and any
    // missing key above it. Closes a key this object held before. On
    // failure nothing is created and the object holds no key.
    RegistryStatus Create(const KDWCHAR* path) noexcept;

    // Sets the value `valueName` (null or empty: the key's default value) to
    // `byteSize` bytes of UTF-16 text at `data`, stored as given: the size
    // includes the terminating zero character when the text is to have one.
    RegistryStatus SetStringValue(const KDWCHAR* valueName, const KDWCHAR* data, uint32_t byteSize) noexcept;

    void Close() noexcept;
    bool IsOpen() const { return state_ != nullptr; }

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Deletes the key at `path` below the classes root, with its values. Fails
// with kNotFound when there is no such key and with kHasSubkeys when it has
// subkeys, changing nothing.
RegistryStatus DeleteClassesKey(const KDWCHAR* path) noexcept;

// One value of a key.
struct RegistryValue {
    WideString name;                  // empty: the key's default value
    uint32_t type = 0;                // kRegistryStringType for what this layer writes
    std::vector<unsigned char> data;  // the bytes exactly as they were set
};

// The value `valueName` (null or empty: the default value) of the key at
// `path`. kNotFound when the key or the value does not exist.
RegistryStatus QueryClassesValue(const KDWCHAR* path, const KDWCHAR* valueName, RegistryValue& value) noexcept;

// What a key holds, read in one consistent view.
struct RegistryKeyListing {
    WideString path;                    // the key's path as its names were written
    std::vector<WideString> subkeys;    // its direct subkeys, ordered by name
    std::vector<RegistryValue> values;  // its values, ordered by name
};

// Lists the key at `path`. kNotFound when there is no such key.
RegistryStatus ListClassesKey(const KDWCHAR* path, RegistryKeyListing& listing) noexcept;

// Where the registry lives, for messages (UTF-8). On Linux the store file:
// $KD_REGISTRY_FILE, else $XDG_CONFIG_HOME/kaldo/registry.db, else
// ~/.config/kaldo/registry.db. Empty when no location can be found.
std::string RegistryLocation();

}  // namespace kdplatform

#endif
