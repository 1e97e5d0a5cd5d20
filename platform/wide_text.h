// wide_text.h - the C runtime's wide-character functions for UTF-16 text.
//
// Character classes, case, case-blind comparison, collation and number
// parsing as the C runtime does them in the current locale (the one set
// with setlocale), applied to UTF-16 code units. Texts are NUL-terminated;
// a null text counts as empty.
#ifndef KD_PLATFORM_WIDE_TEXT_H
#define KD_PLATFORM_WIDE_TEXT_H

#include <cstdint>

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

bool IsWideSpace(KDWCHAR ch);  // iswspace
// towupper / towlower of one code unit; a surrogate stays as it is.
KDWCHAR ToWideUpper(KDWCHAR ch);
KDWCHAR ToWideLower(KDWCHAR ch);

// Each result is -1, 0 or 1.
int CompareNoCase(const KDWCHAR* a, const KDWCHAR* b);          // by lower-cased code unit
int CompareCollated(const KDWCHAR* a, const KDWCHAR* b);        // the locale's collation
int CompareCollatedNoCase(const KDWCHAR* a, const KDWCHAR* b);  // the same, case-blind

// Leading white space, a sign and the digits of `base` (0: by prefix), as
// wcstol does. The long of the Windows runtime is 32 bits wide: a value
// out of its range saturates at INT32_MIN/INT32_MAX (ParseLong) or
// UINT32_MAX (ParseULong, where "-n" gives 2^32 - n). Text that is no
// number gives 0, and so does an invalid base.
int32_t ParseLong(const KDWCHAR* text, int base);
uint32_t ParseULong(const KDWCHAR* text, int base);
int64_t ParseInt64(const KDWCHAR* text);  // base 10, saturating
double ParseDouble(const KDWCHAR* text);  // wcstod, the locale's decimal point

}  // namespace kdplatform

#endif
