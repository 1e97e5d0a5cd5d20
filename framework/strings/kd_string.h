// kd_string.h - KdString, the framework's shared wide string.
//
// Storage. A KdString is one pointer wide: it points at the first code unit
// of a NUL-terminated UTF-16 text, so it can be passed wherever such a text
// is expected. The text lives in a record, one block that starts with a
// 12-byte header {useCount, length, capacity} (KdStringData) directly
// followed by capacity + 1 code units. `length` is the stored length; the
// text may hold NULs before it, and a NUL always stands at index length.
//
// Records of up to 512 code units come from four block pools (capacity
// 64, 128, 256 or 512: the smallest class that fits); longer texts get a
// heap block of exactly their length. Growth follows these classes only,
// there is no doubling.
//
// Sharing. Copying a string shares its record and increments useCount; the
// record is freed when the last sharer lets go. Any operation that changes
// characters first forks a shared record (copies the text into a record of
// its own, then lets go of its share), so sharers never see each other's
// changes. Two values of useCount are special, both -1:
//   - the static empty record (length 0, capacity 0), at which every empty
//     string points; it is never counted, freed or written;
//   - a pinned buffer (PinBuffer): a record that belongs to exactly one
//     string, is never shared (copies of it are deep copies) and is written
//     in place, so that a pointer to its text stays valid until UnpinBuffer,
//     a growth or the string's end.
//
// Threads. Strings that share a record may be copied, read, changed and
// destroyed on different threads; one KdString object must not be used by
// two threads at once. Texts longer than 2,147,483,646 code units cannot be
// stored: asking for one throws std::bad_alloc, as running out of memory
// does. Operations that let go of the old record before allocating
// (assignment and the like) leave the string empty when that happens;
// appending, buffer growth, operator+ and construction leave it as it was.
#ifndef KD_FRAMEWORK_STRINGS_KD_STRING_H
#define KD_FRAMEWORK_STRINGS_KD_STRING_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kd_ogg_reader/com_base.h"

namespace KdOSAL {

// The header of a text record; the text follows it directly.
struct KdStringData {
    std::atomic<int32_t> useCount;  // sharers; -1: empty record or pinned
    int32_t length;                 // code units, without the terminator
    int32_t capacity;               // code units the text area holds, ditto

    KDWCHAR* Text() { return reinterpret_cast<KDWCHAR*>(this + 1); }
};
static_assert(sizeof(KdStringData) == 12, "the record header is 12 bytes");

namespace detail {

// The static empty record. Constant-initialised, so it exists before any
// code runs; nothing writes it.
struct KdEmptyStringRecord {
    KdStringData header;
    KDWCHAR text[1];
};
extern KdEmptyStringRecord kdEmptyStringRecord;

// Start-up and shut-down order of the block pools (a "nifty counter"):
// every translation unit that includes this header gets one of these
// objects ahead of its own static objects. The first one constructed in
// the program (or module) creates the pools, the last one destroyed
// destroys them, so the pools outlive every static KdString anywhere.
class KdStringPoolsInit {
public:
    KdStringPoolsInit();
    ~KdStringPoolsInit();
    KdStringPoolsInit(const KdStringPoolsInit&) = delete;
    KdStringPoolsInit& operator=(const KdStringPoolsInit&) = delete;
};
static KdStringPoolsInit kdStringPoolsInit;

}  // namespace detail

// Selects the UTF-8 constructor: KdString text(bytes, kUtf8).
struct KdUtf8Tag {};
inline constexpr KdUtf8Tag kUtf8{};

class KdString {
public:
    constexpr KdString() noexcept : text_(detail::kdEmptyStringRecord.text) {}
    // Shares the record of `source`, or copies its text up to the first
    // NUL when `source` is pinned or empty.
    KdString(const KdString& source);
    // Takes over the record; `source` is left empty.
    KdString(KdString&& source) noexcept : text_(source.text_) { source.text_ = detail::kdEmptyStringRecord.text; }
    // Up to the terminating NUL; null gives the empty string.
    KdString(const KDWCHAR* text);
    // Exactly `count` code units, NULs included; a count of 0 or less (or
    // a null text) gives the empty string.
    KdString(const KDWCHAR* text, int32_t count);
    explicit KdString(KDWCHAR ch);
    // Multibyte text in the system ANSI code page; null, empty or
    // unconvertible text gives the empty string.
    KdString(const char* bytes);
    // Exactly `byteCount` bytes in the system ANSI code page (NUL bytes
    // become U+0000); a failed conversion gives the empty string.
    KdString(const char* bytes, int32_t byteCount);
    // UTF-8 text, by the rules of the multibyte constructor.
    KdString(const char* utf8, KdUtf8Tag);
    ~KdString() { DropRecord(); }

