// unicode.cpp - UTF-8 / UTF-16 conversions (see unicode.h).
#include "platform/unicode.h"

#include <cstdint>

namespace kdplatform {
namespace {

// Converts text between UTF-16 and UTF-8. Both encoders share one loop, which joins surrogate
// pairs into code points and passes each on to be written as bytes; they differ only in whether an
// unpaired surrogate fails or becomes U+FFFD. The decoder has no failure result: it replaces
// ill-formed input and goes on. Lengths are explicit counts, so embedded zeros convert like other
// characters.
constexpr KDWCHAR kReplacement = 0xFFFD;

// Does not check for surrogates or values above U+10FFFF; the caller must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Encodes; `strict` makes an unpaired surrogate a failure instead of U+FFFD.
bool Encode(const KDWCHAR* text, std::size_t count, bool strict, std::string& out) {
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t unit = text[i];
        // The bound on i + 1 comes first, so a high surrogate at the end is never paired with a
        // unit beyond the text.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            char32_t low = text[++i];
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // On failure `out` keeps the text encoded so far, so callers must check the result
            // before using it.
            if (strict) return false;
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return true;
}

}  // namespace

WideString DecodeUtf8(const char* bytes, std::size_t count) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    WideString out;
    // Enough for every input, since no sequence yields more units than it has bytes.
    out.reserve(count);
    std::size_t i = 0;
    while (i < count) {
        unsigned char lead = s[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte
        // (which rules out overlong forms, surrogates and values > U+10FFFF).
        int need;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        while (got < need && j < count) {
            unsigned char b = s[j];
            unsigned char min = got == 0 ? lo : 0x80;
            unsigned char max = got == 0 ? hi : 0xBF;
            // The offending byte is not consumed, because it may start the next character: E2 82
            // 41 gives one U+FFFD, then "A".
            if (b < min || b > max) break;
            cp = (cp << 6) | (b & 0x3F);
            ++j;
            ++got;
        }
        if (got < need) {
            // The lead and the continuation bytes that fitted form one
            // maximal ill-formed subpart.
            out.push_back(kReplacement);
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            // The 20 bits left are split in two: U+1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<KDWCHAR>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<KDWCHAR>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<KDWCHAR>(cp));
        }
        i = j;
    }
    return out;
}

bool EncodeUtf8Strict(const KDWCHAR* text, std::size_t count, std::string& out) {
    return Encode(text, count, true, out);
}

std::string EncodeUtf8Lenient(const KDWCHAR* text, std::size_t count) {
    std::string out;
    Encode(text, count, false, out);
    return out;
}

std::size_t WideLength(const KDWCHAR* text) {
    if (text == nullptr) return 0;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace kdplatform
