// code_page_strings.h - small owning strings for text that crosses a code
// page: KdWString (UTF-16 with the code page it was decoded from) and
// KdAString (8-bit text in a code page), and the conversions they use.
//
// Unlike KdString these are neither shared nor counted: each object owns
// one heap copy of its text, and an empty text is a null pointer inside.
// Code pages are the platform's numbers (0: the system ANSI code page,
// 65001: UTF-8; see platform/code_page.h) plus the pseudo code page 65002,
// 7-bit ASCII in which every other character becomes "?".
//
// A conversion that the platform refuses gives empty text; running out of
// memory throws std::bad_alloc.
#ifndef KD_FRAMEWORK_STRINGS_CODE_PAGE_STRINGS_H
#define KD_FRAMEWORK_STRINGS_CODE_PAGE_STRINGS_H

#include <cstdint>

#include "kd_ogg_reader/com_base.h"

namespace KdOSAL {

constexpr int32_t kCodePageAscii7 = 65002;

// Conversion routines. Each returns a new block allocated with new[] that
// the caller frees with delete[], or null: null or empty input gives null,
// and so does a conversion the platform refuses.
KDWCHAR* DecodeToWide(const char* bytes, int32_t codePage);
char* EncodeFromWide(const KDWCHAR* text, int32_t codePage);
// Equal code pages: the bytes as they are, unchecked.
char* Transcode(const char* bytes, int32_t fromCodePage, int32_t toCodePage);
KDWCHAR* DuplicateWide(const KDWCHAR* text);

class KdBaseString {
public:
    virtual ~KdBaseString();
    // Characters (code units or bytes) before the terminator.
    virtual int32_t Length() const = 0;

protected:
    KdBaseString() = default;
    KdBaseString(const KdBaseString&) = default;
    KdBaseString& operator=(const KdBaseString&) = default;
};

class KdAString;

class KdWString : public KdBaseString {
public:
    explicit KdWString(int32_t codePage = 0);
    KdWString(const KDWCHAR* text);  // code page 0
    KdWString(const char* bytes, int32_t codePage);
    // Decodes the source's text in its code page; a null source gives an
    // empty text with code page 0.
    explicit KdWString(const KdAString* source);
    // The code page and a copy of the text; no edit buffer.
    KdWString(const KdWString& other);
    ~KdWString() override;

    // The code page and the text; an open edit buffer stays open.
    KdWString& operator=(const KdWString& other);
    KdWString& operator=(const KDWCHAR* text);
    KdWString& operator=(const char* bytes);  // decoded in codePage()

    const KDWCHAR* GetText() const;  // never null
    int32_t Length() const override;
    int32_t codePage() const { return codePage_; }

    // Opens an edit buffer for n code units (Length() when n is 0) plus a
    // NUL, holding the text as far as it fits, NULs after it; returns the
    // open one unchanged, whatever n, when there is one. CommitBuffer makes its content, up to the first
    // NUL, the text and closes it; without an open buffer it does nothing.
    KDWCHAR* WritableBuffer(int32_t n);
    void CommitBuffer();

private:
    void ReplaceText(KDWCHAR* text);

    KDWCHAR* text_ = nullptr;
    int32_t codePage_ = 0;
    KDWCHAR* editBuffer_ = nullptr;
};

class KdAString : public KdBaseString {
public:
    KdAString(int32_t codePage, int32_t inputCodePage);
    KdAString(const KDWCHAR* text, int32_t codePage);
    // Transcodes `bytes` from `inputCodePage` into `codePage`.
    KdAString(const char* bytes, int32_t codePage, int32_t inputCodePage);
    // Transcodes the source's text from its code page into `codePage`; both
    // code pages become `codePage`. A null source gives empty text.
    KdAString(const KdAString* source, int32_t codePage);
    // Both code pages and the bytes of the text, unchanged; no edit buffer.
    KdAString(const KdAString& other);
    ~KdAString() override;

    KdAString& operator=(const KdAString& other);
    KdAString& operator=(const KDWCHAR* text);  // encoded into codePage()
    KdAString& operator=(const char* bytes);    // from inputCodePage() into codePage()

    const char* GetText() const;  // never null
    int32_t Length() const override;
    int32_t codePage() const { return codePage_; }
    int32_t inputCodePage() const { return inputCodePage_; }
    // Whether a byte of 0xC0 or above is directly followed by one from 0x80
    // to 0xBF: a hint that the text is UTF-8.
    bool ContainsUtf8Sequence() const;

    // As KdWString's; the buffer's content is in inputCodePage() and is
    // transcoded into codePage() on commit.
    char* WritableBuffer(int32_t n);
    void CommitBuffer();

private:
    void ReplaceText(char* text);

    char* text_ = nullptr;
    int32_t codePage_ = 0;
    int32_t inputCodePage_ = 0;
    char* editBuffer_ = nullptr;
};

// Buffer conversions in the system ANSI code page into a caller's buffer.
// WideToAnsiBuffer converts the whole of `text`, terminator included, and
// returns the platform's count of bytes (the size needed when `dest` is
// null and `destSize` 0; 0 when `destSize` is 0 with a buffer, or when the
// conversion fails or does not fit, in which case `dest` is not written).
int32_t WideToAnsiBuffer(char* dest, const KDWCHAR* text, int32_t destSize);
int32_t AnsiToWideBuffer(KDWCHAR* dest, const char* text, int32_t destCount);
// Convert into `dest` and return it; null for a null text or buffer.
// `dest` holds an empty text when the conversion fails or does not fit.
KDWCHAR* AnsiToWide(KDWCHAR* dest, const char* text, int32_t destCount);
char* WideToAnsi(char* dest, const KDWCHAR* text, int32_t destSize);

}  // namespace KdOSAL

#endif
