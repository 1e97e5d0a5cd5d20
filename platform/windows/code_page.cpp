// code_page.cpp (Windows) - the system's converter, called without flags
// (see code_page.h).
//
// The system converter writes what fits into a destination that is too
// small before it fails; this layer promises to leave such a destination
// untouched, so a conversion into a buffer is measured first.
//
// A text of count -1 is converted without its terminator, which is then
// added here: Wine's UTF-8 decoder takes the terminator into a cut sequence
// at the end ("a\xE9" gives "a" U+FFFD and no NUL), and callers rely on
// the terminator being there and counted.
#include "platform/code_page.h"

#include <windows.h>

#include <climits>

namespace kdplatform {
namespace {

bool ValidInput(const void* input, int count, const void* dest, int destCount) {
    if (input == nullptr || count == 0 || count < -1 || destCount < 0) return false;
    return destCount == 0 || dest != nullptr;
}

// Measures, then converts into `dest` when it fits. `convert(count, out,
// outCount)` is the system call for `count` input units.
template <typename In, typename Out, typename Convert>
int Run(const In* input, int count, Out* dest, int destCount, Convert convert) {
    if (!ValidInput(input, count, dest, destCount)) return 0;
    std::size_t length = 0;
    if (count == -1)
        while (input[length] != 0) ++length;
    // The empty text goes to the system whole: it checks the code page.
    const bool terminated = count == -1 && length > 0;
    if (terminated) {
        if (length > static_cast<std::size_t>(INT_MAX - 1)) return 0;
        count = static_cast<int>(length);
    }
    int needed = convert(count, static_cast<Out*>(nullptr), 0);
    if (needed <= 0 || needed > INT_MAX - 1) return 0;
    const int total = needed + (terminated ? 1 : 0);
    if (destCount == 0) return total;
    if (total > destCount) return 0;
    if (convert(count, dest, needed) != needed) return 0;
    if (terminated) dest[needed] = 0;
    return total;
}

}  // namespace

int MultiByteToWide(int codePage, const char* bytes, int byteCount, KDWCHAR* dest, int destCount) {
    if (codePage < 0) return 0;
    const UINT page = static_cast<UINT>(codePage);
    return Run(bytes, byteCount, dest, destCount, [&](int count, KDWCHAR* out, int outCount) {
        return MultiByteToWideChar(page, 0, bytes, count, out, outCount);
    });
}

int WideToMultiByte(int codePage, const KDWCHAR* text, int count, char* dest, int destSize) {
    if (codePage < 0) return 0;
    const UINT page = static_cast<UINT>(codePage);
    return Run(text, count, dest, destSize, [&](int units, char* out, int outSize) {
        return WideCharToMultiByte(page, 0, text, units, out, outSize, nullptr, nullptr);
    });
}

}  // namespace kdplatform
