// kd_string_format.cpp - KdString::Format: printf-style formatting into the
// string's own record, sized by an estimate made before formatting.
//
// The estimate walks the format once and reads the arguments it needs
// (widths, precisions, texts, doubles for "%f") from a copy of the list.
// It bounds the output of every conversion it knows; for the others
// ("E", "F", "a", "A", and anything the walk cannot judge) the output is
// measured exactly instead. The formatter is always told the size of the
// buffer, and should the output still not fit, the string is formatted
// again at the measured size: nothing is ever written past the record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/strings/kd_string.h"
#include "platform/wide_format.h"

namespace KdOSAL {
namespace {

constexpr int64_t kMaxLength = 2147483646;

struct Estimate {
    int64_t length = 0;
    bool measure = false;  // a conversion whose output the walk cannot bound
    const KDWCHAR* ownText = nullptr;
    bool aliased = false;  // a text argument points into the string itself
};

int64_t ReadDigits(const KDWCHAR*& p) {
    int64_t n = 0;
    while (*p >= KDTEXT('0') && *p <= KDTEXT('9')) {
        n = n * 10 + (*p++ - KDTEXT('0'));
        if (n > kMaxLength) n = kMaxLength;
    }
    return n;
}

int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

// Length of the double printed with "%*.*f" at this width and a precision
// of precision + 6, measured by the C library (the C runtime's own
// estimate printed into a scratch buffer that could be one unit short).
int64_t FixedLength(int64_t width, int64_t precision, double value) {
    int w = static_cast<int>(width > 1000000 ? 1000000 : width);
    int p = static_cast<int>(precision + 6 > 1000000 ? 1000000 : precision + 6);
    int n = std::snprintf(nullptr, 0, "%*.*f", w, p, value);
    return Max(n < 0 ? 0 : n, width);
}

int64_t TextUnits(const KDWCHAR* text) {
    int64_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void Walk(const KDWCHAR* format, va_list args, Estimate& e, bool (*ownsText)(const void*, const KDWCHAR*),
          const void* self) {
    for (const KDWCHAR* p = format; *p != 0; ++p) {
        // Literal text and "%%": as much as the rest of the format.
        if (*p != KDTEXT('%') || *++p == KDTEXT('%')) {
            e.length += TextUnits(p);
            continue;
        }
        if (*p == 0) {  // a "%" that ends the format is printed as it stands
            e.measure = true;
            break;
        }
        int64_t width = 0, precision = 0;
        bool widthTaken = false;
        for (;; ++p) {
            if (*p == KDTEXT('#'))
                e.length += 2;
            else if (*p != KDTEXT('-') && *p != KDTEXT('+') && *p != KDTEXT('0') && *p != KDTEXT(' '))
                break;
        }
        if (*p == KDTEXT('*')) {
            int w = va_arg(args, int);
            width = w < 0 ? -static_cast<int64_t>(w) : w;  // negative: "-" and its size
            widthTaken = true;
            ++p;
        }
        if (!widthTaken) width = ReadDigits(p);
        if (*p == KDTEXT('.')) {
            ++p;
            if (*p == KDTEXT('*')) {
                int given = va_arg(args, int);
                precision = given < 0 ? 0 : given;
                ++p;
            } else {
                precision = ReadDigits(p);
            }
        }
        // Size prefixes: those of the table, then the other ones that the
        // formatter knows, so that the arguments are read as it reads them.
        bool wide64 = false, byteForm = false, wideForm = false;
        if (p[0] == KDTEXT('I') && p[1] == KDTEXT('6') && p[2] == KDTEXT('4')) {
            wide64 = true, p += 3;
        } else if (p[0] == KDTEXT('I') && p[1] == KDTEXT('3') && p[2] == KDTEXT('2')) {
            p += 3;
        } else if (p[0] == KDTEXT('l') && p[1] == KDTEXT('l')) {
            wide64 = true, p += 2;
        } else if (p[0] == KDTEXT('h') && p[1] == KDTEXT('h')) {
            p += 2;
        } else if (*p == KDTEXT('I') || *p == KDTEXT('z') || *p == KDTEXT('j') || *p == KDTEXT('t')) {
            wide64 = true, ++p;
        } else if (*p == KDTEXT('h')) {
            byteForm = true, ++p;
        } else if (*p == KDTEXT('l') || *p == KDTEXT('w')) {
            wideForm = true, ++p;
        } else if ((*p == KDTEXT('F') || *p == KDTEXT('L') || *p == KDTEXT('N')) &&
                   ((p[1] >= KDTEXT('a') && p[1] <= KDTEXT('z')) || (p[1] >= KDTEXT('A') && p[1] <= KDTEXT('Z')))) {
            ++p;  // as the formatter: a lone "F" is the conversion
        }
        int64_t item = 0;
        bool textRow = false;
        switch (*p) {
            case KDTEXT('c'):
            case KDTEXT('C'):
                (void)va_arg(args, int);
                item = 2;
                textRow = true;
                break;
            case KDTEXT('s'):
            case KDTEXT('S'): {
                bool bytes = byteForm || (*p == KDTEXT('S') && !wideForm);
                if (bytes) {
                    const char* text = va_arg(args, const char*);
                    item = text == nullptr ? 6 : Max(1, static_cast<int64_t>(std::strlen(text)));
                } else {
                    const KDWCHAR* text = va_arg(args, const KDWCHAR*);
                    item = text == nullptr ? 6 : Max(1, TextUnits(text));
                    if (text != nullptr && ownsText(self, text)) e.aliased = true;
                }
                textRow = true;
                break;
            }
            case KDTEXT('d'):
            case KDTEXT('i'):
            case KDTEXT('u'):
            case KDTEXT('o'):
            case KDTEXT('x'):
            case KDTEXT('X'):
                if (wide64)
                    (void)va_arg(args, long long);
                else
                    (void)va_arg(args, int);
                item = Max(32, width + precision);
                break;
            case KDTEXT('p'):
                (void)va_arg(args, void*);
                item = Max(32, width + precision);
                break;
            case KDTEXT('e'):
            case KDTEXT('g'):
            case KDTEXT('G'):
                (void)va_arg(args, double);
                item = Max(128, width + precision);
                break;
            case KDTEXT('f'):
                item = FixedLength(width, precision, va_arg(args, double));
                break;
            case KDTEXT('E'):
            case KDTEXT('F'):
            case KDTEXT('a'):
            case KDTEXT('A'):
                // Outside the table: read as the formatter reads them, and
                // measured.
                (void)va_arg(args, double);
                e.measure = true;
                break;
            case KDTEXT('n'):
                (void)va_arg(args, void*);
                break;
            case 0:
                e.measure = true;
                return;
            default:
                e.measure = true;  // printed as it stands
                break;
        }
        if (textRow) {
            if (precision != 0 && item > precision) item = precision;
            item = Max(item, width);
        }
        e.length += item;
        if (e.length > kMaxLength) e.length = kMaxLength + 1;
    }
}

}  // namespace

void KdString::Format(const KDWCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        FormatArgs(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void KdString::FormatArgs(const KDWCHAR* format, va_list args) {
    static const KDWCHAR kNoFormat[] = {0};
    if (format == nullptr) format = kNoFormat;

    Estimate estimate;
    va_list walk;
    va_copy(walk, args);
    Walk(
        format, walk, estimate,
        [](const void* self, const KDWCHAR* text) { return static_cast<const KdString*>(self)->PointsInto(text); },
        this);
    va_end(walk);
    if (PointsInto(format)) estimate.aliased = true;  // s.Format(s): the format is our own text

    int64_t bound = estimate.length;
    if (estimate.measure) {
        va_list measure;
        va_copy(measure, args);
        int exact = kdplatform::FormatWide(nullptr, 0, format, measure);
        va_end(measure);
        if (exact < 0) throw std::bad_alloc();
        bound = Max(bound, exact);
    }
    if (bound > kMaxLength) throw std::bad_alloc();

    // An argument that is this string's own text must survive the
    // formatting, so the output then goes into a record of its own.
    KdString separate;
    KdString& target = estimate.aliased ? separate : *this;

    // An empty output into an empty string: the formatter's terminator
    // must not land in the static empty record.
    KDWCHAR scratch[1];
    bool none = bound == 0 && target.IsEmptyRecord();
    KDWCHAR* buffer = none ? scratch : target.WritableBuffer(static_cast<int32_t>(bound));

    va_list again;
    va_copy(again, args);
    int written = kdplatform::FormatWide(buffer, static_cast<std::size_t>(bound) + 1, format, args);
    if (written > bound) {
        // The estimate fell short after all: format again at the measured size.
        buffer = target.WritableBuffer(written);
        none = false;
        written = kdplatform::FormatWide(buffer, static_cast<std::size_t>(written) + 1, format, again);
    }
    va_end(again);
    if (written < 0) {
        // The formatter ran out of memory half-way: no half-written text.
        if (!none) target.CommitBuffer(0);
        throw std::bad_alloc();
    }
    if (!none) target.CommitBuffer();
    if (estimate.aliased) Swap(separate);
}

void KdString::SetNumber(int32_t value) { Format(KDTEXT("%i"), value); }
void KdString::SetNumber(uint32_t value) { Format(KDTEXT("%u"), value); }
void KdString::SetNumber(double value) { Format(KDTEXT("%f"), value); }
void KdString::SetNumber(float value) { Format(KDTEXT("%f"), static_cast<double>(value)); }
void KdString::SetNumber(int64_t value) { Format(KDTEXT("%I64i"), static_cast<long long>(value)); }

}  // namespace KdOSAL
