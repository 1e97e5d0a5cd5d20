// message_format.cpp (POSIX) - the message formatter and system texts
// (see message_format.h).
//
// A va_list can only be read front to back, while inserts may be used in
// any order and more than once. So the format is walked twice: first to
// learn the highest insert number and the type of each insert, then, once
// every argument has been read in order, to produce the text.
#include <cstring>
#include <new>
#include <string>

#include "platform/message_format.h"
#include "platform/unicode.h"
#include "platform/wide_format.h"

namespace kdplatform {
namespace {

constexpr int kMaxInsert = 99;

enum class Slot : unsigned char { kUnused, kPointer, kInt, kInt64 };

// Reads an insert number after "%": one or two digits, the first not 0.
int ReadInsertNumber(const KDWCHAR*& p) {
    if (*p < u'1' || *p > u'9') return 0;
    int n = *p++ - u'0';
    if (*p >= u'0' && *p <= u'9') n = n * 10 + (*p++ - u'0');
    return n;
}

// The printf format of an insert: "!fmt!" after the number, else "s".
// Returns false for an unterminated "!fmt!".
bool ReadInsertFormat(const KDWCHAR*& p, std::u16string& spec) {
    spec.assign(u"%");
    if (*p != u'!') {
        spec += u's';
        return true;
    }
    const KDWCHAR* end = p + 1;
    while (*end != 0 && *end != u'!') ++end;
    if (*end == 0 || end == p + 1) return false;
    spec.append(p + 1, end);
    p = end + 1;
    return true;
}

// How an insert with this printf format is passed; false for floating point.
bool SlotOf(const std::u16string& spec, Slot& slot, int& stars) {
    stars = 0;
    for (KDWCHAR ch : spec) stars += ch == u'*';
    KDWCHAR conversion = spec.back();
    bool wide = spec.find(u"I64") != std::u16string::npos || spec.find(u"ll") != std::u16string::npos;
    switch (conversion) {
        case u's':
        case u'S':
        case u'p':
        case u'n':
            slot = Slot::kPointer;
            return true;
        case u'c':
        case u'C':
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            slot = wide ? Slot::kInt64 : Slot::kInt;
            return true;
        default:
            return false;
    }
}

void Claim(Slot* slots, int index, Slot kind, int& highest) {
    if (index > kMaxInsert) return;
    if (slots[index] == Slot::kUnused) slots[index] = kind;
    if (index > highest) highest = index;
}

int FormatTo(std::u16string& out, const KDWCHAR* format, ...) {
    va_list args, measure;
    va_start(args, format);
    va_copy(measure, args);
    int n = FormatWide(nullptr, 0, format, measure);
    va_end(measure);
    if (n > 0) {
        std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        FormatWide(&out[at], static_cast<std::size_t>(n) + 1, format, args);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(args);
    return n;
}

// Formats one insert with its star arguments.
bool FormatInsert(std::u16string& out, const std::u16string& spec, Slot slot, const uint64_t* values, int index,
                  int stars) {
    auto star = [&](int k) { return static_cast<int>(values[index + 1 + k]); };
    uint64_t v = values[index];
    const KDWCHAR* f = spec.c_str();
    int n;
    auto call = [&](auto value) {
        if (stars == 0) return FormatTo(out, f, value);
        if (stars == 1) return FormatTo(out, f, star(0), value);
        return FormatTo(out, f, star(0), star(1), value);
    };
    if (slot == Slot::kPointer)
        n = call(reinterpret_cast<const void*>(static_cast<uintptr_t>(v)));
    else if (slot == Slot::kInt64)
        n = call(static_cast<long long>(v));
    else
        n = call(static_cast<int>(v));
    return n >= 0;
}

bool Run(const KDWCHAR* format, va_list args, std::u16string& result) {
    Slot slots[kMaxInsert + 3] = {};
    int highest = 0;
    std::u16string spec;
    // First walk: which arguments there are and how each is passed.
    for (const KDWCHAR* p = format; *p != 0;) {
        if (*p++ != u'%') continue;
        int index = ReadInsertNumber(p);
        if (index == 0) {
            if (*p != 0) ++p;
            continue;
        }
        if (!ReadInsertFormat(p, spec)) return false;
        Slot slot;
        int stars;
        if (!SlotOf(spec, slot, stars)) return false;
        Claim(slots, index, slot, highest);
        for (int k = 1; k <= stars; ++k) Claim(slots, index + k, Slot::kInt, highest);
    }
    uint64_t values[kMaxInsert + 3] = {};
    for (int i = 1; i <= highest; ++i) {
        if (slots[i] == Slot::kInt)
            values[i] = static_cast<uint64_t>(static_cast<int64_t>(va_arg(args, int)));
        else if (slots[i] == Slot::kInt64)
            values[i] = static_cast<uint64_t>(va_arg(args, long long));
        else
            values[i] = reinterpret_cast<uintptr_t>(va_arg(args, void*));
    }
    // Second walk: the text.
    for (const KDWCHAR* p = format; *p != 0;) {
        if (*p != u'%') {
            result += *p++;
            continue;
        }
        ++p;
        int index = ReadInsertNumber(p);
        if (index != 0) {
            ReadInsertFormat(p, spec);
            Slot slot;
            int stars;
            SlotOf(spec, slot, stars);
            if (!FormatInsert(result, spec, slot, values, index, stars)) return false;
            continue;
        }
        KDWCHAR escape = *p;
        if (escape == 0) break;
        ++p;
        if (escape == u'0') break;
        if (escape == u'n')
            result += u"\r\n";
        else if (escape == u'r')
            result += u'\r';
        else if (escape == u't')
            result += u'\t';
        else
            result += escape;
    }
    return true;
}

}  // namespace

bool FormatMessageFromString(const KDWCHAR* format, va_list args, std::u16string& out) {
    if (format == nullptr) return false;
    try {
        std::u16string result;
        if (!Run(format, args, result)) return false;
        out.swap(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool LoadSystemMessageText(uint32_t code, std::u16string& out) {
    if (code > 0x7FFFFFFF) return false;
    int error = static_cast<int>(code);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // The C library knows a text for this code (strerror_r itself answers
    // "Unknown error N" for every other number).
    if (strerrordesc_np(error) == nullptr) return false;
#endif
    char buffer[512];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    if (text == nullptr) return false;
    try {
        std::u16string result = DecodeUtf8(text, std::strlen(text));
        result += u"\r\n";
        out.swap(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kdplatform