    // Shares, or copies when either side is pinned or `source` is empty.
    KdString& operator=(const KdString& source);
    KdString& operator=(KdString&& source) noexcept;
    KdString& operator=(const KDWCHAR* text);
    KdString& operator=(const char* bytes);  // system ANSI code page
    KdString& operator=(KDWCHAR ch);
    // The byte is widened by sign extension, without code-page conversion:
    // 0x80-0xFF give U+FF80-U+FFFF.
    KdString& operator=(char byte);

    KdString& operator+=(const KdString& text);
    KdString& operator+=(const KDWCHAR* text);
    KdString& operator+=(KDWCHAR ch);
    KdString& operator+=(char byte);  // sign-extended, as operator=(char)

    friend KdString operator+(const KdString& a, const KdString& b);
    friend KdString operator+(const KdString& a, const KDWCHAR* b);
    friend KdString operator+(const KDWCHAR* a, const KdString& b);
    friend KdString operator+(const KdString& a, KDWCHAR b);
    friend KdString operator+(KDWCHAR a, const KdString& b);
    friend KdString operator+(const KdString& a, char b);
    friend KdString operator+(char a, const KdString& b);

    int32_t Length() const { return Data()->length; }
    int32_t GetCapacity() const { return Data()->capacity; }
    bool IsEmpty() const { return Data()->length == 0; }
    // An unshared record of length 0 keeps its storage; a pinned record
    // stays pinned with length 0; any other string becomes the empty one.
    void Clear();

    operator const KDWCHAR*() const { return text_; }  // never null

    // Indices are not checked: callers keep 0 <= index < Length().
    KDWCHAR CharAt(int32_t index) const { return text_[index]; }
    KDWCHAR operator[](int32_t index) const { return text_[index]; }
    KDWCHAR CharAtOrZero(int32_t index) const { return Data()->length == 0 ? KDWCHAR(0) : text_[index]; }
    void SetCharAt(int32_t index, KDWCHAR ch);

    // Direct writing into the text. WritableBuffer returns a text of this
    // string's own that can hold `minLength` code units (plus the NUL),
    // keeping the text and the length; CommitBuffer then sets the length
    // to `newLength`, or to the first NUL when it is -1 (a value beyond the
    // capacity counts as the capacity). ResizeBuffer does both at once.
    KDWCHAR* WritableBuffer(int32_t minLength);
    void CommitBuffer(int32_t newLength = -1);
    KDWCHAR* ResizeBuffer(int32_t n);
    // Moves the text into the smallest record that holds it.
    void Compact();
    // Pins the record (see above) and returns its text; UnpinBuffer makes
    // a pinned record an ordinary one again and does nothing otherwise.
    KDWCHAR* PinBuffer();
    void UnpinBuffer();

    // Ordinal, by unsigned code unit, up to the first NUL of either side:
    // -1, 0 or 1. A null text counts as empty.
    int Compare(const KDWCHAR* text) const;
    // The C runtime's case-blind comparison and collation in the current
    // locale: -1, 0 or 1.
    int CompareNoCase(const KDWCHAR* text) const;
    int CompareLocale(const KDWCHAR* text) const;
    int CompareLocaleNoCase(const KDWCHAR* text) const;

