// module.h - loading the kd_ogg_reader module the way a host does.
//
// Used by the host tool, the tests and the benchmarks: dlopen the module,
// look up its exports, make readers through the class object. Nothing here
// links the module's own objects.
#ifndef KD_TOOLS_HOSTKIT_MODULE_H
#define KD_TOOLS_HOSTKIT_MODULE_H

#include <string>
#include <utility>

#include "kd_ogg_reader/kd_ogg_reader.h"
#include "platform/unicode.h"

namespace hostkit {

// An owned interface reference, released when it goes.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : p_(adopted) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~Ref() { Reset(); }
    void Reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    T* Detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() { Unload(); }

    // dlopen with RTLD_NOW | RTLD_LOCAL (LoadLibraryExW on Windows) and
    // look up the exports. The
    // registration exports may be absent from older builds; the others must
    // be there.
    bool Load(const std::string& path, std::string* error = nullptr);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }
    // The file the loaded module was mapped from, and the version it records
    // (see loader::FileVersion); empty when unknown.
    std::string File() const;
    std::string Version() const;

    KDDllGetClassObjectFn DllGetClassObject = nullptr;
    KDDllCanUnloadNowFn DllCanUnloadNow = nullptr;
    KDDllRegisterServerFn DllRegisterServer = nullptr;
    KDDllUnregisterServerFn DllUnregisterServer = nullptr;
    KDSetHostFn KDSetHost = nullptr;

    // A new reader through the class object, holding the only reference;
    // empty on failure, with the failing result in *hr.
    Ref<IKDBasicAudioReaderW> CreateReader(HRESULT* hr = nullptr);

private:
    void* handle_ = nullptr;
};

// Where a host tool finds the module: $KDOGG_MODULE, else beside the
// executable, else in the installed plug-in folder relative to the
// executable's folder (../lib/kaldo/plugins for the usual layout).
std::string DefaultModulePath();

// The host's path text as the module wants it.
kdplatform::WideString WidePath(const std::string& utf8);

// A host's size query for a text tag (KD_ITEM_ALBUM, KD_ITEM_ARTIST or
// KD_ITEM_TITLE): what QueryValue answers, and in *bytes the size it gave.
HRESULT QueryTextSize(IKDClientServerExchange2* exchange, uint32_t item, uint32_t* bytes = nullptr);

}  // namespace hostkit

#endif
