// special_folders.cpp (Windows) - the shell's folder routines, the
// temporary folder and the process's executable (see special_folders.h).
//
// SHGetKnownFolderPath is looked up at run time, and only in a shell
// module that is already loaded: the lookup never loads it.
#include <shlobj.h>
#include <windows.h>

#include <cwchar>

#include "platform/special_folders.h"

namespace kdplatform {
namespace {

using KnownFolderFunction = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);

constexpr DWORD kKnownFolderDefaultPath = 0x400;  // KF_FLAG_DEFAULT_PATH

void Clear(KDWCHAR* buffer, uint32_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = 0;
}

}  // namespace

bool GetCsidlFolderPath(int csidl, KDWCHAR* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return false;
    // The shell writes up to MAX_PATH code units: into scratch space, and
    // only what fits the caller's buffer comes out.
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) {
        Clear(buffer, size);
        return false;
    }
    const std::size_t length = wcslen(folder);
    if (length + 1 > size) {
        Clear(buffer, size);
        return false;
    }
    wmemcpy(buffer, folder, length + 1);
    return true;
}

KnownFolderAnswer GetKnownFolderPath(const GUID& folderId, std::basic_string<KDWCHAR>& path) {
    path.clear();
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (shell == nullptr) return KnownFolderAnswer::kUnavailable;
    auto lookup =
        reinterpret_cast<KnownFolderFunction>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    if (lookup == nullptr) return KnownFolderAnswer::kUnavailable;
    PWSTR found = nullptr;
    HRESULT result = lookup(folderId, kKnownFolderDefaultPath, nullptr, &found);
    KnownFolderAnswer answer = KnownFolderAnswer::kNotFound;
    if (result == S_OK) {
        answer = KnownFolderAnswer::kFound;
        if (found != nullptr) path = found;
    }
    // The shell allocates the text on failure too, for some folders.
    if (found != nullptr) CoTaskMemFree(found);
    return answer;
}

uint32_t GetTempFolderPath(KDWCHAR* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // The answer is the length without the terminator when it fits, and
    // the size needed (with it) when it does not.
    DWORD n = GetTempPathW(size, buffer);
    if (n == 0 || n >= size) {
        Clear(buffer, size);
        return 0;
    }
    return n;
}

uint32_t GetExecutableFilePath(KDWCHAR* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // A name that does not fit comes back cut short, filling the buffer.
    DWORD n = GetModuleFileNameW(nullptr, buffer, size);
    if (n == 0 || n >= size) {
        Clear(buffer, size);
        return 0;
    }
    return n;
}

}  // namespace kdplatform
