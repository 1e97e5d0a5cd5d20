// registration.h - self-registration: the class registration that
// DllRegisterServer writes below the classes root and DllUnregisterServer
// removes again.
#ifndef KD_COMPONENT_REGISTRATION_H
#define KD_COMPONENT_REGISTRATION_H

#include <cstddef>
#include <string>

#include "kd_ogg_reader/kd_ogg_reader.h"
#include "platform/unicode.h"

namespace kdcomponent {

// One row of a registration table: a key below the classes root and the
// text of one REG_SZ value of it.
struct RegistrationRow {
    const KDWCHAR* keyPath;
    const KDWCHAR* valueName;  // null: the key's default value
    const KDWCHAR* data;       // null: the module's full path
};

// Creates or opens each row's key and sets its value, in table order. On
// the first failure deletes the key of every row, from the last row to the
// first, whatever had been written so far, and returns SELFREG_E_CLASS.
// Otherwise S_OK.
HRESULT RegisterRows(const RegistrationRow* rows, std::size_t count, const kdplatform::WideString& modulePath);

// Deletes the key of every row, from the last row to the first, trying
// every row. S_FALSE when a deletion failed (a key that was missing or had
// subkeys), otherwise S_OK.
HRESULT UnregisterRows(const RegistrationRow* rows, std::size_t count);

// DllRegisterServer and DllUnregisterServer on the module's own table.
HRESULT RegisterServer();
HRESULT UnregisterServer();

}  // namespace kdcomponent

#endif
