// message_format.cpp (Windows) - FormatMessageW (see message_format.h).
#include "platform/message_format.h"

#include <windows.h>

#include <new>

namespace kdplatform {
namespace {

// The system allocates the text; it is copied out and freed with LocalFree.
bool TakeSystemText(DWORD length, wchar_t* text, WideString& out) {
    bool ok = false;
    if (length > 0 && text != nullptr) {
        try {
            WideString result(text, length);
            out.swap(result);
            ok = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (text != nullptr) LocalFree(text);
    return ok;
}

}  // namespace

bool FormatMessageFromString(const KDWCHAR* format, va_list args, WideString& out) {
    if (format == nullptr) return false;
    wchar_t* text = nullptr;
    va_list inserts;
    va_copy(inserts, args);
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                  reinterpret_cast<wchar_t*>(&text), 0, &inserts);
    va_end(inserts);
    // An empty result is a success with nothing to show ("%0" alone).
    if (length == 0 && text != nullptr && GetLastError() == ERROR_SUCCESS) {
        LocalFree(text);
        out.clear();
        return true;
    }
    return TakeSystemText(length, text, out);
}

bool LoadSystemMessageText(uint32_t code, WideString& out) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    return TakeSystemText(length, text, out);
}

}  // namespace kdplatform
