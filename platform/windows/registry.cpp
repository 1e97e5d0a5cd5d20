// registry.cpp (Windows) - the system registry below HKEY_CLASSES_ROOT.
//
// Each call of registry.h is one system call (or a short read-only walk for
// the listing), so atomicity and the waiting of concurrent callers are the
// system's. Paths are checked against the rule that every build shares
// (registry_path.h) before the system sees them: the system itself would
// take, for example, an empty name between two backslashes as no name.
#include <windows.h>

#include <algorithm>
#include <new>

#include "platform/registry.h"
#include "platform/registry_path.h"

namespace kdplatform {
namespace {

// Null passes because it stands for the key's default value, as an empty name does. A longer name
// than 16383 units, or one with an unpaired surrogate, is refused before any system call.
bool ValidValueName(const KDWCHAR* name) {
    if (name == nullptr) return true;
    std::size_t length = wcslen(name);
    return length <= 16383 && IsWellFormedUtf16(name, length);
}

// The one place where the system's error codes become outcomes.
RegistryStatus StatusOf(LSTATUS error) {
    // Errors not listed, such as ERROR_ACCESS_DENIED or the ERROR_MORE_DATA that ReadValue gives
    // up with, come out as kStoreUnavailable.
    switch (error) {
        case ERROR_SUCCESS:
            return RegistryStatus::kOk;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return RegistryStatus::kNotFound;
        case ERROR_KEY_DELETED:
            return RegistryStatus::kKeyDeleted;
        case ERROR_INVALID_PARAMETER:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
            return RegistryStatus::kInvalidArgument;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return RegistryStatus::kOutOfMemory;
        default:
            return RegistryStatus::kStoreUnavailable;
    }
}

// Owns one handle and closes it on every way out of a scope. Call Open once per object: a second
// call would overwrite key_ and lose the first handle, which is why ListClassesKey makes a new one
// for each level.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    LSTATUS Open(const KDWCHAR* path, REGSAM access) {
        return RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, access, &key_);
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

bool SubkeyCount(HKEY key, DWORD& count) {
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
}

// Ordinal comparison doesn't depend on the user's locale, so a listing sorts the same everywhere.
// A failed comparison returns 0, which counts as not less.
bool LessNoCase(const WideString& a, const WideString& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

bool EqualNoCase(const WideString& a, const WideString& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The subkey names of `key`, as the system keeps them.
LSTATUS EnumerateSubkeys(HKEY key, std::vector<WideString>& names) {
    names.clear();
    wchar_t name[kMaxRegistryKeyNameUnits + 1];
    for (DWORD index = 0;; ++index) {
        // Reset on each turn, since the call replaces it with the length of the name it returned;
        // otherwise a short name would shrink the room offered to the next one.
        DWORD length = kMaxRegistryKeyNameUnits + 1;
        LSTATUS error = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (error != ERROR_SUCCESS) return error;
        names.emplace_back(name, length);
    }
}

// One value by index, or by name when `name` is given (index ignored).
LSTATUS ReadValue(HKEY key, DWORD index, const wchar_t* name, RegistryValue& value) {
    DWORD type = 0, nameLength = 0, dataSize = 0, maxName = 0, maxData = 0;
    LSTATUS error = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                     &maxData, nullptr, nullptr);
    if (error != ERROR_SUCCESS) return error;
    // A value may grow between the measurement and the read: measure again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The system reports the longest name without its terminator, hence the extra unit.
        std::vector<wchar_t> nameBuffer(maxName + 1);
        // Never empty: given a null data pointer, the query would succeed with the size alone and
        // read nothing.
        value.data.assign(maxData > 0 ? maxData : 1, 0);
        dataSize = static_cast<DWORD>(value.data.size());
        if (name != nullptr) {
            error = RegQueryValueExW(key, name, nullptr, &type, value.data.data(), &dataSize);
            if (error == ERROR_SUCCESS) value.name = name;
        } else {
            nameLength = static_cast<DWORD>(nameBuffer.size());
            error =
                RegEnumValueW(key, index, nameBuffer.data(), &nameLength, nullptr, &type, value.data.data(), &dataSize);
            if (error == ERROR_SUCCESS) value.name.assign(nameBuffer.data(), nameLength);
        }
        if (error == ERROR_MORE_DATA) {
            // The lower bound of 256 matters when maxName is 0, which doubling would leave at 0.
            // For data the larger guess wins: if maxData was 8 and the value has grown to 100
            // bytes, dataSize comes back as 100 and beats 16.
            maxName = std::max<DWORD>(maxName * 2, 256);
            maxData = std::max<DWORD>(dataSize, maxData * 2);
            continue;
        }
        if (error != ERROR_SUCCESS) return error;
        value.type = type;
        // The buffer was sized for the largest value in the key, so it is cut to the bytes read:
        // with a largest value of 40 bytes, a 6-byte value ends up with 6.
        value.data.resize(dataSize);
        return ERROR_SUCCESS;
    }
    return ERROR_MORE_DATA;
}

// Keeps an allocation failure from leaving the noexcept functions below, where it would end the
// process. Any exception other than bad_alloc still would.
template <typename Body>
RegistryStatus Contained(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return RegistryStatus::kOutOfMemory;
    }
}

}  // namespace

