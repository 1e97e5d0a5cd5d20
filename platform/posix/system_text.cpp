// system_text.cpp (POSIX) - system text is UTF-8 in 8-bit strings.
#include "platform/system_text.h"

#include <cstring>

#include "platform/unicode.h"

namespace kdplatform {

// False when EncodeUtf8Strict refuses the text; SystemTextFromWideLenient has no such result to
// report and gives back whatever string the lenient encoder makes.
bool SystemTextFromWide(const KDWCHAR* text, std::size_t count, SystemString& out) {
    return EncodeUtf8Strict(text, count, out);
}

SystemString SystemTextFromWideLenient(const KDWCHAR* text, std::size_t count) {
    return EncodeUtf8Lenient(text, count);
}

// Null gives an empty string; otherwise the bytes up to the first NUL are copied without being
// checked as UTF-8.
SystemString SystemTextFromUtf8(const char* text) { return text != nullptr ? SystemString(text) : SystemString(); }

std::locale Utf8FileLocale(const std::locale& base) { return base; }

}  // namespace kdplatform
