// code_page.cpp (Windows) - the system's converter, called without flags
// (see code_page.h).
//
// The system converter writes what fits into a destination that is too
// small before it fails; this layer promises to leave such a destination
// untouched, so a conversion into a buffer is measured first.
#include "platform/code_page.h"

#include <windows.h>

namespace kdplatform {
namespace {

bool ValidInput(const void* input, int count, const void* dest, int destCount) {
    if (input == nullptr || count == 0 || count < -1 || destCount < 0) return false;
    return destCount == 0 || dest != nullptr;
}

}  // namespace

int MultiByteToWide(int codePage, const char* bytes, int byteCount, KDWCHAR* dest, int destCount) {
    if (!ValidInput(bytes, byteCount, dest, destCount) || codePage < 0) return 0;
    const UINT page = static_cast<UINT>(codePage);
    int needed = MultiByteToWideChar(page, 0, bytes, byteCount, nullptr, 0);
    if (destCount == 0 || needed == 0) return needed;
    if (needed > destCount) return 0;
    return MultiByteToWideChar(page, 0, bytes, byteCount, dest, destCount);
}

int WideToMultiByte(int codePage, const KDWCHAR* text, int count, char* dest, int destSize) {
    if (!ValidInput(text, count, dest, destSize) || codePage < 0) return 0;
    const UINT page = static_cast<UINT>(codePage);
    int needed = WideCharToMultiByte(page, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (destSize == 0 || needed == 0) return needed;
    if (needed > destSize) return 0;
    return WideCharToMultiByte(page, 0, text, count, dest, destSize, nullptr, nullptr);
}

}  // namespace kdplatform