struct RegistryKey::State {
    HKEY key = nullptr;
    ~State() {
        if (key != nullptr) RegCloseKey(key);
    }
};

// Defaulted here, below the definition of State, because destroying or replacing state_ can run
// State's destructor, which closes the key.
RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

void RegistryKey::Close() noexcept { state_.reset(); }

RegistryStatus RegistryKey::Create(const KDWCHAR* path) noexcept {
    // The earlier key is given up before the path is even checked, so after a failed Create the
    // object holds no key and SetStringValue answers kInvalidArgument.
    Close();
    return Contained([&] {
        std::vector<WideString> names;
        if (!SplitRegistryKeyPath(path, names)) return RegistryStatus::kInvalidArgument;
        auto state = std::make_unique<State>();
        // Opens the key if it exists, otherwise creates it along with any missing parents. The
        // split names serve only as a check; the system gets the whole path.
        LSTATUS error = RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                        nullptr, &state->key, nullptr);
        if (error != ERROR_SUCCESS) {
            // Keeps State's destructor from closing a handle that was never obtained.
            state->key = nullptr;
            return StatusOf(error);
        }
        state_ = std::move(state);
        return RegistryStatus::kOk;
    });
}

// byteSize counts bytes, not characters, and goes to the system unchanged, so it should include
// the terminator: "abc" takes (3 + 1) * 2 = 8. Nothing here allocates, so Contained isn't needed.
RegistryStatus RegistryKey::SetStringValue(const KDWCHAR* valueName, const KDWCHAR* data, uint32_t byteSize) noexcept {
    if (!state_ || data == nullptr || !ValidValueName(valueName)) return RegistryStatus::kInvalidArgument;
    return StatusOf(RegSetValueExW(state_->key, valueName != nullptr && *valueName != 0 ? valueName : nullptr, 0,
                                   REG_SZ, reinterpret_cast<const BYTE*>(data), byteSize));
}

RegistryStatus DeleteClassesKey(const KDWCHAR* path) noexcept {
    return Contained([&] {
        std::vector<WideString> names;
        if (!SplitRegistryKeyPath(path, names)) return RegistryStatus::kInvalidArgument;
        LSTATUS error = RegDeleteKeyW(HKEY_CLASSES_ROOT, path);
        if (error == ERROR_ACCESS_DENIED) {
            // The system refuses a key with subkeys this way; tell that
            // apart from a real lack of rights.
            OpenKey key;
            DWORD subkeys = 0;
            // If the key can't be opened or has no subkeys, the original ERROR_ACCESS_DENIED
            // stands and becomes kStoreUnavailable.
            if (key.Open(path, KEY_READ) == ERROR_SUCCESS && SubkeyCount(key.get(), subkeys) && subkeys > 0)
                return RegistryStatus::kHasSubkeys;
        }
        return StatusOf(error);
    });
}

