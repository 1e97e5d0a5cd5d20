// code_page_strings.cpp - KdWString, KdAString and their conversions (see
// code_page_strings.h).
//
// Every new text is built completely before the old one is freed, so an
// out-of-memory exception leaves an object as it was.
#include "framework/strings/code_page_strings.h"

#include <cstring>
#include <memory>
#include <type_traits>

#include "framework/strings/string_heap.h"
#include "platform/code_page.h"

namespace KdOSAL {
namespace {

// Counts units up to the NUL, not characters. The text must not be null; callers that may hold a
// null pointer test it first.
template <typename Char>
std::size_t UnitsOf(const Char* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// A zero-filled block of n units, freed with delete[].
template <typename Char>
Char* NewText(std::size_t n) {
    // The check gets bytes while n counts units: 10 wide units of two bytes each are checked as
    // 20.
    CheckStringAllocation(n * sizeof(Char));
    return new Char[n]();
}

// Here n leaves out the NUL. The block has one unit more, which NewText has already zeroed, so the
// memcpy needs no terminator written after it.
template <typename Char>
Char* CopyOf(const Char* text, std::size_t n) {
    Char* copy = NewText<Char>(n + 1);
    std::memcpy(copy, text, n * sizeof(Char));
    return copy;
}

// The pseudo code page: 7-bit ASCII, every other unit "?".
template <typename To, typename From>
To* Ascii7(const From* text) {
    std::size_t n = UnitsOf(text);
    To* out = NewText<To>(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        auto unit = static_cast<std::make_unsigned_t<From>>(text[i]);
        out[i] = unit < 0x80 ? static_cast<To>(unit) : static_cast<To>('?');
    }
    return out;
}

// Measure, then convert, as the platform converter wants it; null when
// either step answers 0.
template <typename To, typename From, typename Convert>
To* Convert2(const From* text, Convert convert) {
    // The callers pass -1 as the input length, so the count includes the NUL: "abc" in a
    // single-byte code page needs 4. That is why no unit is added to the allocation.
    int needed = convert(text, nullptr, 0);
    if (needed <= 0) return nullptr;
    // Holds the block until the second conversion has succeeded; an early return frees it, and
    // release() hands it to the caller.
    std::unique_ptr<To[]> out(NewText<To>(static_cast<std::size_t>(needed)));
    if (convert(text, out.get(), needed) <= 0) return nullptr;
    return out.release();
}

template <typename Char>
int32_t LengthOf(const Char* text) {
    return text == nullptr ? 0 : static_cast<int32_t>(UnitsOf(text));
}

// The edit buffer: n units (the text's length when n is 0) and a NUL,
// holding as much of the text as fits.
template <typename Char>
Char* OpenEditBuffer(const Char* text, int32_t n) {
    // For "hello", n = 3 gives 4 units holding "hel" and a NUL, n = 10 gives 11 units with the 5
    // letters and zeros after them, and n = 0 gives 6 units with the whole text.
    std::size_t length = text == nullptr ? 0 : UnitsOf(text);
    std::size_t size = n > 0 ? static_cast<std::size_t>(n) : length;
    Char* buffer = NewText<Char>(size + 1);
    if (text != nullptr) std::memcpy(buffer, text, (length < size ? length : size) * sizeof(Char));
    return buffer;
}

}  // namespace

// --- Conversion routines -------------------------------------------------------

KDWCHAR* DecodeToWide(const char* bytes, int32_t codePage) {
    // An empty text is held as a null pointer, the same result as a failed conversion, so a caller
    // cannot tell the two apart.
    if (bytes == nullptr || *bytes == 0) return nullptr;
    if (codePage == kCodePageAscii7) return Ascii7<KDWCHAR>(bytes);
    return Convert2<KDWCHAR>(bytes, [codePage](const char* in, KDWCHAR* out, int size) {
        return kdplatform::MultiByteToWide(codePage, in, -1, out, size);
    });
}

char* EncodeFromWide(const KDWCHAR* text, int32_t codePage) {
    if (text == nullptr || *text == 0) return nullptr;
    if (codePage == kCodePageAscii7) return Ascii7<char>(text);
    return Convert2<char>(text, [codePage](const KDWCHAR* in, char* out, int size) {
        return kdplatform::WideToMultiByte(codePage, in, -1, out, size);
    });
}

// Goes through wide text when the code pages differ. With equal pages the bytes are copied
// unchanged and no converter sees them. If decoding fails, wide is null and EncodeFromWide passes
// the null on.
char* Transcode(const char* bytes, int32_t fromCodePage, int32_t toCodePage) {
    if (bytes == nullptr || *bytes == 0) return nullptr;
    if (fromCodePage == toCodePage) return CopyOf(bytes, UnitsOf(bytes));
    std::unique_ptr<KDWCHAR[]> wide(DecodeToWide(bytes, fromCodePage));
    return EncodeFromWide(wide.get(), toCodePage);
}

// The caller owns the result and frees it with delete[]; null and "" both give null.
KDWCHAR* DuplicateWide(const KDWCHAR* text) {
    if (text == nullptr || *text == 0) return nullptr;
    return CopyOf(text, UnitsOf(text));
}

KdBaseString::~KdBaseString() = default;

// --- KdWString -------------------------------------------------------------------

KdWString::KdWString(int32_t codePage) : codePage_(codePage) {}
KdWString::KdWString(const KDWCHAR* text) : text_(DuplicateWide(text)) {}
KdWString::KdWString(const char* bytes, int32_t codePage) : text_(DecodeToWide(bytes, codePage)), codePage_(codePage) {}

KdWString::KdWString(const KdAString* source) {
    if (source == nullptr) return;
    codePage_ = source->codePage();
    text_ = DecodeToWide(source->GetText(), source->codePage());
}

// Uncommitted edits stay with the source: only its text and code page are taken, not the content
// of an open edit buffer.
KdWString::KdWString(const KdWString& other)
    : KdBaseString(other), text_(DuplicateWide(other.text_)), codePage_(other.codePage_) {}

KdWString::~KdWString() {
    delete[] text_;
    delete[] editBuffer_;
}

// Takes ownership of a block from new[], or null for an empty text. The argument is built before
// this call, so an assignment may read from the text it replaces, as in s = s.GetText() + 2.
void KdWString::ReplaceText(KDWCHAR* text) {
    delete[] text_;
    text_ = text;
}

KdWString& KdWString::operator=(const KdWString& other) {
    if (this != &other) {
        ReplaceText(DuplicateWide(other.text_));
        codePage_ = other.codePage_;
    }
    return *this;
}

KdWString& KdWString::operator=(const KDWCHAR* text) {
    ReplaceText(DuplicateWide(text));  // copied before the old text goes
    return *this;
}

KdWString& KdWString::operator=(const char* bytes) {
    ReplaceText(DecodeToWide(bytes, codePage_));
    return *this;
}

const KDWCHAR* KdWString::GetText() const { return text_ != nullptr ? text_ : KDTEXT(""); }
int32_t KdWString::Length() const { return LengthOf(text_); }

// While a buffer is open, further calls return the same one and n has no effect. GetText and
// Length go on showing the old text until CommitBuffer.
KDWCHAR* KdWString::WritableBuffer(int32_t n) {
    if (editBuffer_ == nullptr) editBuffer_ = OpenEditBuffer(text_, n);
    return editBuffer_;
}

void KdWString::CommitBuffer() {
    if (editBuffer_ == nullptr) return;
    // The copy ends at the first NUL, so unused room in the buffer is dropped. If the copy throws,
    // the edit buffer is still open and the old text still in place.
    ReplaceText(DuplicateWide(editBuffer_));
    delete[] editBuffer_;
    editBuffer_ = nullptr;
}

// --- KdAString -------------------------------------------------------------------

KdAString::KdAString(int32_t codePage, int32_t inputCodePage) : codePage_(codePage), inputCodePage_(inputCodePage) {}

KdAString::KdAString(const KDWCHAR* text, int32_t codePage)
    : text_(EncodeFromWide(text, codePage)), codePage_(codePage), inputCodePage_(codePage) {}

// Incoming bytes are read in inputCodePage and stored in codePage. Both are remembered, because
// later assignments from char text convert the same way.
KdAString::KdAString(const char* bytes, int32_t codePage, int32_t inputCodePage)
    : text_(Transcode(bytes, inputCodePage, codePage)), codePage_(codePage), inputCodePage_(inputCodePage) {}

KdAString::KdAString(const KdAString* source, int32_t codePage) : codePage_(codePage), inputCodePage_(codePage) {
    if (source != nullptr) text_ = Transcode(source->text_, source->codePage_, codePage);
}

// The text is already in codePage_: passing it through a conversion from
// inputCodePage_ would convert it a second time and garble it.
KdAString::KdAString(const KdAString& other)
    : KdBaseString(other),
      text_(other.text_ != nullptr ? CopyOf(other.text_, UnitsOf(other.text_)) : nullptr),
      codePage_(other.codePage_),
      inputCodePage_(other.inputCodePage_) {}

KdAString::~KdAString() {
    delete[] text_;
    delete[] editBuffer_;
}

void KdAString::ReplaceText(char* text) {
    delete[] text_;
    text_ = text;
}

KdAString& KdAString::operator=(const KdAString& other) {
    if (this != &other) {
        // The bytes are copied without conversion, which is right only because both code pages are
        // taken over with them.
        ReplaceText(other.text_ != nullptr ? CopyOf(other.text_, UnitsOf(other.text_)) : nullptr);
        codePage_ = other.codePage_;
        inputCodePage_ = other.inputCodePage_;
    }
    return *this;
}

KdAString& KdAString::operator=(const KDWCHAR* text) {
    ReplaceText(EncodeFromWide(text, codePage_));
    return *this;
}

KdAString& KdAString::operator=(const char* bytes) {
    ReplaceText(Transcode(bytes, inputCodePage_, codePage_));
    return *this;
}

const char* KdAString::GetText() const { return text_ != nullptr ? text_ : ""; }
int32_t KdAString::Length() const { return LengthOf(text_); }

// Looks for a lead byte followed by one continuation byte and does not validate the whole text.
// The bytes C3 A9 match; a lone E9 at the end does not, since p[1] is then the NUL.
bool KdAString::ContainsUtf8Sequence() const {
    if (text_ == nullptr) return false;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text_); p[0] != 0; ++p)
        if (p[0] >= 0xC0 && p[1] >= 0x80 && p[1] <= 0xBF) return true;
    return false;
}

