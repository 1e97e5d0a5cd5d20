// module_info.cpp (Windows) - the DLL's instance handle, recorded by its
// entry point, and GetModuleFileNameW.
//
// DllMain does nothing but record the handle: the loader holds its lock
// while it runs, so anything more (loading, waiting, most of the system)
// could deadlock. Programs that link this code directly have no DllMain
// call; for them the handle is the module that holds this code.
#include <windows.h>

#include <vector>

#include "platform/module_info.h"

namespace {

HINSTANCE g_instance = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    g_instance = instance;
    return TRUE;
}

namespace kdplatform {

ModuleHandle ThisModule() {
    if (g_instance != nullptr) return g_instance;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_instance), &module);
    return module;
}

WideString ModuleFileName(ModuleHandle module) {
    if (module == nullptr || module != ThisModule()) return WideString();
    // The name is cut short, not refused, when the buffer is too small:
    // grow it until the answer leaves room to spare.
    HMODULE handle = static_cast<HMODULE>(const_cast<void*>(module));
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(handle, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return WideString();
        if (n < buffer.size() - 1) return WideString(buffer.data(), n);
        if (buffer.size() >= 32768) return WideString();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace kdplatform
