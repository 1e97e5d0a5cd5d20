// wide_format.h - printf-style formatting into UTF-16 text.
//
// Stands in for the Windows C runtime's wide vsnprintf, with its rules for
// conversions and size prefixes, which differ from the C standard's:
//
//   "%s", "%ls", "%ws"  wide (UTF-16) text     "%S", "%hs"  byte text
//   "%c", "%lc", "%wc"  wide character (int)   "%C", "%hc"  byte character
//   "%I64d", "%lld"     64-bit integer         "%ld", "%I32d" 32-bit integer
//   "%Id", "%zd"        pointer-sized integer  "%p" 16 upper-case hex digits
//   "%n"                stores the count of code units written so far
//
// A null text prints "(null)". Byte text and byte characters are decoded
// from the system ANSI code page; invalid bytes become U+FFFD. Floating
// point conversions ("e", "E", "f", "F", "g", "G", "a", "A") take a double
// ("L" is ignored: long double is double there; "F", "L" and "N" before
// another conversion letter are size prefixes without effect) and print as the C library
// does in the current locale. The "0" flag pads text and characters with
// zeros, as that runtime does. A conversion character that is not one of
// the above is copied to the output as it stands, and so is a "%" at the
// end of the format.
#ifndef KD_PLATFORM_WIDE_FORMAT_H
#define KD_PLATFORM_WIDE_FORMAT_H

#include <cstdarg>
#include <cstddef>

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

// Formats `format` with `args` into `dest`, writing at most `destCount`
// code units including the terminating NUL: the output is cut short when it
// does not fit and, when `destCount` > 0, always terminated. With
// `destCount` 0, `dest` may be null and nothing is written.
//
// Returns the length of the complete output without the terminator, even
// when it was cut short, so that a caller can measure first; -1 when that
// length does not fit in an int or memory ran out, or `format` is null.
int FormatWide(KDWCHAR* dest, std::size_t destCount, const KDWCHAR* format, va_list args);

}  // namespace kdplatform

#endif
