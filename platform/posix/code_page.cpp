// code_page.cpp (POSIX) - UTF-8 for the system code pages and 65001, iconv
// for the rest (see code_page.h).
//
// Both directions convert the whole input into a scratch string first and
// then copy it out, so that measuring and converting give the same count
// and a destination that is too small is never written at all.
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/unicode.h"

namespace kdplatform {
namespace {

// iconv's name of a code page; empty when the number names none.
std::string IconvName(int codePage) {
    struct Named {
        int codePage;
        const char* name;
    };
    // The numbers whose iconv name is not "CP" and the number.
    static const Named kNamed[] = {
        {20127, "ANSI_X3.4-1968"}, {20866, "KOI8-R"},      {21866, "KOI8-U"},     {28591, "ISO-8859-1"},
        {28592, "ISO-8859-2"},     {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},
        {28596, "ISO-8859-6"},     {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},
        {28603, "ISO-8859-13"},    {28605, "ISO-8859-15"}, {51932, "EUC-JP"},     {51949, "EUC-KR"},
        {54936, "GB18030"},        {65000, "UTF-7"},       {2, "MACINTOSH"},      {10000, "MACINTOSH"},
        {50220, "ISO-2022-JP"},
    };
    if (codePage <= 0) return std::string();
    for (const Named& n : kNamed)
        if (n.codePage == codePage) return n.name;
    char name[24];
    std::snprintf(name, sizeof name, "CP%d", codePage);
    return name;
}

// The system's own code pages: ANSI (0), OEM (1) and the thread's ANSI
// (3) are all the locale's UTF-8 here. The Mac code page (2) is Mac Roman.
bool IsSystemCodePage(int codePage) { return codePage == kCodePageAnsi || codePage == 1 || codePage == 3; }

constexpr const char* kUtf16Native = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`. At a sequence that cannot be converted,
    // `replacement` is appended and `skip(position)` input bytes are passed
    // over. Returns false only when iconv fails for another reason.
    template <typename Skip>
    bool Run(const char* in, std::size_t inLeft, const std::string& replacement, Skip skip, std::string& out) {
        out.clear();
        char buffer[1024];
        const char* const start = in;
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t r = iconv(cd_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ: a sequence iconv cannot convert; EINVAL: an incomplete
            // sequence at the end of the input.
            if (errno != EILSEQ && errno != EINVAL) return false;
            out += replacement;
            std::size_t n = skip(static_cast<std::size_t>(in - start));
            if (n > inLeft) n = inLeft;
            in += n;
            inLeft -= n;
        }
        // Back to the initial shift state, for the stateful encodings.
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

bool DecodeWithIconv(int codePage, const char* bytes, std::size_t count, std::u16string& out) {
    std::string name = IconvName(codePage);
    if (name.empty()) return false;
    Iconv cd(kUtf16Native, name.c_str());
    if (!cd.ok()) return false;
    std::string raw;
    const char16_t replacement = 0xFFFD;
    std::string rep(reinterpret_cast<const char*>(&replacement), sizeof replacement);
    if (!cd.Run(
            bytes, count, rep, [](std::size_t) { return std::size_t{1}; }, raw))
        return false;
    out.assign(raw.size() / 2, u'\0');
    std::memcpy(&out[0], raw.data(), out.size() * 2);
    return true;
}

bool EncodeWithIconv(int codePage, const KDWCHAR* text, std::size_t count, std::string& out) {
    std::string name = IconvName(codePage);
    if (name.empty()) return false;
    Iconv cd(name.c_str(), kUtf16Native);
    if (!cd.ok()) return false;
    // A character the code page lacks, or an unpaired surrogate, becomes
    // "?"; a valid surrogate pair is passed over whole.
    auto skip = [text, count](std::size_t byteOffset) -> std::size_t {
        std::size_t i = byteOffset / 2;
        if (i + 1 < count && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            return 4;
        return 2;
    };
    return cd.Run(reinterpret_cast<const char*>(text), count * 2, "?", skip, out);
}

// Count of the input under the rules of the header; false for a bad count.
template <typename Char>
bool InputCount(const Char* input, int count, std::size_t& n) {
    if (input == nullptr || count == 0 || count < -1) return false;
    if (count > 0) {
        n = static_cast<std::size_t>(count);
        return true;
    }
    n = 0;
    while (input[n] != 0) ++n;
    ++n;  // the terminator is converted too
    return true;
}

template <typename Char, typename String>
int CopyOut(const String& converted, Char* dest, int destCount) {
    if (converted.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
    int needed = static_cast<int>(converted.size());
    if (destCount == 0) return needed;
    if (dest == nullptr || destCount < needed) return 0;
    std::memcpy(dest, converted.data(), converted.size() * sizeof(Char));
    return needed;
}

// Both directions: UTF-8 for code pages 0 and 65001, iconv for the rest.
// Running out of memory is a failure, as it is for the system converter.
template <typename In, typename Out, typename Utf8, typename ViaIconv>
int Convert(int codePage, const In* input, int count, Out* dest, int destCount, Utf8 utf8, ViaIconv viaIconv) {
    std::size_t n;
    if (!InputCount(input, count, n) || destCount < 0) return 0;
    try {
        std::basic_string<Out> converted;
        if (IsSystemCodePage(codePage) || codePage == kCodePageUtf8)
            converted = utf8(input, n);
        else if (!viaIconv(codePage, input, n, converted))
            return 0;
        return CopyOut(converted, dest, destCount);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

int MultiByteToWide(int codePage, const char* bytes, int byteCount, KDWCHAR* dest, int destCount) {
    return Convert(codePage, bytes, byteCount, dest, destCount, DecodeUtf8, DecodeWithIconv);
}

int WideToMultiByte(int codePage, const KDWCHAR* text, int count, char* dest, int destSize) {
    return Convert(codePage, text, count, dest, destSize, EncodeUtf8Lenient, EncodeWithIconv);
}

}  // namespace kdplatform
