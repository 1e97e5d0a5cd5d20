// module.cpp - see module.h.
#include "module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/unicode.h"

#ifndef KD_PLUGINDIR_FROM_BINDIR
#define KD_PLUGINDIR_FROM_BINDIR "../lib/kaldo/plugins"
#endif

namespace hostkit {

bool Module::Load(const std::string& path, std::string* error) {
    Unload();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        if (error) *error = dlerror();
        return false;
    }
    DllGetClassObject = reinterpret_cast<KDDllGetClassObjectFn>(dlsym(handle_, "DllGetClassObject"));
    DllCanUnloadNow = reinterpret_cast<KDDllCanUnloadNowFn>(dlsym(handle_, "DllCanUnloadNow"));
    DllRegisterServer = reinterpret_cast<KDDllRegisterServerFn>(dlsym(handle_, "DllRegisterServer"));
    DllUnregisterServer = reinterpret_cast<KDDllUnregisterServerFn>(dlsym(handle_, "DllUnregisterServer"));
    KDSetHost = reinterpret_cast<KDSetHostFn>(dlsym(handle_, "KDSetHost"));
    if (DllGetClassObject == nullptr || DllCanUnloadNow == nullptr || KDSetHost == nullptr) {
        if (error) *error = path + " lacks the module's exports";
        Unload();
        return false;
    }
    return true;
}

void Module::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    DllGetClassObject = nullptr;
    DllCanUnloadNow = nullptr;
    DllRegisterServer = nullptr;
    DllUnregisterServer = nullptr;
    KDSetHost = nullptr;
}

Ref<IKDBasicAudioReaderW> Module::CreateReader(HRESULT* hr) {
    Ref<IClassFactory> factory;
    HRESULT result = DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, factory.Out());
    Ref<IKDBasicAudioReaderW> reader;
    if (SUCCEEDED(result)) result = factory->CreateInstance(nullptr, IID_IKDBasicAudioReaderW, reader.Out());
    if (hr) *hr = result;
    return reader;
}

std::string DefaultModulePath() {
    if (const char* explicitPath = std::getenv("KDOGG_MODULE"); explicitPath && *explicitPath) return explicitPath;
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return "kd_ogg_reader.so";
    exe.resize(static_cast<std::size_t>(n));
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    std::string beside = dir + "kd_ogg_reader.so";
    if (access(beside.c_str(), F_OK) == 0) return beside;
    return dir + KD_PLUGINDIR_FROM_BINDIR "/kd_ogg_reader.so";
}

std::u16string WidePath(const std::string& utf8) { return kdplatform::DecodeUtf8(utf8.data(), utf8.size()); }

HRESULT QueryTextSize(IKDClientServerExchange2* exchange, uint32_t item, uint32_t* bytes) {
    ValueRequest request = {};
    request.size = sizeof request;
    ValueReply reply = {};
    reply.size = sizeof reply;
    reply.item = item;
    reply.valueType = KD_VALUE_TYPE_WIDE_TEXT;
    HRESULT hr = exchange->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, KD_QUERY_FLAG_SIZE);
    if (bytes != nullptr) *bytes = reply.bufferSize;
    return hr;
}

}  // namespace hostkit