    static const KdString& GetEmpty();
    // Code units before the first NUL (at most Length()).
    int32_t TextLength() const;
    static int32_t SafeLength(const KDWCHAR* text);

    // --- Searching. Searches stop at the first NUL; nothing found is -1.
    int32_t Find(KDWCHAR ch) const;
    int32_t Find(KDWCHAR ch, int32_t start) const;  // a negative start counts as 0
    int32_t Find(const KDWCHAR* text) const;        // an empty text is found at 0
    int32_t Find(const KDWCHAR* text, int32_t start) const;
    int32_t FindNoCase(const KDWCHAR* text) const;
    int32_t FindLast(KDWCHAR ch) const;
    int32_t FindAny(const KDWCHAR* set) const;
    int32_t FindLastAny(const KDWCHAR* set) const;
    bool StartsWith(const KDWCHAR* text) const;  // false for an empty text
    bool EndsWith(const KDWCHAR* text) const;    // false for an empty text

    // --- Extraction. A result holding the whole text shares the record.
    KdString Left(int32_t n) const;
    KdString Right(int32_t n) const;
    KdString Substring(int32_t first) const;
    KdString Substring(int32_t first, int32_t count) const;
    KdString LeadingRun(const KDWCHAR* set) const;
    KdString LeadingRunExcept(const KDWCHAR* set) const;
    // Field `index` (from 0) of `full`, fields separated by `sep`. False
    // for a null `full` (dest untouched) or a missing field (dest cleared).
    static bool ExtractField(KdString& dest, const KDWCHAR* full, int32_t index, KDWCHAR sep);
    // Replaces `list` by the pieces between separators: no leading element
    // for a separator at the start, none trailing for one at the end, an
    // empty one between adjacent separators. A separator of several code
    // units is skipped whole; an empty one gives the whole text. True.
    bool Split(const KDWCHAR* separator, std::vector<KdString>& list) const;
    bool Split(KDWCHAR separator, std::vector<KdString>& list) const;

    // --- Changing in place. Case and reversal stop at the first NUL;
    // Replace(ch) and Remove walk the stored length.
    void ToUpper();
    void ToLower();
    void Reverse();
    int32_t Replace(KDWCHAR chOld, KDWCHAR chNew);
    int32_t Replace(const KDWCHAR* oldText, const KDWCHAR* newText);
    int32_t Remove(KDWCHAR ch);
    int32_t Insert(int32_t index, KDWCHAR ch);           // the new length
    int32_t Insert(int32_t index, const KDWCHAR* text);  // the new length
    int32_t DeleteAt(int32_t index);                     // the old length
    void TrimLeft();                                     // white space (iswspace)
    void TrimLeft(KDWCHAR ch);
    void TrimLeft(const KDWCHAR* set);
    void TrimRight();
    void TrimRight(KDWCHAR ch);
    void TrimRight(const KDWCHAR* set);
    void Trim();
    void Trim(KDWCHAR ch);
    void Trim(const KDWCHAR* set);

    // --- Formatting, with the wide printf rules of the Windows C runtime
    // ("%s" wide text, "%S" byte text, "%I64d"; see platform/wide_format.h).
    // Pass a KdString as (const KDWCHAR*)text: class objects cannot travel
    // through "...".
    void Format(const KDWCHAR* format, ...);
    void FormatArgs(const KDWCHAR* format, va_list args);
    void SetNumber(int32_t value);   // "%i"
    void SetNumber(uint32_t value);  // "%u"
    void SetNumber(double value);    // "%f"
    void SetNumber(float value);     // "%f"
    void SetNumber(int64_t value);   // "%I64i"
    // Inserts %1 ... %99 as the system's message formatter does (see
    // platform/message_format.h); unchanged when that fails.
    void FormatInserts(const KDWCHAR* format, ...);
    // The system's text for an error code, line end included; false and
    // unchanged when there is none.
    bool LoadSystemMessage(uint32_t code);