RegistryStatus QueryClassesValue(const KDWCHAR* path, const KDWCHAR* valueName, RegistryValue& value) noexcept {
    return Contained([&] {
        std::vector<WideString> names;
        if (!SplitRegistryKeyPath(path, names) || !ValidValueName(valueName)) return RegistryStatus::kInvalidArgument;
        OpenKey key;
        LSTATUS error = key.Open(path, KEY_QUERY_VALUE);
        if (error != ERROR_SUCCESS) return StatusOf(error);
        RegistryValue result;
        // A null name becomes "" because ReadValue takes null as a request to read by index. The
        // caller's value is replaced only on success.
        error = ReadValue(key.get(), 0, valueName != nullptr ? valueName : L"", result);
        if (error != ERROR_SUCCESS) return StatusOf(error);
        value = std::move(result);
        return RegistryStatus::kOk;
    });
}

RegistryStatus ListClassesKey(const KDWCHAR* path, RegistryKeyListing& listing) noexcept {
    return Contained([&] {
        std::vector<WideString> names;
        if (!SplitRegistryKeyPath(path, names)) return RegistryStatus::kInvalidArgument;
        RegistryKeyListing result;
        // The path as its names were written: each name as its parent lists it.
        WideString walked;
        // For "foo\bar" stored as "Foo\Bar", the first turn finds "Foo" under the root, the second
        // opens "Foo" and finds "Bar", and walked ends as "Foo\Bar".
        for (const WideString& name : names) {
            OpenKey parent;
            // On the first turn walked is empty and parent stays closed; the predefined root is
            // listed directly and must not be owned by an OpenKey.
            LSTATUS error = walked.empty() ? ERROR_SUCCESS : parent.Open(walked.c_str(), KEY_ENUMERATE_SUB_KEYS);
            if (error != ERROR_SUCCESS) return StatusOf(error);
            std::vector<WideString> siblings;
            error = EnumerateSubkeys(walked.empty() ? HKEY_CLASSES_ROOT : parent.get(), siblings);
            if (error != ERROR_SUCCESS) return StatusOf(error);
            auto found = std::find_if(siblings.begin(), siblings.end(),
                                      [&](const WideString& sibling) { return EqualNoCase(sibling, name); });
            if (found == siblings.end()) return RegistryStatus::kNotFound;
            if (!walked.empty()) walked += L'\\';
            walked += *found;
        }
        OpenKey key;
        LSTATUS error = key.Open(path, KEY_READ);
        if (error != ERROR_SUCCESS) return StatusOf(error);
        result.path = walked;
        error = EnumerateSubkeys(key.get(), result.subkeys);
        if (error != ERROR_SUCCESS) return StatusOf(error);
        for (DWORD index = 0;; ++index) {
            RegistryValue value;
            error = ReadValue(key.get(), index, nullptr, value);
            // Running out of values is the normal end of the loop, so it is tested before the
            // general error check, which would turn it into a failure.
            if (error == ERROR_NO_MORE_ITEMS) break;
            if (error != ERROR_SUCCESS) return StatusOf(error);
            result.values.push_back(std::move(value));
        }
        // The system promises no useful order, so both lists are sorted before listing is
        // replaced; a failure earlier leaves the caller's listing untouched.
        std::sort(result.subkeys.begin(), result.subkeys.end(), LessNoCase);
        std::sort(result.values.begin(), result.values.end(),
                  [](const RegistryValue& a, const RegistryValue& b) { return LessNoCase(a.name, b.name); });
        listing = std::move(result);
        return RegistryStatus::kOk;
    });
}

std::string RegistryLocation() { return "HKEY_CLASSES_ROOT"; }

}  // namespace kdplatform
