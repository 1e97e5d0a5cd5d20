// message_format.h - message texts with numbered inserts, and the system's
// texts for error codes.
//
// Stands in for the system's message formatter. A message text may hold:
//   %1 ... %99          the insert of that number, formatted as "%s"
//   %1!fmt! ...         the insert formatted with the printf format "%fmt"
//                       (the rules of wide_format.h); a "*" in fmt takes the
//                       width or precision from the next insert numbers
//   %0                  ends the output (no line end follows)
//   %n                  a line break, "\r\n" as in the system's texts
//   %r, %t              a carriage return, a tab
//   %% and %<other>     that character itself ("%%", "%!", "%.", "% ")
// Floating point inserts are not supported (the system formatter lacks
// them); a message that asks for one fails.
#ifndef KD_PLATFORM_MESSAGE_FORMAT_H
#define KD_PLATFORM_MESSAGE_FORMAT_H

#include <cstdarg>
#include <cstdint>
#include <string>

#include "kd_ogg_reader/com_base.h"
#include "platform/unicode.h"

namespace kdplatform {

// Formats `format` with the inserts in `args`: insert %k is the k-th
// argument after the format, read with the type its format names (text and
// "%p" a pointer, "%c" and the integers an int, or a 64-bit integer with
// "I64"/"ll"); numbers that no insert uses are read as pointers. Returns
// false, leaving `out` unchanged, for a null format, an unterminated
// "!fmt!", a floating point insert, or when memory runs out.
bool FormatMessageFromString(const KDWCHAR* format, va_list args, WideString& out);

// The system's text for error `code` in the neutral language, ending in
// "\r\n" as the system's texts do. On Linux the codes are errno values and
// the texts those of strerror_r in the current locale. Returns false,
// leaving `out` unchanged, for a code the system has no text for.
bool LoadSystemMessageText(uint32_t code, WideString& out);

// The same text as one line of UTF-8 for a tool's message: without the line
// end and the full stop that close the system's texts. Empty for a code the
// system has no text for.
std::string SystemMessageLine(uint32_t code);

}  // namespace kdplatform

#endif