    // --- Numbers, as the C runtime parses them; no number gives 0.
    int32_t ToLong(int base = 10) const;
    uint32_t ToULong(int base = 10) const;
    int64_t ToInt64() const;
    double ToDouble() const;
    float ToFloat() const;

private:
    friend struct KdStringTestPeer;

    KdStringData* Data() const { return reinterpret_cast<KdStringData*>(text_) - 1; }
    bool IsEmptyRecord() const { return text_ == detail::kdEmptyStringRecord.text; }
    bool PointsInto(const KDWCHAR* p) const;
    // `text` itself, or a copy of its n code units in `holder` when it lies
    // in this string's own record, which the caller is about to change or
    // let go of.
    const KDWCHAR* CopiedIfOwn(const KDWCHAR* text, int32_t n, KdString& holder) const;
    void Swap(KdString& other) noexcept {
        KDWCHAR* t = text_;
        text_ = other.text_;
        other.text_ = t;
    }

    // Points at a new record for n code units (length n, the text before
    // the NUL undefined); n = 0 gives the empty record. The previous record
    // is not let go.
    void AllocateBuffer(int32_t n);
    static void FreeRecord(KdStringData* record);
    // Lets go of a record: frees it when this was its last sharer.
    static void Release(KdStringData* record) noexcept;
    void DropRecord() noexcept;
    void ForkIfShared();
    void PrepareOverwrite(int32_t n);
    void AssignCopy(int32_t n, const KDWCHAR* text);
    void ConcatInPlace(int32_t n, const KDWCHAR* text);
    void CopyRange(KdString& dest, int32_t count, int32_t index) const;
    // Length n and its terminator; never writes the empty record.
    void SetLength(int32_t n);
    // Replaces the record by a new one of `capacityFor` code units that
    // keeps the first `keep` code units and that length.
    void MoveToNewRecord(int32_t capacityFor, int32_t keep);
    void AssignFromMultiByte(const char* bytes, int codePage);
    static KdString Concatenate(const KDWCHAR* a, int32_t na, const KDWCHAR* b, int32_t nb);
    // The whole text as a result (shared, or copied to the first NUL).
    KdString WholeText() const { return KdString(*this); }
    int32_t InsertUnits(int32_t index, const KDWCHAR* text, int32_t n);
    int32_t FindInRange(const KDWCHAR* text, int32_t n, int32_t start) const;
    void TrimLeftWhere(bool (*remove)(KDWCHAR, const void*), const void* context);
    void TrimRightWhere(bool (*remove)(KDWCHAR, const void*), const void* context);

    KDWCHAR* text_;
};

// One pointer wide: the object can stand wherever a text pointer does.
static_assert(sizeof(KdString) == sizeof(void*), "a KdString is one pointer");

bool operator==(const KdString& a, const KdString& b);
bool operator==(const KdString& a, const KDWCHAR* b);
bool operator==(const KDWCHAR* a, const KdString& b);
bool operator!=(const KdString& a, const KdString& b);
bool operator!=(const KdString& a, const KDWCHAR* b);
bool operator!=(const KDWCHAR* a, const KdString& b);
bool operator<(const KdString& a, const KdString& b);
bool operator<(const KdString& a, const KDWCHAR* b);
bool operator<(const KDWCHAR* a, const KdString& b);
bool operator>(const KdString& a, const KdString& b);
bool operator>(const KdString& a, const KDWCHAR* b);
bool operator>(const KDWCHAR* a, const KdString& b);
bool operator<=(const KdString& a, const KdString& b);
bool operator<=(const KdString& a, const KDWCHAR* b);
bool operator<=(const KDWCHAR* a, const KdString& b);
bool operator>=(const KdString& a, const KdString& b);
bool operator>=(const KdString& a, const KDWCHAR* b);
bool operator>=(const KDWCHAR* a, const KdString& b);

}  // namespace KdOSAL

#endif
