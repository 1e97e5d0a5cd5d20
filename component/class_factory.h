// class_factory.h - the class object and the module lock count.
#ifndef KD_COMPONENT_CLASS_FACTORY_H
#define KD_COMPONENT_CLASS_FACTORY_H

#include <atomic>
#include <cstdint>

#include "kd_ogg_reader/kd_ogg_reader.h"

namespace kdcomponent {

// Makes a new object and returns its primary interface with reference
// count 0, or null when memory is exhausted.
using Creator = IUnknown* (*)();

// The process-wide class object of one served class. It lives until the
// module unloads; no operation deletes it, and its end frees nothing.
class CKDDSReaderClass final : public IClassFactory {
public:
    explicit constexpr CKDDSReaderClass(Creator creatorFunction) : refCount(0), creator(creatorFunction) {}

    HRESULT KD_STDCALL QueryInterface(REFIID iid, void** result) override;
    ULONG KD_STDCALL AddRef() override;
    ULONG KD_STDCALL Release() override;
    HRESULT KD_STDCALL CreateInstance(IUnknown* outer, REFIID iid, void** result) override;
    HRESULT KD_STDCALL LockServer(BOOL lock) override;

private:
    std::atomic<int32_t> refCount;
    Creator creator;
};

// The reader's class object, made ready on first use (thread-safe).
CKDDSReaderClass& ReaderClassObject();

// True when nothing holds the module: DllCanUnloadNow's answer.
bool ModuleIsUnlocked();

}  // namespace kdcomponent

#endif
