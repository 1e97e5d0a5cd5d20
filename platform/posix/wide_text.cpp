// wide_text.cpp (POSIX) - UTF-16 through the C library's 32-bit wchar_t
// functions (see wide_text.h).
#include "platform/wide_text.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>

namespace kdplatform {
namespace {

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The text as wchar_t, surrogate pairs joined; an unpaired surrogate is
// passed on as it is.
std::wstring Widen(const KDWCHAR* text) {
    std::wstring out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        uint32_t u = text[i];
        if (IsHigh(u) && IsLow(text[i + 1])) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // Reading text[i + 1] stays within the text, because text[i] is not the NUL.
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

int Sign(long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

KDWCHAR MapUnit(KDWCHAR ch, wint_t (*map)(wint_t)) {
    // Half of a surrogate pair is no character by itself, so it has no case to map.
    if (IsHigh(ch) || IsLow(ch)) return ch;
    wint_t mapped = map(ch);
    // A mapping that leaves the 16-bit range cannot be stored in one unit.
    return mapped <= 0xFFFF ? static_cast<KDWCHAR>(mapped) : ch;
}

std::wstring LowerWide(const KDWCHAR* text) {
    std::wstring wide = Widen(text);
    for (wchar_t& ch : wide) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    return wide;
}

bool ValidBase(int base) { return base == 0 || (base >= 2 && base <= 36); }

}  // namespace

bool IsWideSpace(KDWCHAR ch) { return std::iswspace(ch) != 0; }
KDWCHAR ToWideUpper(KDWCHAR ch) { return MapUnit(ch, std::towupper); }
KDWCHAR ToWideLower(KDWCHAR ch) { return MapUnit(ch, std::towlower); }

// Compares unit by unit after lowering, ordered by code value and not by the locale's collation.
// Null counts as empty, and letters stored as surrogate pairs are compared with their case.
int CompareNoCase(const KDWCHAR* a, const KDWCHAR* b) {
    static const KDWCHAR kEmpty[] = {0};
    if (a == nullptr) a = kEmpty;
    if (b == nullptr) b = kEmpty;
    for (;; ++a, ++b) {
        KDWCHAR x = ToWideLower(*a), y = ToWideLower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int CompareCollated(const KDWCHAR* a, const KDWCHAR* b) {
    // Both temporary strings live until the whole expression is done, so the pointers stay valid
    // during the call. Null compares as empty.
    return Sign(std::wcscoll(Widen(a).c_str(), Widen(b).c_str()));
}

int CompareCollatedNoCase(const KDWCHAR* a, const KDWCHAR* b) {
    return Sign(std::wcscoll(LowerWide(a).c_str(), LowerWide(b).c_str()));
}

int32_t ParseLong(const KDWCHAR* text, int base) {
    if (!ValidBase(base)) return 0;
    std::wstring wide = Widen(text);
    long v = std::wcstol(wide.c_str(), nullptr, base);
    // long may be wider than 32 bits, so larger values are limited here: "3000000000" gives
    // INT32_MAX. Text without a number gives 0.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint32_t ParseULong(const KDWCHAR* text, int base) {
    if (!ValidBase(base)) return 0;
    std::wstring wide = Widen(text);
    const wchar_t* p = wide.c_str();
    while (std::iswspace(static_cast<wint_t>(*p))) ++p;
    bool negative = false;
    // The sign is taken off here so that the range check sees the bare magnitude. wcstoull would
    // accept blanks and a sign of its own, so "--5" and "- 5" are turned away below.
    if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
    // The digits must follow the sign directly.
    if (*p == L'-' || *p == L'+' || std::iswspace(static_cast<wint_t>(*p))) return 0;
    // wcstoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // mistaken for a new one.
    errno = 0;
    unsigned long long magnitude = std::wcstoull(p, nullptr, base);
    if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
    uint32_t value = static_cast<uint32_t>(magnitude);
    // A minus wraps modulo 2^32: "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

// Out-of-range text gives the nearest int64_t limit, and text without digits gives 0.
int64_t ParseInt64(const KDWCHAR* text) { return std::wcstoll(Widen(text).c_str(), nullptr, 10); }

// The decimal point expected is that of the current C locale.
double ParseDouble(const KDWCHAR* text) { return std::wcstod(Widen(text).c_str(), nullptr); }

}  // namespace kdplatform
