// kd_string_text.cpp - KdString's text operations: searching, extraction,
// case and reversal, replacement, insertion and deletion, trimming,
// splitting and number parsing.
//
// They rest on the storage rules of kd_string.cpp. Operations that change
// characters in place fork a shared record first, even when there turns out
// to be nothing to change: Replace(ch) (unless both characters are equal),
// Remove, the case and reversal operations and the trimming forms (except
// with a null or empty set) always leave this string with a record of its
// own. Replace(text), Insert and DeleteAt fork only when they change
// something. A text argument that points into this string's own record is
// copied out before the record changes.
#include <cstring>
#include <limits>
#include <vector>

#include "framework/strings/kd_string.h"
#include "platform/message_format.h"
#include "platform/wide_text.h"

namespace KdOSAL {
namespace {

constexpr int32_t kMaxLength = 2147483646;

// Whether `ch` occurs in `set` (never for NUL: it ends the set).
bool InSet(KDWCHAR ch, const KDWCHAR* set) {
    if (set == nullptr || ch == 0) return false;
    for (; *set != 0; ++set)
        if (*set == ch) return true;
    return false;
}

// First occurrence of `needle` (n > 0 code units, no NUL) in the
// NUL-terminated `hay`; null when none.
const KDWCHAR* FindUnits(const KDWCHAR* hay, const KDWCHAR* needle, int32_t n) {
    for (; *hay != 0; ++hay) {
        if (*hay != needle[0]) continue;
        int32_t i = 1;
        while (i < n && hay[i] == needle[i]) ++i;
        if (i == n) return hay;
    }
    return nullptr;
}

void MoveUnits(KDWCHAR* dest, const KDWCHAR* source, int32_t n) {
    if (n > 0) std::memmove(dest, source, static_cast<std::size_t>(n) * sizeof(KDWCHAR));
}

}  // namespace

// --- Searching -----------------------------------------------------------------

int32_t KdString::Find(KDWCHAR ch) const { return Find(ch, 0); }

int32_t KdString::Find(KDWCHAR ch, int32_t start) const {
    if (start < 0) start = 0;
    if (start >= Length() || ch == 0) return -1;
    for (const KDWCHAR* p = text_ + start; *p != 0; ++p)
        if (*p == ch) return static_cast<int32_t>(p - text_);
    return -1;
}

int32_t KdString::Find(const KDWCHAR* text) const { return Find(text, 0); }

int32_t KdString::Find(const KDWCHAR* text, int32_t start) const { return FindInRange(text, SafeLength(text), start); }

int32_t KdString::FindInRange(const KDWCHAR* text, int32_t n, int32_t start) const {
    if (start < 0) start = 0;
    if (start > Length()) return -1;
    if (n == 0) return start;
    const KDWCHAR* at = FindUnits(text_ + start, text, n);
    return at == nullptr ? -1 : static_cast<int32_t>(at - text_);
}

int32_t KdString::FindNoCase(const KDWCHAR* text) const {
    KdString hay(*this), needle(text);
    hay.ToLower();
    needle.ToLower();
    return hay.Find(needle);
}

int32_t KdString::FindLast(KDWCHAR ch) const {
    if (ch == 0) return -1;
    for (int32_t i = TextLength(); i-- > 0;)
        if (text_[i] == ch) return i;
    return -1;
}

int32_t KdString::FindAny(const KDWCHAR* set) const {
    for (const KDWCHAR* p = text_; *p != 0; ++p)
        if (InSet(*p, set)) return static_cast<int32_t>(p - text_);
    return -1;
}

int32_t KdString::FindLastAny(const KDWCHAR* set) const {
    // The last match before the first NUL (a backward scan gives what a
    // search of the reversed text would, without the copy).
    for (int32_t i = TextLength(); i-- > 0;)
        if (InSet(text_[i], set)) return i;
    return -1;
}

bool KdString::StartsWith(const KDWCHAR* text) const {
    int32_t n = SafeLength(text);
    if (n == 0 || n > Length()) return false;
    return std::memcmp(text_, text, static_cast<std::size_t>(n) * sizeof(KDWCHAR)) == 0;
}

bool KdString::EndsWith(const KDWCHAR* text) const {
    int32_t n = SafeLength(text);
    if (n == 0 || n > Length()) return false;
    return std::memcmp(text_ + Length() - n, text, static_cast<std::size_t>(n) * sizeof(KDWCHAR)) == 0;
}

// --- Extraction ---------------------------------------------------------------

KdString KdString::Left(int32_t n) const {
    if (n < 0) n = 0;
    if (n >= Length()) return WholeText();
    KdString part;
    CopyRange(part, n, 0);
    return part;
}

KdString KdString::Right(int32_t n) const {
    if (n < 0) n = 0;
    if (n >= Length()) return WholeText();
    KdString part;
    CopyRange(part, n, Length() - n);
    return part;
}

KdString KdString::Substring(int32_t first) const {
    int64_t count = static_cast<int64_t>(Length()) - first;
    if (count > std::numeric_limits<int32_t>::max()) count = std::numeric_limits<int32_t>::max();
    return Substring(first, static_cast<int32_t>(count));
}

KdString KdString::Substring(int32_t first, int32_t count) const {
    int32_t requested = first;
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    int32_t length = Length();
    if (first > length)
        count = 0;
    else if (static_cast<int64_t>(first) + count > length)
        count = length - first;
    if (requested <= 0 && count == length) return WholeText();
    KdString part;
    CopyRange(part, count, first);
    return part;
}

KdString KdString::LeadingRun(const KDWCHAR* set) const {
    int32_t n = 0;
    while (text_[n] != 0 && InSet(text_[n], set)) ++n;
    return Left(n);
}

KdString KdString::LeadingRunExcept(const KDWCHAR* set) const {
    int32_t n = 0;
    while (text_[n] != 0 && !InSet(text_[n], set)) ++n;
    return Left(n);
}

bool KdString::ExtractField(KdString& dest, const KDWCHAR* full, int32_t index, KDWCHAR sep) {
    if (full == nullptr) return false;
    // A NUL separator is never found: it would lead past the end.
    auto next = [sep](const KDWCHAR* p) -> const KDWCHAR* {
        for (; *p != 0; ++p)
            if (*p == sep) return p;
        return nullptr;
    };
    const KDWCHAR* field = full;
    bool found = index >= 0;
    for (int32_t i = 0; found && i < index; ++i) {
        const KDWCHAR* at = sep == 0 ? nullptr : next(field);
        if (at == nullptr)
            found = false;
        else
            field = at + 1;
    }
    if (!found) {
        dest.Clear();
        return false;
    }
    const KDWCHAR* end = sep == 0 ? nullptr : next(field);
    int32_t n = end != nullptr ? static_cast<int32_t>(end - field) : SafeLength(field);
    if (dest.PointsInto(field)) {
        KdString copy(field, n);
        dest = copy;
        return true;
    }
    MoveUnits(dest.ResizeBuffer(n), field, n);
    return true;
}

bool KdString::Split(const KDWCHAR* separator, std::vector<KdString>& list) const {
    // Built apart and swapped in at the end: this string may be an element
    // of `list`, and an exception leaves `list` as it was.
    std::vector<KdString> pieces;
    // Searches stop at the first NUL, but the text after the last separator
    // runs to the stored length.
    int32_t length = Length();
    int32_t n = SafeLength(separator);
    if (n == 0) {
        if (length > 0) pieces.push_back(Left(length));
    } else {
        int32_t start = 0;
        for (int32_t at; (at = FindInRange(separator, n, start)) >= 0; start = at + n)
            if (!(start == 0 && at == 0)) pieces.push_back(Substring(start, at - start));
        if (start < length) pieces.push_back(Substring(start, length - start));
    }
    list.swap(pieces);
    return true;
}

bool KdString::Split(KDWCHAR separator, std::vector<KdString>& list) const {
    KDWCHAR text[2] = {separator, 0};
    return Split(text, list);
}

// --- Changing in place ---------------------------------------------------------

void KdString::ToUpper() {
    ForkIfShared();
    for (KDWCHAR* p = text_; *p != 0; ++p) *p = kdplatform::ToWideUpper(*p);
}

void KdString::ToLower() {
    ForkIfShared();
    for (KDWCHAR* p = text_; *p != 0; ++p) *p = kdplatform::ToWideLower(*p);
}

void KdString::Reverse() {
    ForkIfShared();
    for (int32_t i = 0, j = TextLength() - 1; i < j; ++i, --j) {
        KDWCHAR t = text_[i];
        text_[i] = text_[j];
        text_[j] = t;
    }
}

int32_t KdString::Replace(KDWCHAR chOld, KDWCHAR chNew) {
    if (chOld == chNew) return 0;
    ForkIfShared();
    int32_t length = Length(), count = 0;
    for (int32_t i = 0; i < length; ++i)
        if (text_[i] == chOld) {
            text_[i] = chNew;
            ++count;
        }
    return count;
}

int32_t KdString::Replace(const KDWCHAR* oldText, const KDWCHAR* newText) {
    int32_t oldLength = SafeLength(oldText);
    if (oldLength == 0) return 0;
    int32_t newLength = SafeLength(newText);
    // Where the occurrences are: non-overlapping, left to right, in every
    // NUL-separated piece of the stored length.
    int32_t length = Length();
    std::vector<int32_t> at;
    for (int32_t pos = 0; pos < length;) {
        const KDWCHAR* hit = FindUnits(text_ + pos, oldText, oldLength);
        if (hit != nullptr) {
            at.push_back(static_cast<int32_t>(hit - text_));
            pos = at.back() + oldLength;
        } else {
            pos += SafeLength(text_ + pos) + 1;
        }
    }
    if (at.empty()) return 0;
    int32_t count = static_cast<int32_t>(at.size());
    int64_t total = static_cast<int64_t>(length) + static_cast<int64_t>(newLength - oldLength) * count;
    if (total > kMaxLength) throw std::bad_alloc();
    int32_t resultLength = static_cast<int32_t>(total);
    // The replacement may be part of this very text, which is about to move.
    KdString ownNew;
    newText = CopiedIfOwn(newText, newLength, ownNew);
    KdStringData* record = Data();
    if (record->useCount.load(std::memory_order_acquire) > 1 || record->capacity < resultLength) {
        // One new record of exactly the result's length, built in one pass.
        KdString result;
        result.AllocateBuffer(resultLength);
        KDWCHAR* out = result.text_;
        int32_t from = 0;
        for (int32_t hit : at) {
            MoveUnits(out, text_ + from, hit - from);
            out += hit - from;
            MoveUnits(out, newText, newLength);
            out += newLength;
            from = hit + oldLength;
        }
        MoveUnits(out, text_ + from, length - from);
        Swap(result);
        return count;
    }
    if (newLength <= oldLength) {
        // Shrinking: everything moves towards the front, so left to right.
        KDWCHAR* out = text_ + at[0];
        for (int32_t k = 0; k < count; ++k) {
            MoveUnits(out, newText, newLength);
            out += newLength;
            int32_t from = at[k] + oldLength;
            int32_t to = k + 1 < count ? at[k + 1] : length;
            MoveUnits(out, text_ + from, to - from);
            out += to - from;
        }
    } else {
        // Growing in place: everything moves towards the back, so right to left.
        int32_t end = resultLength;
        int32_t to = length;
        for (int32_t k = count; k-- > 0;) {
            int32_t from = at[k] + oldLength;
            end -= to - from;
            MoveUnits(text_ + end, text_ + from, to - from);
            end -= newLength;
            MoveUnits(text_ + end, newText, newLength);
            to = at[k];
        }
    }
    SetLength(resultLength);
    return count;
}

int32_t KdString::Remove(KDWCHAR ch) {
    ForkIfShared();
    int32_t length = Length(), out = 0;
    for (int32_t i = 0; i < length; ++i)
        if (text_[i] != ch) text_[out++] = text_[i];
    if (out == length) return 0;
    SetLength(out);
    return length - out;
}

int32_t KdString::Insert(int32_t index, KDWCHAR ch) { return InsertUnits(index, &ch, 1); }

int32_t KdString::Insert(int32_t index, const KDWCHAR* text) { return InsertUnits(index, text, SafeLength(text)); }

int32_t KdString::InsertUnits(int32_t index, const KDWCHAR* text, int32_t n) {
    int32_t length = Length();
    if (n == 0) return length;
    if (static_cast<int64_t>(length) + n > kMaxLength) throw std::bad_alloc();
    KdString own;
    text = CopiedIfOwn(text, n, own);
    if (index < 0) index = 0;
    if (index > length) index = length;
    // Forking and growing at once: at most one new record.
    KdStringData* record = Data();
    if (record->useCount.load(std::memory_order_acquire) > 1 || record->capacity < length + n)
        MoveToNewRecord(length + n, length);
    MoveUnits(text_ + index + n, text_ + index, length - index + 1);
    MoveUnits(text_ + index, text, n);
    SetLength(length + n);
    return length + n;
}

int32_t KdString::DeleteAt(int32_t index) {
    int32_t length = Length();
    if (index < 0) index = 0;
    if (index >= length) return length;
    ForkIfShared();
    MoveUnits(text_ + index, text_ + index + 1, length - index);
    SetLength(length - 1);
    return length;
}

namespace {
bool IsSpaceUnit(KDWCHAR ch, const void*) { return kdplatform::IsWideSpace(ch); }
bool IsUnit(KDWCHAR ch, const void* context) {
    KDWCHAR wanted = *static_cast<const KDWCHAR*>(context);
    return wanted != 0 && ch == wanted;
}
bool IsInSet(KDWCHAR ch, const void* context) { return InSet(ch, static_cast<const KDWCHAR*>(context)); }
}  // namespace

void KdString::TrimLeftWhere(bool (*remove)(KDWCHAR, const void*), const void* context) {
    ForkIfShared();
    int32_t length = Length();
    int32_t n = 0;
    while (n < length && text_[n] != 0 && remove(text_[n], context)) ++n;
    if (n == 0) return;
    MoveUnits(text_, text_ + n, length - n);
    SetLength(length - n);
}

void KdString::TrimRightWhere(bool (*remove)(KDWCHAR, const void*), const void* context) {
    ForkIfShared();
    // Where the run of removable code units that reaches the first NUL
    // begins, if one does.
    int32_t runStart = -1;
    int32_t i = 0;
    for (; text_[i] != 0; ++i) {
        if (!remove(text_[i], context))
            runStart = -1;
        else if (runStart < 0)
            runStart = i;
    }
    if (runStart < 0) return;
    SetLength(runStart);
}

void KdString::TrimLeft() { TrimLeftWhere(IsSpaceUnit, nullptr); }
void KdString::TrimLeft(KDWCHAR ch) { TrimLeftWhere(IsUnit, &ch); }
void KdString::TrimLeft(const KDWCHAR* set) {
    int32_t n = SafeLength(set);
    if (n == 0) return;
    // The fork lets go of the record that a set of our own text lies in.
    KdString own;
    TrimLeftWhere(IsInSet, CopiedIfOwn(set, n, own));
}
void KdString::TrimRight() { TrimRightWhere(IsSpaceUnit, nullptr); }
void KdString::TrimRight(KDWCHAR ch) { TrimRightWhere(IsUnit, &ch); }
void KdString::TrimRight(const KDWCHAR* set) {
    int32_t n = SafeLength(set);
    if (n == 0) return;
    KdString own;
    TrimRightWhere(IsInSet, CopiedIfOwn(set, n, own));
}
void KdString::Trim() {
    TrimLeft();
    TrimRight();
}
void KdString::Trim(KDWCHAR ch) {
    TrimLeft(ch);
    TrimRight(ch);
}
void KdString::Trim(const KDWCHAR* set) {
    // Both halves read the set; the first may already let go of its record.
    KdString own;
    set = CopiedIfOwn(set, SafeLength(set), own);
    TrimLeft(set);
    TrimRight(set);
}

// --- Messages and numbers ------------------------------------------------------

void KdString::FormatInserts(const KDWCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    kdplatform::WideString text;
    bool ok = kdplatform::FormatMessageFromString(format, args, text);
    va_end(args);
    if (ok) *this = text.c_str();
}

bool KdString::LoadSystemMessage(uint32_t code) {
    kdplatform::WideString text;
    if (!kdplatform::LoadSystemMessageText(code, text)) return false;
    *this = text.c_str();
    return true;
}

int32_t KdString::ToLong(int base) const { return kdplatform::ParseLong(text_, base); }
uint32_t KdString::ToULong(int base) const { return kdplatform::ParseULong(text_, base); }
int64_t KdString::ToInt64() const { return kdplatform::ParseInt64(text_); }
double KdString::ToDouble() const { return kdplatform::ParseDouble(text_); }
float KdString::ToFloat() const { return static_cast<float>(kdplatform::ParseDouble(text_)); }

}  // namespace KdOSAL
