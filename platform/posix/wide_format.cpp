// wide_format.cpp (POSIX) - the Windows C runtime's wide printf rules on
// top of the C library (see wide_format.h).
//
// Integers, characters and texts are laid out here; floating point values
// go through the C library's narrow snprintf and are widened, so that they
// print exactly as the C library prints them in the current locale.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/unicode.h"
#include "platform/wide_format.h"

namespace kdplatform {
namespace {

// Collects the output: writes what fits into the destination, counts all.
class Sink {
public:
    // A destCount of 0 leaves dest_ null and room_ 0, so output is counted but not stored.
    // Otherwise one unit is kept back for the NUL: a destCount of 10 gives a room_ of 9.
    Sink(KDWCHAR* dest, std::size_t destCount)
        : dest_(destCount ? dest : nullptr), room_(destCount ? destCount - 1 : 0) {}

    void Put(KDWCHAR ch) {
        if (total_ < room_) dest_[total_] = ch;
        // The count goes on past room_, since FormatWide returns the length of the full text even
        // when the destination was too small.
        ++total_;
    }
    void Put(const KDWCHAR* text, std::size_t n) {
        // This test also guards the subtraction below, which would wrap around once total_ has
        // passed room_. With room_ 9 and total_ 7, a text of 5 units has 2 copied and total_
        // becomes 12.
        if (total_ < room_) {
            std::size_t fit = room_ - total_ < n ? room_ - total_ : n;
            std::memcpy(dest_ + total_, text, fit * sizeof(KDWCHAR));
        }
        total_ += n;
    }
    // ASCII or, for the locale's decimal point, the system code page.
    void PutNarrow(const char* text, std::size_t n) {
        bool ascii = true;
        for (std::size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
        if (ascii) {
            for (std::size_t i = 0; i < n; ++i) Put(static_cast<KDWCHAR>(text[i]));
        } else {
            // Bytes above ASCII must be decoded together, as one character may span several of
            // them; the total then grows by UTF-16 units, not by bytes.
            std::u16string wide = DecodeUtf8(text, n);
            Put(wide.data(), wide.size());
        }
    }
    void Repeat(KDWCHAR ch, std::size_t n) {
        // The loop ends when the room is used up and the remainder is merely added, so a huge
        // width costs no more time than filling the buffer.
        for (; n > 0 && total_ < room_; --n) dest_[total_++] = ch;
        total_ += n;
    }
    void Finish() {
        // After a cut, total_ lies beyond the buffer, so the NUL goes to room_, the unit the
        // constructor kept back.
        if (dest_ != nullptr) dest_[total_ < room_ ? total_ : room_] = 0;
    }
    std::size_t total() const { return total_; }

private:
    KDWCHAR* dest_;     // null when nothing may be written
    std::size_t room_;  // code units that may be written before the NUL
    std::size_t total_ = 0;
};

// kByte and kWide serve two purposes: for texts and characters they choose the argument's form,
// for integers they mean 16 and 32 bits.
enum class Size { kDefault, kShort, kChar, k32, k64, kByte, kWide };

struct Spec {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Size size = Size::kDefault;
};

bool IsLetter(KDWCHAR ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); }

// Reads decimal digits, saturating instead of overflowing.
int ReadNumber(const KDWCHAR*& p) {
    long long n = 0;
    while (*p >= u'0' && *p <= u'9') {
        n = n * 10 + (*p++ - u'0');
        // Clamping after each digit keeps n * 10 + 9 well inside long long, however many digits
        // follow. Without digits the result is 0, so "%.d" has precision 0.
        if (n > std::numeric_limits<int>::max()) n = std::numeric_limits<int>::max();
    }
    return static_cast<int>(n);
}

// Lays out a text field: `n` code units padded to the width.
void PutField(Sink& out, const Spec& spec, const KDWCHAR* text, std::size_t n) {
    std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    std::size_t pad = width > n ? width - n : 0;
    // The zero flag fills text fields too, but on the left side only: "%05s" with "ab" gives
    // "000ab", while "-" fills with blanks on the right.
    if (!spec.left) out.Repeat(spec.zero ? u'0' : u' ', pad);
    out.Put(text, n);
    if (spec.left) out.Repeat(u' ', pad);
}

void PutInteger(Sink& out, const Spec& spec, KDWCHAR conversion, uint64_t magnitude, bool negative) {
    unsigned base = conversion == u'o' ? 8 : (conversion == u'x' || conversion == u'X' || conversion == u'p') ? 16 : 10;
    const char* digitSet = conversion == u'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // The longest case is a 64-bit value in octal, which takes 22 digits.
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are put out backwards at the end. The value 0 yields none,
    // so its single "0" comes from the default precision of 1 below.
    for (uint64_t v = magnitude; v != 0; v /= base) digits[count++] = digitSet[v % base];
    // Precision 0 prints no digit for the value 0.
    std::size_t precision = spec.precision < 0 ? 1 : static_cast<std::size_t>(spec.precision);
    std::size_t zeros = precision > static_cast<std::size_t>(count) ? precision - count : 0;
    char prefix[3] = {0, 0, 0};
    int prefixLength = 0;
    bool isSigned = conversion == u'd' || conversion == u'i';
    if (isSigned) {
        if (negative)
            prefix[prefixLength++] = '-';
        else if (spec.plus)
            prefix[prefixLength++] = '+';
        else if (spec.space)
            prefix[prefixLength++] = ' ';
    } else if (spec.alt && base == 16 && magnitude != 0 && conversion != u'p') {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = static_cast<char>(conversion);
    } else if (spec.alt && base == 8 && zeros == 0 && (count == 0 || digits[count - 1] != '0')) {
        // The octal "#" form needs one leading zero, unless the precision already supplied one: 8
        // prints as "010", and 0 with precision 0 prints as "0".
        zeros = 1;
    }
    // "%8.4d" with 42 has 2 digits and 2 zeros, so body is 4 and 4 blanks go in front. "%+08d"
    // with 42 has a body of 3, and the 5 units of padding become zeros after the sign.
    std::size_t body = prefixLength + zeros + count;
    std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    std::size_t pad = width > body ? width - body : 0;
    // "0" pads with zeros after the sign, unless a precision or "-" is given.
    bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
    if (!spec.left && !zeroPad) out.Repeat(u' ', pad);
    out.PutNarrow(prefix, prefixLength);
    if (zeroPad) out.Repeat(u'0', pad);
    out.Repeat(u'0', zeros);
    for (int i = count - 1; i >= 0; --i) out.Put(static_cast<KDWCHAR>(digits[i]));
    if (spec.left) out.Repeat(u' ', pad);
}

// Floating point through the C library, flags, width and precision as given.
bool PutDouble(Sink& out, const Spec& spec, KDWCHAR conversion, double value) {
    // The longest format built here is "%", five flags, "*.*", the conversion and the NUL: 11
    // bytes.
    char narrow[32];
    int n = 0;
    narrow[n++] = '%';
    if (spec.left) narrow[n++] = '-';
    if (spec.plus) narrow[n++] = '+';
    if (spec.space) narrow[n++] = ' ';
    if (spec.zero) narrow[n++] = '0';
    if (spec.alt) narrow[n++] = '#';
    // Width and precision travel as arguments, so no numbers need to be written into the format. A
    // precision of -1 can be passed as it is, because snprintf treats a negative one as not given.
    narrow[n++] = '*';
    narrow[n++] = '.';
    narrow[n++] = '*';
    narrow[n++] = static_cast<char>(conversion);
    narrow[n] = 0;
    // Most values fit the stack buffer; longer ones are printed again at
    // their measured size.
    char small[128];
    int length = std::snprintf(small, sizeof small, narrow, spec.width, spec.precision, value);
    if (length < 0) return false;
    // A length equal to the buffer size means the last character was lost to the NUL, so 127 is
    // the longest result taken from here.
    if (static_cast<std::size_t>(length) < sizeof small) {
        out.PutNarrow(small, static_cast<std::size_t>(length));
        return true;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), narrow, spec.width, spec.precision, value);
    out.PutNarrow(text.data(), static_cast<std::size_t>(length));
    return true;
}

// Text and character arguments: byte or wide, by conversion and prefix.
bool IsByteForm(KDWCHAR conversion, Size size) {
    // An explicit prefix outranks the letter. Without one, "%s" and "%c" take wide arguments and
    // "%S" and "%C" take bytes.
    if (size == Size::kByte) return true;
    if (size == Size::kWide) return false;
    return conversion == u'S' || conversion == u'C';
}

// Arguments are fetched in the order width, precision, value, each with the type its conversion
// implies; a mismatch would shift those that follow. The result is -1 when a floating point value
// cannot be printed, and the NUL is left to FormatWide.
int Format(Sink& out, const KDWCHAR* format, va_list args) {
    static const KDWCHAR kNull[] = u"(null)";
    const KDWCHAR* p = format;
    while (*p != 0) {
        if (*p != u'%') {
            out.Put(*p++);
            continue;
        }
        // Remembers the "%", so that an unknown or unfinished conversion can be put out exactly as
        // written.
        const KDWCHAR* start = p++;
        if (*p == u'%') {
            out.Put(u'%');
            ++p;
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat. A "0" met here is a flag and not part of the
        // width, so "%08d" means zero padding and width 8.
        for (;; ++p) {
            if (*p == u'-')
                spec.left = true;
            else if (*p == u'+')
                spec.plus = true;
            else if (*p == u' ')
                spec.space = true;
            else if (*p == u'0')
                spec.zero = true;
            else if (*p == u'#')
                spec.alt = true;
            else
                break;
        }
        if (*p == u'*') {
            ++p;
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                // A negative width from the arguments means "-" and its size.
                spec.left = true;
                // The smallest int has no positive counterpart, so it is replaced by the largest
                // instead of being negated.
                spec.width =
                    spec.width == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -spec.width;
            }
        } else {
            spec.width = ReadNumber(p);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                spec.precision = va_arg(args, int);
                if (spec.precision < 0) spec.precision = -1;
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        // Size prefixes of the Windows runtime, and the C99 ones it accepts.
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            // The longer prefixes are tested before the one-letter ones; if "I" matched first, the
            // "6" of "I64" would be taken for the conversion.
            spec.size = Size::k64, p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            spec.size = Size::k32, p += 3;
        } else if (p[0] == u'I' || p[0] == u'z' || p[0] == u'j' || p[0] == u't') {
            spec.size = Size::k64, ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            spec.size = Size::k64, p += 2;
        } else if (p[0] == u'h' && p[1] == u'h') {
            spec.size = Size::kChar, p += 2;
        } else if (p[0] == u'l' || p[0] == u'w') {
            spec.size = Size::kWide, ++p;  // "long" for integers: 32 bits there
        } else if (p[0] == u'h') {
            spec.size = Size::kByte, ++p;  // "short" for integers
        } else if ((p[0] == u'L' || p[0] == u'F' || p[0] == u'N') && IsLetter(p[1])) {
            ++p;  // no effect; a lone "F" is the conversion itself
        }
        KDWCHAR conversion = *p;
        if (conversion == 0) {
            // The format ended inside a conversion: "abc%5" prints unchanged. Arguments already
            // fetched for "*" stay consumed.
            out.Put(start, static_cast<std::size_t>(p - start));
            break;
        }
        ++p;
        switch (conversion) {
            case u'c':
            case u'C': {
                int value = va_arg(args, int);
                KDWCHAR ch = static_cast<KDWCHAR>(value);
                if (IsByteForm(conversion, spec.size)) {
                    unsigned char byte = static_cast<unsigned char>(value);
                    // A byte from 0x80 up is not a complete UTF-8 sequence by itself. The first
                    // unit of what DecodeUtf8 makes of it is used, so the field stays one unit
                    // wide.
                    ch = byte < 0x80 ? byte : DecodeUtf8(reinterpret_cast<const char*>(&byte), 1)[0];
                }
                // The length is passed explicitly, so a character of value 0 is put out and
                // counted as well. The precision has no effect here.
                PutField(out, spec, &ch, 1);
                break;
            }
            case u's':
            case u'S': {
                // Without a precision only the NUL ends the scan. With one, the limit is tested
                // before the unit is read, so the text need not be terminated.
                std::size_t limit = spec.precision < 0 ? std::numeric_limits<std::size_t>::max()
                                                       : static_cast<std::size_t>(spec.precision);
                if (IsByteForm(conversion, spec.size)) {
                    const char* text = va_arg(args, const char*);
                    if (text == nullptr) {
                        // The precision cuts the substitute as well: 3 leaves "(nu".
                        PutField(out, spec, kNull, limit < 6 ? limit : 6);
                        break;
                    }
                    // The precision counts bytes, so that no byte beyond
                    // it is read; a character cut there becomes U+FFFD.
                    std::size_t n = 0;
                    while (n < limit && text[n] != 0) ++n;
                    std::u16string wide = DecodeUtf8(text, n);
                    // The width is measured in UTF-16 units after decoding, so a character of two
                    // bytes that becomes one unit fills one place.
                    PutField(out, spec, wide.data(), wide.size());
                } else {
                    const KDWCHAR* text = va_arg(args, const KDWCHAR*);
                    if (text == nullptr) text = kNull;
                    std::size_t n = 0;
                    while (n < limit && text[n] != 0) ++n;
                    PutField(out, spec, text, n);
                }
                break;
            }
            case u'd':
            case u'i':
            case u'u':
            case u'o':
            case u'x':
            case u'X': {
                bool isSigned = conversion == u'd' || conversion == u'i';
                int64_t value;
                // Shorter types arrive promoted to int, and "l" means 32 bits here, so a 64-bit
                // argument needs one of the prefixes that set k64.
                if (spec.size == Size::k64)
                    value = va_arg(args, long long);
                else
                    value = va_arg(args, int);
                uint64_t bits = static_cast<uint64_t>(value);
                // The value is cut to 16 bits and then extended by its sign or by zeros: 65535
                // prints as -1 with "%hd", and -1 prints as 65535 with "%hu".
                if (spec.size == Size::kByte) bits = isSigned ? uint64_t(int64_t(int16_t(value))) : uint16_t(value);
                if (spec.size == Size::kChar) bits = isSigned ? uint64_t(int64_t(int8_t(value))) : uint8_t(value);
                // Without this cut the sign extension to 64 bits would show: -1 with "%u" must
                // print 4294967295.
                if (spec.size != Size::k64 && spec.size != Size::kByte && spec.size != Size::kChar)
                    bits = isSigned ? uint64_t(int64_t(int32_t(value))) : uint32_t(value);
                bool negative = isSigned && static_cast<int64_t>(bits) < 0;
                // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
                // magnitude does not fit int64_t.
                PutInteger(out, spec, conversion, negative ? 0 - bits : bits, negative);
                break;
            }
            case u'p': {
                const void* pointer = va_arg(args, const void*);
                Spec p16 = spec;
                // Pointers print with at least 16 digits in upper case and no prefix: 0x1a2b
                // becomes 0000000000001A2B, and null becomes 16 zeros.
                if (p16.precision < 16) p16.precision = 16;
                PutInteger(out, p16, u'p', reinterpret_cast<uintptr_t>(pointer), false);
                break;
            }
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                if (!PutDouble(out, spec, conversion, va_arg(args, double))) return -1;
                break;
            case u'n': {
                void* target = va_arg(args, void*);
                if (target == nullptr) break;
                // The number stored counts the units produced so far, including those that did not
                // fit the destination.
                if (spec.size == Size::k64)
                    *static_cast<long long*>(target) = static_cast<long long>(out.total());
                else if (spec.size == Size::kByte)
                    *static_cast<short*>(target) = static_cast<short>(out.total());
                else
                    *static_cast<int*>(target) = static_cast<int>(out.total());
                break;
            }
            default:
                // An unknown letter is copied with its flags and width, and no value argument is
                // fetched for it.
                out.Put(start, static_cast<std::size_t>(p - start));
                break;
        }
    }
    return 0;
}

}  // namespace

// Returns the length of the full text without the NUL, so a result of destCount or more means the
// output was cut. A null dest with destCount 0 just measures. The result is -1 for bad arguments,
// a failed conversion, lack of memory or a length beyond int.
int FormatWide(KDWCHAR* dest, std::size_t destCount, const KDWCHAR* format, va_list args) {
    if (format == nullptr || (dest == nullptr && destCount != 0)) return -1;
    Sink out(dest, destCount);
    try {
        if (Format(out, format, args) < 0) {
            out.Finish();
            return -1;
        }
    } catch (const std::bad_alloc&) {
        // Decoding and long floating point values allocate memory. When that fails, what was
        // written so far is still terminated.
        out.Finish();
        return -1;
    }
    out.Finish();
    if (out.total() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return -1;
    return static_cast<int>(out.total());
}

}  // namespace kdplatform
