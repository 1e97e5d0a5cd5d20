// system_text.h - the text type of the system's file names and
// environment, which is also the text type of the logging library as it is
// built for the system.
//
// Linux names files with bytes (UTF-8 by convention) and the logging
// library is its 8-bit build there; Windows names files in UTF-16 and the
// library is built for wchar_t. SystemString is that type on each build, so
// that paths pass between the system and the library as they are, and the
// framework converts only at these few seams.
#ifndef KD_PLATFORM_SYSTEM_TEXT_H
#define KD_PLATFORM_SYSTEM_TEXT_H

#include <cstddef>
#include <locale>
#include <string>

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

#if defined(_WIN32)
using SystemChar = wchar_t;
#else
using SystemChar = char;
#endif
using SystemString = std::basic_string<SystemChar>;

// `count` units of the module's UTF-16 text as system text. False when the
// text can name no file (an unpaired surrogate on Linux); Windows takes
// every text as it is.
bool SystemTextFromWide(const KDWCHAR* text, std::size_t count, SystemString& out);

// The same for display: what cannot be represented becomes U+FFFD.
SystemString SystemTextFromWideLenient(const KDWCHAR* text, std::size_t count);

// UTF-8 text (such as an exception's message) as system text; ill-formed
// bytes become U+FFFD on Windows and pass through on Linux.
SystemString SystemTextFromUtf8(const char* text);

// `base` with the conversion that a file stream of system text needs to
// write UTF-8 files: on Linux `base` itself (the text already is bytes), on
// Windows `base` with a UTF-16 to UTF-8 converter.
std::locale Utf8FileLocale(const std::locale& base);

}  // namespace kdplatform

#endif
