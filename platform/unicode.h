// unicode.h - conversions between UTF-8 and UTF-16 that every build needs.
//
// Portable code, the same on every platform: the module's own text is
// UTF-16, Vorbis comments are UTF-8, and on Linux file names and the system
// code page are UTF-8 too.
#ifndef KD_PLATFORM_UNICODE_H
#define KD_PLATFORM_UNICODE_H

#include <cstddef>
#include <string>

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

// UTF-16 text of the boundary's wide type (KDWCHAR).
using WideString = std::basic_string<KDWCHAR>;

// Decodes UTF-8. Every ill-formed sequence becomes U+FFFD, one replacement
// per maximal ill-formed subpart (the recommended practice of the Unicode
// standard, which the Windows converter follows), so decoding never fails.
WideString DecodeUtf8(const char* bytes, std::size_t count);

// Encodes UTF-16 as UTF-8. Returns false, leaving `out` unspecified, when
// the text holds an unpaired surrogate: such a text names no file.
bool EncodeUtf8Strict(const KDWCHAR* text, std::size_t count, std::string& out);

// Encodes UTF-16 as UTF-8, turning every unpaired surrogate into U+FFFD.
std::string EncodeUtf8Lenient(const KDWCHAR* text, std::size_t count);

// Length of a NUL-terminated UTF-16 text; 0 for null.
std::size_t WideLength(const KDWCHAR* text);

}  // namespace kdplatform

#endif
