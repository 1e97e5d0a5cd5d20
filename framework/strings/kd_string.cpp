// kd_string.cpp - KdString storage: records, pools, sharing and the core
// operations (see the design comment in kd_string.h).
//
// Memory order of useCount. A new share is taken only from a string that
// already holds one, so the increment needs no ordering (relaxed), as in
// every intrusive reference count. The decrement is acq_rel: release so
// that this sharer's reads of the text happen before the record is freed
// or written by the last owner, acquire so that the thread that frees it
// sees every other sharer's accesses as done. The plain "is it shared?"
// reads before writing in place are acquire loads for the same reason: a
// count of 1 seen after another sharer's decrement makes that sharer's
// reads of the text happen before our writes.
#include "framework/strings/kd_string.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "framework/strings/fixed_block_pool.h"
#include "framework/strings/kd_string_testing.h"
#include "framework/strings/string_heap.h"
#include "platform/code_page.h"
#include "platform/wide_text.h"

namespace KdOSAL {

namespace detail {
KdEmptyStringRecord kdEmptyStringRecord = {{-1, 0, 0}, {0}};
static_assert(offsetof(KdEmptyStringRecord, text) == sizeof(KdStringData), "the text follows the header");
}  // namespace detail

namespace {

constexpr int32_t kMaxLength = 2147483646;
constexpr int kPoolCount = 4;
constexpr std::size_t kBlockSizes[kPoolCount] = {144, 272, 528, 1040};
constexpr int32_t kPoolCapacities[kPoolCount] = {64, 128, 256, 512};

// A record with capacity c needs 12 + 2 * (c + 1) bytes; the pool blocks
// round that up to a multiple of 8.
static_assert(sizeof(KdStringData) + 2 * (64 + 1) <= 144 && 144 % 8 == 0, "64-unit block");
static_assert(sizeof(KdStringData) + 2 * (512 + 1) <= 1040 && 1040 % 8 == 0, "512-unit block");

// The pools live in static storage that no constructor touches; the nifty
// counter (kd_string.h) builds and destroys them. Both run while the
// program or module is set up or taken down, which is single-threaded.
alignas(FixedBlockPool) unsigned char poolStorage[kPoolCount][sizeof(FixedBlockPool)];
int poolUsers = 0;

FixedBlockPool& Pool(int i) { return *std::launder(reinterpret_cast<FixedBlockPool*>(poolStorage[i])); }

int PoolIndexFor(int32_t n) {
    for (int i = 0; i < kPoolCount; ++i)
        if (n <= kPoolCapacities[i]) return i;
    return -1;
}

int PoolIndexOfCapacity(int32_t capacity) {
    for (int i = 0; i < kPoolCount; ++i)
        if (capacity == kPoolCapacities[i]) return i;
    return -1;
}

void CopyUnits(KDWCHAR* dest, const KDWCHAR* source, int32_t n) {
    if (n == 1)
        *dest = *source;  // appending one character: no library call
    else if (n > 0)
        std::memmove(dest, source, static_cast<std::size_t>(n) * sizeof(KDWCHAR));
}

int CompareOrdinal(const KDWCHAR* a, const KDWCHAR* b) {
    static const KDWCHAR kNone[] = {0};
    if (a == nullptr) a = kNone;
    if (b == nullptr) b = kNone;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

}  // namespace

namespace detail {

KdStringPoolsInit::KdStringPoolsInit() {
    if (poolUsers++ == 0)
        for (int i = 0; i < kPoolCount; ++i) new (poolStorage[i]) FixedBlockPool(kBlockSizes[i]);
}

KdStringPoolsInit::~KdStringPoolsInit() {
    if (--poolUsers == 0)
        for (int i = 0; i < kPoolCount; ++i) Pool(i).~FixedBlockPool();
}

}  // namespace detail

namespace testing {
bool PoolsAlive() { return poolUsers > 0; }
int32_t PeekUseCount(const KdString& s) {
    return (reinterpret_cast<const KdStringData*>(static_cast<const KDWCHAR*>(s)) - 1)->useCount.load();
}
bool IsEmptyRecord(const KdString& s) { return static_cast<const KDWCHAR*>(s) == detail::kdEmptyStringRecord.text; }
}  // namespace testing

// --- Records ---------------------------------------------------------------

void KdString::AllocateBuffer(int32_t n) {
    if (n <= 0) {
        text_ = detail::kdEmptyStringRecord.text;
        return;
    }
    if (n > kMaxLength) throw std::bad_alloc();
    int pool = PoolIndexFor(n);
    void* block;
    int32_t capacity;
    if (pool >= 0) {
        block = Pool(pool).Allocate();
        capacity = kPoolCapacities[pool];
    } else {
        block = AllocateStringHeapBlock(sizeof(KdStringData) + sizeof(KDWCHAR) * (static_cast<std::size_t>(n) + 1));
        capacity = n;
    }
    auto* record = new (block) KdStringData{{1}, n, capacity};
    record->Text()[n] = 0;
    text_ = record->Text();
}

void KdString::FreeRecord(KdStringData* record) {
    int pool = PoolIndexOfCapacity(record->capacity);
    record->~KdStringData();
    if (pool >= 0)
        Pool(pool).Free(record);
    else
        FreeStringHeapBlock(record);
}

void KdString::Release(KdStringData* record) noexcept {
    if (record == &detail::kdEmptyStringRecord.header) return;
    // A pinned record (-1) goes to -2 and is freed: it has one owner.
    if (record->useCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) FreeRecord(record);
}

void KdString::DropRecord() noexcept {
    Release(Data());
    text_ = detail::kdEmptyStringRecord.text;
}

bool KdString::PointsInto(const KDWCHAR* p) const {
    if (IsEmptyRecord() || p == nullptr) return false;
    // Compared as integers: the pointer may belong to another object.
    auto at = reinterpret_cast<std::uintptr_t>(p);
    auto begin = reinterpret_cast<std::uintptr_t>(text_);
    return at >= begin && at <= begin + sizeof(KDWCHAR) * static_cast<std::size_t>(Data()->capacity);
}

const KDWCHAR* KdString::CopiedIfOwn(const KDWCHAR* text, int32_t n, KdString& holder) const {
    if (!PointsInto(text)) return text;
    holder = KdString(text, n);
    return holder;
}

void KdString::SetLength(int32_t n) {
    if (IsEmptyRecord()) return;  // only n = 0 fits, which it already holds
    Data()->length = n;
    text_[n] = 0;
}

void KdString::MoveToNewRecord(int32_t capacityFor, int32_t keep) {
    KdString fresh;
    fresh.AllocateBuffer(capacityFor);  // throws with this string unchanged
    CopyUnits(fresh.text_, text_, keep);
    fresh.SetLength(keep);
    Swap(fresh);  // fresh lets go of the old record
}

void KdString::ForkIfShared() {
    if (Data()->useCount.load(std::memory_order_acquire) > 1) MoveToNewRecord(Data()->length, Data()->length);
}

void KdString::PrepareOverwrite(int32_t n) {
    KdStringData* record = Data();
    if (record->useCount.load(std::memory_order_acquire) > 1 || record->capacity < n) {
        DropRecord();
        AllocateBuffer(n);
    }
}

void KdString::AssignCopy(int32_t n, const KDWCHAR* text) {
    if (n < 0) n = 0;
    KdStringData* record = Data();
    bool reuse = record->useCount.load(std::memory_order_acquire) <= 1 && record->capacity >= n;
    if (!reuse && n > 0 && PointsInto(text)) {
        // The text is part of the record about to be let go (which another
        // thread's sharer may free at any moment): copy it out first.
        KdString fresh;
        fresh.AllocateBuffer(n);
        CopyUnits(fresh.text_, text, n);
        Swap(fresh);
        return;
    }
    PrepareOverwrite(n);
    CopyUnits(text_, text, n);
    SetLength(n);
}

void KdString::ConcatInPlace(int32_t n, const KDWCHAR* text) {
    if (n <= 0) return;
    KdStringData* record = Data();
    int32_t length = record->length;
    if (static_cast<int64_t>(length) + n > kMaxLength) throw std::bad_alloc();
    int32_t total = length + n;
    if (record->useCount.load(std::memory_order_acquire) <= 1 && total <= record->capacity) {
        CopyUnits(text_ + length, text, n);
        SetLength(total);
        return;
    }
    // The old record is let go only after both parts are copied, so a
    // string may be appended to itself.
    KdString grown;
    grown.AllocateBuffer(total);
    CopyUnits(grown.text_, text_, length);
    CopyUnits(grown.text_ + length, text, n);
    Swap(grown);
}

void KdString::CopyRange(KdString& dest, int32_t count, int32_t index) const {
    KdString part;
    part.AllocateBuffer(count);
    CopyUnits(part.text_, text_ + index, count);
    dest.Swap(part);
}

// --- Construction and assignment ---------------------------------------------

KdString::KdString(const KdString& source) : KdString() {
    KdStringData* record = source.Data();
    if (record->useCount.load(std::memory_order_relaxed) >= 0) {
        record->useCount.fetch_add(1, std::memory_order_relaxed);
        text_ = source.text_;
    } else {
        int32_t n = source.TextLength();
        AllocateBuffer(n);
        CopyUnits(text_, source.text_, n);
    }
}

KdString::KdString(const KDWCHAR* text) : KdString(text, SafeLength(text)) {}

KdString::KdString(const KDWCHAR* text, int32_t count) : KdString() {
    if (text == nullptr || count <= 0) return;
    AllocateBuffer(count);
    CopyUnits(text_, text, count);
}

KdString::KdString(KDWCHAR ch) : KdString(&ch, 1) {}

KdString::KdString(const char* bytes) : KdString() { AssignFromMultiByte(bytes, kdplatform::kCodePageAnsi); }

KdString::KdString(const char* bytes, int32_t byteCount) : KdString() {
    if (bytes == nullptr || byteCount <= 0) return;
    AllocateBuffer(byteCount);
    int produced = kdplatform::MultiByteToWide(kdplatform::kCodePageAnsi, bytes, byteCount, text_, byteCount);
    if (produced > 0)
        SetLength(produced);
    else
        DropRecord();
}

KdString::KdString(const char* utf8, KdUtf8Tag) : KdString() { AssignFromMultiByte(utf8, kdplatform::kCodePageUtf8); }

void KdString::AssignFromMultiByte(const char* bytes, int codePage) {
    if (bytes == nullptr || *bytes == 0) {
        AssignCopy(0, nullptr);
        return;
    }
    int needed = kdplatform::MultiByteToWide(codePage, bytes, -1, nullptr, 0);
    if (needed <= 0) {
        AssignCopy(0, nullptr);
        return;
    }
    std::unique_ptr<KDWCHAR[]> wide(new KDWCHAR[static_cast<std::size_t>(needed)]);
    int converted = kdplatform::MultiByteToWide(codePage, bytes, -1, wide.get(), needed);
    if (converted <= 0) {
        AssignCopy(0, nullptr);
        return;
    }
    AssignCopy(SafeLength(wide.get()), wide.get());
}

KdString& KdString::operator=(const KdString& source) {
    if (text_ == source.text_) return *this;
    KdStringData* mine = Data();
    KdStringData* theirs = source.Data();
    bool pinned = mine->useCount.load(std::memory_order_relaxed) < 0 && !IsEmptyRecord();
    if (pinned || theirs->useCount.load(std::memory_order_relaxed) < 0) {
        AssignCopy(theirs->length, source.text_);  // the stored length: NULs too
        return *this;
    }
    theirs->useCount.fetch_add(1, std::memory_order_relaxed);
    Release(mine);
    text_ = source.text_;
    return *this;
}

KdString& KdString::operator=(KdString&& source) noexcept {
    if (this != &source) {
        DropRecord();
        Swap(source);
    }
    return *this;
}

KdString& KdString::operator=(const KDWCHAR* text) {
    AssignCopy(SafeLength(text), text);
    return *this;
}

KdString& KdString::operator=(const char* bytes) {
    AssignFromMultiByte(bytes, kdplatform::kCodePageAnsi);
    return *this;
}

KdString& KdString::operator=(KDWCHAR ch) {
    AssignCopy(1, &ch);
    return *this;
}

namespace {
KDWCHAR WidenBySign(char byte) { return static_cast<KDWCHAR>(static_cast<int16_t>(static_cast<signed char>(byte))); }
}  // namespace

KdString& KdString::operator=(char byte) { return *this = WidenBySign(byte); }

KdString& KdString::operator+=(const KdString& text) {
    ConcatInPlace(text.Length(), text.text_);
    return *this;
}

KdString& KdString::operator+=(const KDWCHAR* text) {
    ConcatInPlace(SafeLength(text), text);
    return *this;
}

KdString& KdString::operator+=(KDWCHAR ch) {
    ConcatInPlace(1, &ch);
    return *this;
}

KdString& KdString::operator+=(char byte) { return *this += WidenBySign(byte); }

KdString KdString::Concatenate(const KDWCHAR* a, int32_t na, const KDWCHAR* b, int32_t nb) {
    if (static_cast<int64_t>(na) + nb > kMaxLength) throw std::bad_alloc();
    KdString result;
    result.AllocateBuffer(na + nb);
    CopyUnits(result.text_, a, na);
    CopyUnits(result.text_ + na, b, nb);
    return result;
}

KdString operator+(const KdString& a, const KdString& b) {
    return KdString::Concatenate(a.text_, a.Length(), b.text_, b.Length());
}
KdString operator+(const KdString& a, const KDWCHAR* b) {
    return KdString::Concatenate(a.text_, a.Length(), b, KdString::SafeLength(b));
}
KdString operator+(const KDWCHAR* a, const KdString& b) {
    return KdString::Concatenate(a, KdString::SafeLength(a), b.text_, b.Length());
}
KdString operator+(const KdString& a, KDWCHAR b) { return KdString::Concatenate(a.text_, a.Length(), &b, 1); }
KdString operator+(KDWCHAR a, const KdString& b) { return KdString::Concatenate(&a, 1, b.text_, b.Length()); }
KdString operator+(const KdString& a, char b) { return a + WidenBySign(b); }
KdString operator+(char a, const KdString& b) { return WidenBySign(a) + b; }

// --- Length, buffers, pinning -----------------------------------------------

void KdString::Clear() {
    KdStringData* record = Data();
    if (record->length == 0) return;
    if (record->useCount.load(std::memory_order_relaxed) < 0) {
        SetLength(0);  // pinned: keeps its record
        return;
    }
    DropRecord();
}

void KdString::SetCharAt(int32_t index, KDWCHAR ch) {
    ForkIfShared();
    text_[index] = ch;
}

KDWCHAR* KdString::WritableBuffer(int32_t minLength) {
    if (minLength < 0) minLength = 0;
    KdStringData* record = Data();
    if (record->useCount.load(std::memory_order_acquire) <= 1 && record->capacity >= minLength) return text_;
    int32_t length = record->length;
    MoveToNewRecord(minLength > length ? minLength : length, length);
    return text_;
}

void KdString::CommitBuffer(int32_t newLength) {
    ForkIfShared();
    if (IsEmptyRecord()) return;
    int32_t capacity = Data()->capacity;
    if (newLength < 0) {
        // The first NUL; a caller that overwrote every one gets the
        // capacity, and a terminator behind it.
        newLength = 0;
        while (newLength < capacity && text_[newLength] != 0) ++newLength;
    } else if (newLength > capacity) {
        newLength = capacity;
    }
    SetLength(newLength);
}

KDWCHAR* KdString::ResizeBuffer(int32_t n) {
    if (n < 0) n = 0;
    WritableBuffer(n);
    SetLength(n);
    return text_;
}

void KdString::Compact() {
    KdStringData* record = Data();
    if (record->length != record->capacity) MoveToNewRecord(record->length, record->length);
}

KDWCHAR* KdString::PinBuffer() {
    WritableBuffer(0);
    if (!IsEmptyRecord()) Data()->useCount.store(-1, std::memory_order_relaxed);
    return text_;
}

void KdString::UnpinBuffer() {
    // Only a pinned record: setting 1 on a shared one would lose sharers.
    if (!IsEmptyRecord() && Data()->useCount.load(std::memory_order_relaxed) == -1)
        Data()->useCount.store(1, std::memory_order_relaxed);
}

// --- Comparison ------------------------------------------------------------

int KdString::Compare(const KDWCHAR* text) const { return CompareOrdinal(text_, text); }
int KdString::CompareNoCase(const KDWCHAR* text) const { return kdplatform::CompareNoCase(text_, text); }
int KdString::CompareLocale(const KDWCHAR* text) const { return kdplatform::CompareCollated(text_, text); }
int KdString::CompareLocaleNoCase(const KDWCHAR* text) const { return kdplatform::CompareCollatedNoCase(text_, text); }

namespace {
// Constant-initialised (constexpr constructor): usable from any static
// initialiser of the program.
const KdString emptyString;
}  // namespace

const KdString& KdString::GetEmpty() { return emptyString; }

int32_t KdString::TextLength() const {
    int32_t length = Data()->length;
    int32_t n = 0;
    while (n < length && text_[n] != 0) ++n;
    return n;
}

int32_t KdString::SafeLength(const KDWCHAR* text) {
    if (text == nullptr) return 0;
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool operator==(const KdString& a, const KdString& b) { return a.Compare(b) == 0; }
bool operator==(const KdString& a, const KDWCHAR* b) { return a.Compare(b) == 0; }
bool operator==(const KDWCHAR* a, const KdString& b) { return b.Compare(a) == 0; }
bool operator!=(const KdString& a, const KdString& b) { return a.Compare(b) != 0; }
bool operator!=(const KdString& a, const KDWCHAR* b) { return a.Compare(b) != 0; }
bool operator!=(const KDWCHAR* a, const KdString& b) { return b.Compare(a) != 0; }
bool operator<(const KdString& a, const KdString& b) { return a.Compare(b) < 0; }
bool operator<(const KdString& a, const KDWCHAR* b) { return a.Compare(b) < 0; }
bool operator<(const KDWCHAR* a, const KdString& b) { return b.Compare(a) > 0; }
bool operator>(const KdString& a, const KdString& b) { return a.Compare(b) > 0; }
bool operator>(const KdString& a, const KDWCHAR* b) { return a.Compare(b) > 0; }
bool operator>(const KDWCHAR* a, const KdString& b) { return b.Compare(a) < 0; }
bool operator<=(const KdString& a, const KdString& b) { return a.Compare(b) <= 0; }
bool operator<=(const KdString& a, const KDWCHAR* b) { return a.Compare(b) <= 0; }
bool operator<=(const KDWCHAR* a, const KdString& b) { return b.Compare(a) >= 0; }
bool operator>=(const KdString& a, const KdString& b) { return a.Compare(b) >= 0; }
bool operator>=(const KdString& a, const KDWCHAR* b) { return a.Compare(b) >= 0; }
bool operator>=(const KDWCHAR* a, const KdString& b) { return b.Compare(a) <= 0; }

}  // namespace KdOSAL
