// loader.cpp (Windows) - LoadLibraryW and GetProcAddress, and the module's
// version from its VERSIONINFO resource; UTF-8 paths are turned into the
// system's UTF-16 names.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "loader.h"
#include "platform/message_format.h"
#include "platform/unicode.h"

namespace hostkit {
namespace loader {
namespace {

// Opens a DLL, looks up its exports, closes it again, and reports where files lie and which
// version a file records. Paths enter and leave as UTF-8, so the two converters here stand between
// the callers and each Win32 call that takes or gives a name. The void* that Open returns is an
// HMODULE in disguise, and FindExport, LoadedFile and Close cast it back. Failure shows as a null
// pointer or an empty string; only Open also gives a text for it.
std::wstring Wide(const std::string& utf8) { return kdplatform::DecodeUtf8(utf8.data(), utf8.size()); }

std::string Utf8(const wchar_t* text, std::size_t count) { return kdplatform::EncodeUtf8Lenient(text, count); }

}  // namespace

const char kModuleFileName[] = "kd_ogg_reader.dll";

// `error` is written only on failure, so a caller tests the returned pointer, not the text.
void* Open(const std::string& path, std::string& error) {
    // The folder of the module is searched for what it imports, not the
    // program's: as a host loads a plug-in from its own folder.
    HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        // Read before the message is built, since later system calls can overwrite the thread's
        // last error.
        const DWORD code = GetLastError();
        error = path + ": " + kdplatform::SystemMessageLine(code) + " (error " + std::to_string(code) + ")";
    }
    return module;
}

void* FindExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void Close(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

std::string ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // A path that does not fit is cut to the buffer's size, so a count that reaches the last
        // slot means "try again larger". The buffer doubles from 260 to 33280 characters, and a
        // failure there gives up with an empty string.
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size() - 1) {
            std::string exe = Utf8(buffer.data(), n);
            // The separator is kept: "C:\bin\kdogg.exe" gives "C:\bin\". With no separator, npos +
            // 1 wraps to 0 and the result is empty.
            return exe.substr(0, exe.find_last_of("\\/") + 1);
        }
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string LoadedFile(void* module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size() - 1) return Utf8(buffer.data(), n);
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string FileVersion(const std::string& path) {
    const std::wstring file = Wide(path);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return std::string();
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return std::string();
    struct Translation {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    UINT bytes = 0;
    // The pointer received points into `data`, which must therefore outlive each use of it. Only
    // the first language and code page pair is used, so at least one whole pair has to be there.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes) ||
        bytes < sizeof(Translation))
        return std::string();
    wchar_t key[64];
    // The string table is named by both numbers as four hex digits each: 0x0409 and 0x04B0 give
    // "040904b0".
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[0].language,
             translations[0].codePage);
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &length) || length == 0)
        return std::string();
    // Stops at the first null character, so a terminator counted in `length` does not end up in
    // the version.
    return Utf8(text, wcsnlen(text, length));
}

}  // namespace loader
}  // namespace hostkit
