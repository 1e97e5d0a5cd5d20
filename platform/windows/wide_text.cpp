// wide_text.cpp (Windows) - the C runtime's wide-character functions, whose
// wchar_t is a UTF-16 code unit (see wide_text.h).
#include "platform/wide_text.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace kdplatform {
namespace {

const wchar_t kEmpty[] = L"";

const wchar_t* OrEmpty(const KDWCHAR* text) { return text != nullptr ? text : kEmpty; }

int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

bool IsSurrogate(KDWCHAR ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

// The runtime reports an invalid base to its invalid-parameter handler,
// which may end the process: such a base is answered here.
bool ValidBase(int base) { return base == 0 || (base >= 2 && base <= 36); }

}  // namespace

bool IsWideSpace(KDWCHAR ch) { return iswspace(ch) != 0; }
KDWCHAR ToWideUpper(KDWCHAR ch) { return IsSurrogate(ch) ? ch : static_cast<KDWCHAR>(towupper(ch)); }
KDWCHAR ToWideLower(KDWCHAR ch) { return IsSurrogate(ch) ? ch : static_cast<KDWCHAR>(towlower(ch)); }

int CompareNoCase(const KDWCHAR* a, const KDWCHAR* b) { return Sign(_wcsicmp(OrEmpty(a), OrEmpty(b))); }
int CompareCollated(const KDWCHAR* a, const KDWCHAR* b) { return Sign(wcscoll(OrEmpty(a), OrEmpty(b))); }
int CompareCollatedNoCase(const KDWCHAR* a, const KDWCHAR* b) { return Sign(_wcsicoll(OrEmpty(a), OrEmpty(b))); }

int32_t ParseLong(const KDWCHAR* text, int base) {
    if (!ValidBase(base)) return 0;
    return static_cast<int32_t>(wcstol(OrEmpty(text), nullptr, base));
}

uint32_t ParseULong(const KDWCHAR* text, int base) {
    if (!ValidBase(base)) return 0;
    return static_cast<uint32_t>(wcstoul(OrEmpty(text), nullptr, base));
}

int64_t ParseInt64(const KDWCHAR* text) { return _wtoi64(OrEmpty(text)); }

double ParseDouble(const KDWCHAR* text) { return wcstod(OrEmpty(text), nullptr); }

}  // namespace kdplatform
