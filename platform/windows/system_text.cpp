// system_text.cpp (Windows) - system text is UTF-16 in wide strings, the
// module's own form.
#include "platform/system_text.h"

#include <codecvt>
#include <cstring>

#include "platform/unicode.h"

namespace kdplatform {

static_assert(sizeof(wchar_t) == sizeof(KDWCHAR), "wide text is UTF-16 on Windows");

bool SystemTextFromWide(const KDWCHAR* text, std::size_t count, SystemString& out) {
    out.assign(text, count);
    return true;
}

SystemString SystemTextFromWideLenient(const KDWCHAR* text, std::size_t count) { return SystemString(text, count); }

SystemString SystemTextFromUtf8(const char* text) {
    return text != nullptr ? DecodeUtf8(text, std::strlen(text)) : SystemString();
}

std::locale Utf8FileLocale(const std::locale& base) {
    // The standard's UTF-8/UTF-16 facet is deprecated without a successor;
    // it is still the one that file streams of wchar_t take.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return std::locale(base, new std::codecvt_utf8_utf16<wchar_t>);
#pragma GCC diagnostic pop
}

}  // namespace kdplatform
