// code_page.h - conversion between 8-bit text in a code page and UTF-16.
//
// Stands in for the system's code-page converter, called without flags:
// invalid 8-bit input becomes U+FFFD and a character that the target code
// page lacks becomes its default character ("?"), so conversion fails only
// for an unknown code page, bad arguments or a buffer that is too small.
//
// Code pages are the Windows numbers. Code page 0 (the system ANSI code
// page), the OEM and thread code pages 1 and 3, and 65001 are UTF-8 on
// Linux; every other number goes through the C library's iconv ("CP1252",
// "CP932", ..., the ISO-8859 numbers, and Mac Roman for 2 and 10000).
#ifndef KD_PLATFORM_CODE_PAGE_H
#define KD_PLATFORM_CODE_PAGE_H

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

constexpr int kCodePageAnsi = 0;
constexpr int kCodePageUtf8 = 65001;

// Converts `byteCount` bytes of `bytes` in `codePage` to UTF-16.
// A `byteCount` of -1 converts up to and including the terminating NUL, and
// the result then counts the terminator too; otherwise exactly that many
// bytes are converted (NUL bytes included) and no terminator is added.
// With `destCount` 0 nothing is written and the result is the number of
// code units the conversion needs. Otherwise the result is the number of
// code units written to `dest`; when they do not fit in `destCount`, the
// result is 0 and `dest` is left untouched. 0 also means failure: a null
// source, a `byteCount` of 0 or below -1, or an unknown code page.
int MultiByteToWide(int codePage, const char* bytes, int byteCount, KDWCHAR* dest, int destCount);

// The other direction, by the same rules: `count` code units of `text`
// (-1: up to and including the NUL), result in bytes. Unpaired surrogates
// become U+FFFD in UTF-8 and the default character elsewhere.
int WideToMultiByte(int codePage, const KDWCHAR* text, int count, char* dest, int destSize);

}  // namespace kdplatform

#endif
