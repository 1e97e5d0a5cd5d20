// wide_format.cpp (Windows) - the C runtime's own wide vsnprintf.
//
// _vsnwprintf is the runtime's (msvcrt's) entry point with its conventions:
// "%s" wide and "%S" byte text, "I64", "%p" as 16 hex digits. The C99 form
// vswprintf, which mingw-w64 routes to its own ISO implementation when
// standard conformance is asked for, would read "%s" as byte text.
//
// The runtime neither terminates nor counts a cut-short output, so the
// length is measured first (_vscwprintf) and an output that does not fit is
// made in full in scratch space and cut there.
#include "platform/wide_format.h"

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace kdplatform {

int FormatWide(KDWCHAR* dest, std::size_t destCount, const KDWCHAR* format, va_list args) {
    if (format == nullptr || (dest == nullptr && destCount != 0)) return -1;
    va_list measure;
    va_copy(measure, args);
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length < 0) {
        if (destCount > 0) dest[0] = 0;
        return -1;
    }
    if (destCount == 0) return length;
    const std::size_t whole = static_cast<std::size_t>(length) + 1;
    if (whole <= destCount) {
        _vsnwprintf(dest, whole, format, args);
        dest[length] = 0;
        return length;
    }
    try {
        std::vector<wchar_t> scratch(whole);
        _vsnwprintf(scratch.data(), whole, format, args);
        std::memcpy(dest, scratch.data(), (destCount - 1) * sizeof(wchar_t));
        dest[destCount - 1] = 0;
    } catch (const std::bad_alloc&) {
        dest[0] = 0;
        return -1;
    }
    return length;
}

}  // namespace kdplatform
