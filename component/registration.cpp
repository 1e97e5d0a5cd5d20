// registration.cpp - the registration table and its walk (see
// registration.h).
#include "component/registration.h"

#include <cstdint>
#include <new>

#include "platform/module_info.h"
#include "platform/registry.h"
#include "platform/unicode.h"

namespace kdcomponent {
namespace {

// The class key is written as it stands, lower-case "4fd1" included. The
// class is not the one DllGetClassObject serves. Nothing else is written.
constexpr RegistrationRow kRegistrationTable[] = {
    {KDTEXT("CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}"), nullptr, KDTEXT("KALDO Ogg Reader")},
    {KDTEXT("CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}\\InprocServer32"), nullptr, nullptr},
};
constexpr std::size_t kRegistrationRows = sizeof(kRegistrationTable) / sizeof(kRegistrationTable[0]);

// Sets one row's value through an open key. The size is in bytes and
// includes the terminating zero: (characters + 1) * 2.
bool SetRowValue(kdplatform::RegistryKey& key, const RegistrationRow& row, const kdplatform::WideString& modulePath) {
    const KDWCHAR* text = row.data != nullptr ? row.data : modulePath.c_str();
    std::size_t characters = row.data != nullptr ? kdplatform::WideLength(row.data) : modulePath.size();
    if (characters >= UINT32_MAX / sizeof(KDWCHAR)) return false;
    uint32_t bytes = static_cast<uint32_t>((characters + 1) * sizeof(KDWCHAR));
    return key.SetStringValue(row.valueName, text, bytes) == kdplatform::RegistryStatus::kOk;
}

}  // namespace

HRESULT RegisterRows(const RegistrationRow* rows, std::size_t count, const kdplatform::WideString& modulePath) {
    for (std::size_t i = 0; i < count; ++i) {
        kdplatform::RegistryKey key;
        bool written =
            key.Create(rows[i].keyPath) == kdplatform::RegistryStatus::kOk && SetRowValue(key, rows[i], modulePath);
        key.Close();
        if (!written) {
            // All or nothing: the rollback removes the keys of every row,
            // the last row's first, so a subkey goes before its parent.
            UnregisterRows(rows, count);
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

HRESULT UnregisterRows(const RegistrationRow* rows, std::size_t count) {
    bool failed = false;
    for (std::size_t i = count; i-- > 0;)
        if (kdplatform::DeleteClassesKey(rows[i].keyPath) != kdplatform::RegistryStatus::kOk) failed = true;
    return failed ? S_FALSE : S_OK;
}

HRESULT RegisterServer() {
    kdplatform::WideString modulePath;
    try {
        modulePath = kdplatform::ModuleFileName(kdplatform::ThisModule());
    } catch (const std::bad_alloc&) {
        return SELFREG_E_CLASS;
    }
    // Without its path the class could not be loaded from the registration;
    // fail before writing anything, and leave an earlier registration be.
    if (modulePath.empty()) return SELFREG_E_CLASS;
    return RegisterRows(kRegistrationTable, kRegistrationRows, modulePath);
}

HRESULT UnregisterServer() { return UnregisterRows(kRegistrationTable, kRegistrationRows); }

}  // namespace kdcomponent
