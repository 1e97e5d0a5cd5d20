// module.cpp - see module.h.
#include "module.h"

#include <cstdlib>

#include "loader.h"
#include "platform/unicode.h"

#ifndef KD_PLUGINDIR_FROM_BINDIR
// This must be a string literal without a leading slash: DefaultModulePath joins it to a
// neighbouring literal at compile time and appends it to a folder that already ends in a
// separator.
#define KD_PLUGINDIR_FROM_BINDIR "../lib/kaldo/plugins"
#endif

namespace hostkit {

bool Module::Load(const std::string& path, std::string* error) {
    Unload();
    std::string reason;
    handle_ = loader::Open(path, reason);
    if (handle_ == nullptr) {
        if (error) *error = reason;
        return false;
    }
    DllGetClassObject = reinterpret_cast<KDDllGetClassObjectFn>(loader::FindExport(handle_, "DllGetClassObject"));
    DllCanUnloadNow = reinterpret_cast<KDDllCanUnloadNowFn>(loader::FindExport(handle_, "DllCanUnloadNow"));
    DllRegisterServer = reinterpret_cast<KDDllRegisterServerFn>(loader::FindExport(handle_, "DllRegisterServer"));
    DllUnregisterServer = reinterpret_cast<KDDllUnregisterServerFn>(loader::FindExport(handle_, "DllUnregisterServer"));
    KDSetHost = reinterpret_cast<KDSetHostFn>(loader::FindExport(handle_, "KDSetHost"));
    if (DllGetClassObject == nullptr || DllCanUnloadNow == nullptr || KDSetHost == nullptr) {
        if (error) *error = path + " lacks the module's exports";
        Unload();
        return false;
    }
    return true;
}

// Can be called repeatedly. The pointers are cleared because they lead into the module's code;
// readers must be released before this for the same reason.
void Module::Unload() {
    if (handle_ != nullptr) loader::Close(handle_);
    handle_ = nullptr;
    DllGetClassObject = nullptr;
    DllCanUnloadNow = nullptr;
    DllRegisterServer = nullptr;
    DllUnregisterServer = nullptr;
    KDSetHost = nullptr;
}

std::string Module::File() const { return handle_ ? loader::LoadedFile(handle_) : std::string(); }

std::string Module::Version() const {
    std::string file = File();
    return file.empty() ? std::string() : loader::FileVersion(file);
}

Ref<IKDBasicAudioReaderW> Module::CreateReader(HRESULT* hr) {
    Ref<IClassFactory> factory;
    // The module must be loaded, since the pointer is called unchecked. The factory reference is
    // dropped on return, and the reader holds its own.
    HRESULT result = DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, factory.Out());
    Ref<IKDBasicAudioReaderW> reader;
    if (SUCCEEDED(result)) result = factory->CreateInstance(nullptr, IID_IKDBasicAudioReaderW, reader.Out());
    if (hr) *hr = result;
    return reader;
}

std::string DefaultModulePath() {
    // A variable that is set but empty counts as unset.
    if (const char* explicitPath = std::getenv("KDOGG_MODULE"); explicitPath && *explicitPath) return explicitPath;
    const std::string dir = loader::ProgramFolder();
    if (dir.empty()) return loader::kModuleFileName;
    std::string beside = dir + loader::kModuleFileName;
    if (loader::FileExists(beside)) return beside;
    // This last choice is not checked for existence, so a missing module only shows when it is
    // loaded.
    return dir + KD_PLUGINDIR_FROM_BINDIR "/" + loader::kModuleFileName;
}

kdplatform::WideString WidePath(const std::string& utf8) { return kdplatform::DecodeUtf8(utf8.data(), utf8.size()); }

HRESULT QueryTextSize(IKDClientServerExchange2* exchange, uint32_t item, uint32_t* bytes) {
    ValueRequest request = {};
    request.size = sizeof request;
    ValueReply reply = {};
    reply.size = sizeof reply;
    reply.item = item;
    reply.valueType = KD_VALUE_TYPE_WIDE_TEXT;
    HRESULT hr = exchange->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, KD_QUERY_FLAG_SIZE);
    // The size is stored even when the query fails; it is zero unless the callee changed it.
    if (bytes != nullptr) *bytes = reply.bufferSize;
    return hr;
}

}  // namespace hostkit
