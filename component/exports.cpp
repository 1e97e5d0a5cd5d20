// exports.cpp - the module's exported entry points.
//
// Each export is a thin C-linkage wrapper; none lets an exception out.
#include "component/exports.h"
#include "component/class_factory.h"
#include "component/host_connection.h"
#include "component/registration.h"

namespace {

// Runs an export body; an exception (none is expected) becomes E_FAIL
// rather than unwinding into the host.
template <typename Body>
HRESULT Guard(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

extern "C" {

KD_EXPORT HRESULT KD_STDCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** result) {
    return Guard([&]() -> HRESULT {
        // The class is compared before anything else, even a null result.
        if (clsid != CLSID_KDOggReader) {
            if (result != nullptr) *result = nullptr;
            return E_INVALIDARG;
        }
        if (result != nullptr) *result = nullptr;
        kdcomponent::CKDDSReaderClass& classObject = kdcomponent::ReaderClassObject();
        if (result == nullptr) return E_POINTER;
        if (iid == IID_IClassFactory || iid == IID_IUnknown) {
            *result = static_cast<IClassFactory*>(&classObject);
            classObject.AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    });
}

KD_EXPORT HRESULT KD_STDCALL DllCanUnloadNow() { return kdcomponent::ModuleIsUnlocked() ? S_OK : S_FALSE; }

KD_EXPORT HRESULT KD_STDCALL DllRegisterServer() {
    return Guard([] { return kdcomponent::RegisterServer(); });
}

KD_EXPORT HRESULT KD_STDCALL DllUnregisterServer() {
    return Guard([] { return kdcomponent::UnregisterServer(); });
}

KD_EXPORT HRESULT KD_STDCALL KDSetHost(IUnknown* host) {
    return Guard([&] { return kdcomponent::SetHost(host); });
}

}  // extern "C"
