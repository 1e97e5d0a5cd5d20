// class_factory.cpp - CKDDSReaderClass and the module lock count.
#include "component/class_factory.h"

#include "reader/ogg_reader.h"

namespace kdcomponent {
namespace {

// Moved by a class object's first reference and its last release, and by
// LockServer; live readers do not hold the module. Only its value matters,
// never the order of other memory around it, so relaxed operations suffice.
std::atomic<int32_t> moduleLockCount{0};

bool AnswersClassFactory(REFIID iid) { return iid == IID_IClassFactory || iid == IID_IUnknown; }

}  // namespace

HRESULT CKDDSReaderClass::QueryInterface(REFIID iid, void** result) {
    if (result == nullptr) return E_POINTER;
    if (!AnswersClassFactory(iid)) {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    *result = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

// The class object is never destroyed, so its count needs no ordering
// either: only the 0-to-1 and 1-to-0 transitions move the lock count.
ULONG CKDDSReaderClass::AddRef() {
    int32_t count = refCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count == 1) moduleLockCount.fetch_add(1, std::memory_order_relaxed);
    return static_cast<ULONG>(count);
}

ULONG CKDDSReaderClass::Release() {
    int32_t count = refCount.fetch_sub(1, std::memory_order_relaxed) - 1;
    if (count == 0) moduleLockCount.fetch_sub(1, std::memory_order_relaxed);
    return static_cast<ULONG>(count);
}

HRESULT CKDDSReaderClass::CreateInstance(IUnknown* outer, REFIID iid, void** result) {
    // The result pointer is the one thing checked before writing it.
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* object = creator();
    if (object == nullptr) return E_OUTOFMEMORY;
    // The new object starts at 0: this bracket leaves the caller holding the
    // only reference, or destroys the object when QueryInterface refuses.
    object->AddRef();
    HRESULT hr = object->QueryInterface(iid, result);
    object->Release();
    return hr;
}

HRESULT CKDDSReaderClass::LockServer(BOOL lock) {
    if (lock)
        moduleLockCount.fetch_add(1, std::memory_order_relaxed);
    else
        moduleLockCount.fetch_sub(1, std::memory_order_relaxed);
    return S_OK;
}

CKDDSReaderClass& ReaderClassObject() {
    // A function-local static: thread-safe one-time initialisation. Its
    // destructor is trivial, so unloading frees nothing.
    static CKDDSReaderClass classObject(&kdreader::COGGReader::Create);
    return classObject;
}

bool ModuleIsUnlocked() { return moduleLockCount.load(std::memory_order_relaxed) == 0; }

}  // namespace kdcomponent