char* KdAString::WritableBuffer(int32_t n) {
    if (editBuffer_ == nullptr) editBuffer_ = OpenEditBuffer(text_, n);
    return editBuffer_;
}

void KdAString::CommitBuffer() {
    if (editBuffer_ == nullptr) return;
    ReplaceText(Transcode(editBuffer_, inputCodePage_, codePage_));
    delete[] editBuffer_;
    editBuffer_ = nullptr;
}

// --- Buffer conversions ------------------------------------------------------------

int32_t WideToAnsiBuffer(char* dest, const KDWCHAR* text, int32_t destSize) {
    // A size of 0 makes the converter measure instead of write. Its positive answer would then
    // send the terminator below to dest[n - 1], past a buffer with no room. A null dest may still
    // measure.
    if (destSize == 0 && dest != nullptr) return 0;
    int n = kdplatform::WideToMultiByte(kdplatform::kCodePageAnsi, text, -1, dest, destSize);
    if (n > 0 && dest != nullptr) dest[n - 1] = 0;
    return n;
}

int32_t AnsiToWideBuffer(KDWCHAR* dest, const char* text, int32_t destCount) {
    if (destCount == 0 && dest != nullptr) return 0;
    int n = kdplatform::MultiByteToWide(kdplatform::kCodePageAnsi, text, -1, dest, destCount);
    // n includes the NUL, so this index is the last unit written. When the conversion fails n is
    // 0, and the test prevents a write to dest[-1].
    if (n > 0 && dest != nullptr) dest[n - 1] = 0;
    return n;
}

KDWCHAR* AnsiToWide(KDWCHAR* dest, const char* text, int32_t destCount) {
    if (text == nullptr || dest == nullptr) return nullptr;
    // Ends the text at once, so a conversion that writes nothing leaves an empty text and not the
    // buffer's old content.
    if (destCount > 0) dest[0] = 0;
    AnsiToWideBuffer(dest, text, destCount);
    return dest;
}

// Returns dest whether or not the conversion succeeded; a caller that must know uses the count
// from WideToAnsiBuffer. destSize is in bytes.
char* WideToAnsi(char* dest, const KDWCHAR* text, int32_t destSize) {
    if (text == nullptr || dest == nullptr) return nullptr;
    if (destSize > 0) dest[0] = 0;
    WideToAnsiBuffer(dest, text, destSize);
    return dest;
}

}  // namespace KdOSAL
