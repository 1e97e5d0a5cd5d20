/* codebook_decode.c - codeword and vector reads through a table indexed by
 * the packet's next bits (see codebook_decode.h).
 *
 * What a codeword read must answer is fixed by the library's read, for
 * every packet and every book its set-up accepts. With B bits left in the
 * packet (-1 once a read went past its end), F the width of the library's
 * own first-level table and M the longest codeword:
 *
 * - With at least M and F bits left, the answer depends on the next M bits
 *   only, and it is always a codeword, which the read consumes. This is the
 *   common case, and what the table below answers.
 * - With fewer, the library looks at what is there. If F bits are left, the
 *   slot of its first-level table they select either names a codeword of
 *   at most F bits, or gives a range of the sorted codewords; otherwise the
 *   range is all of them. From the range it takes the last codeword whose
 *   left-aligned value does not exceed the next min(M, B) bits taken as a
 *   left-aligned number (the range's first if there is none), and takes it
 *   if it is no longer than those bits; if it is longer, it consumes them
 *   and answers -1. With no bit left it answers -1 and consumes nothing.
 *   read_at_end does this; it runs in the last bytes of a packet only.
 *
 * For a well-formed book the first rule simply finds the codeword the bits
 * begin with; the table is made by applying the rule itself to every
 * pattern of the table's bits (resolve), so that it agrees with the
 * library for any book, including the ones a damaged setup header makes.
 *
 * The table: a first level indexed by the next `first_bits` bits of the
 * packet (first bit lowest): ten, eleven for large books, fewer for small
 * ones. Each entry is either a codeword (its length in
 * the low byte, its place in the sorted list above it), or a further table
 * indexed by the bits that follow, or, where the bits left to tell the
 * candidates apart are many and rare, a range of candidates to search.
 *
 * The packet's bits are read from a 64-bit window: a refill loads the
 * eight bytes from the current byte, so that most codewords cost one table
 * load and one shift.
 */
#include "codebook_decode.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__GNUC__)
#define KD_LIKELY(x) __builtin_expect(!!(x), 1)
#define KD_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define KD_INLINE static inline __attribute__((always_inline))
#define KD_NOINLINE __attribute__((noinline))
#else
#define KD_LIKELY(x) (x)
#define KD_UNLIKELY(x) (x)
#define KD_INLINE static inline
#define KD_NOINLINE
#endif

/* ---- the table ------------------------------------------------------------ */

enum {
    FIRST_BITS = 10,       /* the first level's width for most books */
    FIRST_BITS_LARGE = 11, /* for books of at least LARGE_BOOK codewords */
    LARGE_BOOK = 1024,
    SPARE_BITS = 2,
    NEXT_BITS = 5, /* the most a further level adds */
    /* What the further levels of one book may hold; beyond it, searches. */
    NEXT_BUDGET_PER_CODEWORD = 32,
    NEXT_BUDGET_LIMIT = 1 << 16,
};

/* An entry's low byte: 1 to 32, a codeword of that length; NEXT | w, a
 * further table of w bits; SEARCH, a range to search. The upper 24 bits
 * hold the codeword's place, the further table's offset in `next`, or the
 * range's index in `ranges`. */
#define ENTRY_NEXT 0x40u
#define ENTRY_SEARCH 0x80u

struct kd_book_table {
    int first_bits;
    int longest;     /* the longest codeword, M */
    int need;        /* bits that must be left for the table's answer */
    uint32_t* first; /* 1 << first_bits entries */
    uint32_t* next;
    uint32_t* ranges; /* first and last candidate of each search */
};

/* The bits of x in the opposite order. */
static uint32_t reverse32(uint32_t x) {
    x = (x << 16) | (x >> 16);
    x = ((x & 0x00ff00ffu) << 8) | ((x >> 8) & 0x00ff00ffu);
    x = ((x & 0x0f0f0f0fu) << 4) | ((x >> 4) & 0x0f0f0f0fu);
    x = ((x & 0x33333333u) << 2) | ((x >> 2) & 0x33333333u);
    return ((x & 0x55555555u) << 1) | ((x >> 1) & 0x55555555u);
}

/* The last of the sorted codewords first..end-1 whose value is not above
 * `value`, or `first` when there is none (or the range is empty). */
static long last_not_above(const ogg_uint32_t* codes, long first, long end, uint32_t value) {
    /* The first place above `value` among first+1..end-1. */
    long low = first + 1, count = end - low;
    while (count > 0) {
        const long half = count / 2;
        if (codes[low + half] <= value) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low - 1;
}

/* A growing array of entries. */
typedef struct {
    uint32_t* items;
    long count, capacity;
} entry_list;

static long list_grow(entry_list* list, long more) {
    if (list->count + more > list->capacity) {
        long capacity = list->capacity ? list->capacity : 256;
        while (capacity < list->count + more) capacity *= 2;
        uint32_t* items = (uint32_t*)realloc(list->items, (size_t)capacity * sizeof(*items));
        if (items == NULL) return -1;
        list->items = items;
        list->capacity = capacity;
    }
    const long at = list->count;
    list->count += more;
    return at;
}

typedef struct {
    const kd_codebook* book;
    int longest;
    entry_list next;
    entry_list ranges;
    long next_budget;
    int failed;
} table_maker;

/* The entry for the packets whose next `known` bits are `prefix` (first bit
 * lowest; known >= the library's first-level width), read with at least M
 * bits left: the first rule above applied to every continuation. Further
 * tables are made as needed. */
static uint32_t resolve(table_maker* maker, uint32_t prefix, int known) {
    const kd_codebook* book = maker->book;
    const int longest = maker->longest;
    const uint32_t slot = book->dec_firsttable[prefix & ((1u << book->dec_firsttablen) - 1)];
    long low, high;
    if (!(slot & 0x80000000u)) {
        /* The library's table names the codeword. */
        if (slot == 0 || (long)slot > book->used_entries) {
            maker->failed = 1;
            return 0;
        }
        low = high = (long)slot - 1;
    } else {
        const long first = (slot >> 15) & 0x7fff;
        const long end = book->used_entries - (long)(slot & 0x7fff);
        /* The next M bits as a left-aligned number: the known ones, then
         * all zeros or all ones. */
        const int fixed = known < longest ? known : longest;
        const uint64_t keep = fixed == 32 ? 0xffffffffu : (((uint64_t)1 << fixed) - 1);
        const uint32_t smallest = reverse32((uint32_t)(prefix & keep));
        const uint32_t open = (uint32_t)((((uint64_t)1 << (32 - fixed)) - 1) & ~(((uint64_t)1 << (32 - longest)) - 1));
        low = last_not_above(book->codelist, first, end, smallest);
        high = last_not_above(book->codelist, first, end, smallest | open);
    }
    if (low == high) return (uint32_t)low << 8 | (uint32_t)(unsigned char)book->dec_codelengths[low];

    /* Several candidates: the longest of them says how many more bits tell
     * them apart. */
    int deepest = 0;
    for (long k = low; k <= high; ++k)
        if (book->dec_codelengths[k] > deepest) deepest = book->dec_codelengths[k];
    int width = deepest - known;
    if (width > NEXT_BITS) width = NEXT_BITS;
    if (width > longest - known) width = longest - known;
    if (width < 1) width = 1;
    if (known < longest && maker->next.count + (1L << width) <= maker->next_budget) {
        const long at = list_grow(&maker->next, 1L << width);
        if (at < 0) {
            maker->failed = 1;
            return 0;
        }
        for (uint32_t more = 0; more < (1u << width) && !maker->failed; ++more) {
            const uint32_t entry = resolve(maker, prefix | more << known, known + width);
            maker->next.items[at + (long)more] = entry;
        }
        return (uint32_t)at << 8 | ENTRY_NEXT | (uint32_t)width;
    }
    const long at = list_grow(&maker->ranges, 2);
    if (at < 0) {
        maker->failed = 1;
        return 0;
    }
    maker->ranges.items[at] = (uint32_t)low;
    maker->ranges.items[at + 1] = (uint32_t)high;
    return (uint32_t)(at / 2) << 8 | ENTRY_SEARCH;
}

kd_book_table* kd_fast_book_table_make(const kd_codebook* book) {
    if (book == NULL || book->used_entries <= 0 || book->used_entries >= (1L << 24) || book->codelist == NULL ||
        book->dec_codelengths == NULL || book->dec_firsttable == NULL || book->dec_firsttablen < 1 ||
        book->dec_firsttablen > 24 || book->dec_maxlength < 1 || book->dec_maxlength > 32)
        return NULL;
    const int longest = book->dec_maxlength;
    /* Small books get a smaller table: SPARE_BITS more than their count of
     * codewords needs (a book's codewords are mostly short). */
    int first_bits = book->used_entries >= LARGE_BOOK ? FIRST_BITS_LARGE : FIRST_BITS;
    int fitting = SPARE_BITS;
    while ((1L << (fitting - SPARE_BITS)) < book->used_entries) ++fitting;
    if (first_bits > fitting) first_bits = fitting;
    if (first_bits > longest) first_bits = longest;
    if (first_bits < book->dec_firsttablen) first_bits = book->dec_firsttablen;
    if (first_bits > 16) return NULL;

    table_maker maker;
    memset(&maker, 0, sizeof(maker));
    maker.book = book;
    maker.longest = longest;
    maker.next_budget = book->used_entries * NEXT_BUDGET_PER_CODEWORD;
    if (maker.next_budget > NEXT_BUDGET_LIMIT) maker.next_budget = NEXT_BUDGET_LIMIT;

    const long slots = 1L << first_bits;
    uint32_t* first = (uint32_t*)malloc((size_t)slots * sizeof(*first));
    if (first == NULL) return NULL;
    for (long slot = 0; slot < slots && !maker.failed; ++slot)
        first[slot] = resolve(&maker, (uint32_t)slot, first_bits);

    kd_book_table* table = NULL;
    if (!maker.failed) {
        /* One block: the header, the levels and the ranges. */
        const size_t size = sizeof(*table) + (size_t)(slots + maker.next.count + maker.ranges.count) * sizeof(uint32_t);
        table = (kd_book_table*)malloc(size);
    }
    if (table != NULL) {
        uint32_t* items = (uint32_t*)(table + 1);
        table->first_bits = first_bits;
        table->longest = longest;
        table->need = longest > first_bits ? longest : first_bits;
        table->first = items;
        memcpy(items, first, (size_t)slots * sizeof(*items));
        table->next = items + slots;
        if (maker.next.count) memcpy(table->next, maker.next.items, (size_t)maker.next.count * sizeof(*items));
        table->ranges = table->next + maker.next.count;
        if (maker.ranges.count) memcpy(table->ranges, maker.ranges.items, (size_t)maker.ranges.count * sizeof(*items));
    }
    free(first);
    free(maker.next.items);
    free(maker.ranges.items);
    return table;
}

void kd_fast_book_table_free(kd_book_table* table) { free(table); }

/* ---- the packet's bits ------------------------------------------------------ */

/* position counts bits from the start of the packet. A reader that went
 * past the end stands one bit past it, where the library's overflow state
 * (end byte = size, end bit = 1) puts it.
 *
 * `word` holds the next `avail` bits, first bit lowest. A refill loads the
 * eight bytes from the position's byte (at least 57 bits), or what is left
 * of the packet near its end, where `avail` then is exactly the number of
 * bits left (negative past the end).
 *
 * The reads below keep their window in a local that only inlined code
 * sees, so that it stays in registers; the rare calls out take copies. */
typedef struct {
    const unsigned char* data;
    long bytes;
    long position;
    uint64_t word;
    long avail;
} bit_window;

typedef struct {
    uint64_t word;
    long avail;
} window_bits;

static inline uint64_t load_le64(const unsigned char* p) {
    uint64_t word;
    memcpy(&word, p, sizeof(word));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

static KD_NOINLINE window_bits bits_at_end(const unsigned char* data, long bytes, long byte, int shift) {
    uint64_t word = 0;
    for (long k = 0; byte + k < bytes; ++k) word |= (uint64_t)data[byte + k] << (8 * k);
    window_bits bits = {word >> shift, (bytes - byte) * 8 - shift};
    return bits;
}

KD_INLINE void refill(bit_window* w) {
    const long byte = w->position >> 3;
    const int shift = (int)(w->position & 7);
    if (KD_LIKELY(byte + 8 <= w->bytes)) {
        w->word = load_le64(w->data + byte) >> shift;
        w->avail = 64 - shift;
    } else {
        const window_bits bits = bits_at_end(w->data, w->bytes, byte, shift);
        w->word = bits.word;
        w->avail = bits.avail;
    }
}

KD_INLINE bit_window window_of(const oggpack_buffer* b) {
    bit_window w;
    w.data = b->buffer;
    w.bytes = b->storage;
    w.position = b->endbyte * 8 + b->endbit;
    refill(&w);
    return w;
}

KD_INLINE void store_window(const bit_window* w, oggpack_buffer* b) {
    /* Every advance here stays within the packet, so the position is past
     * the end only if the reader arrived in the overflow state; it is left
     * as it was. */
    if (w->position > w->bytes * 8) return;
    b->endbyte = w->position >> 3;
    b->endbit = (int)(w->position & 7);
    b->ptr = b->buffer + b->endbyte;
}

/* The next `count` bits (1 to 32), first bit lowest; the caller has checked
 * that they are there. */
KD_INLINE uint32_t peek(const bit_window* w, int count) { return (uint32_t)(w->word & (((uint64_t)1 << count) - 1)); }

KD_INLINE void advance(bit_window* w, int count) {
    w->word >>= count;
    w->avail -= count;
    w->position += count;
}

/* ---- codewords -------------------------------------------------------------- */

/* An entry past the first level: the further levels, then a search. */
static KD_NOINLINE uint32_t deeper(const kd_codebook* book, const kd_book_table* table, uint64_t word, uint32_t entry) {
    int consumed = table->first_bits;
    while ((entry & 0xffu) & ENTRY_NEXT) {
        const int width = (int)(entry & 0x3fu);
        entry = table->next[(entry >> 8) + (uint32_t)((word >> consumed) & ((1u << width) - 1))];
        consumed += width;
    }
    if ((entry & 0xffu) == ENTRY_SEARCH) {
        const uint32_t* range = table->ranges + 2 * (entry >> 8);
        const int longest = table->longest;
        const uint32_t bits = (uint32_t)(word & (longest == 32 ? 0xffffffffu : ((1u << longest) - 1)));
        const long at = last_not_above(book->codelist, (long)range[0], (long)range[1] + 1, reverse32(bits));
        entry = (uint32_t)at << 8 | (uint32_t)(unsigned char)book->dec_codelengths[at];
    }
    return entry;
}

/* The last bits of a packet (fewer than the table needs): the second rule
 * above. */
static KD_NOINLINE long read_at_end(const kd_codebook* book, bit_window* w) {
    const long left = w->avail;
    if (left <= 0) return -1;
    long first = 0, end = book->used_entries;
    if (left >= book->dec_firsttablen) {
        const uint32_t slot = book->dec_firsttable[peek(w, book->dec_firsttablen)];
        if (!(slot & 0x80000000u)) {
            const long at = (long)slot - 1;
            advance(w, book->dec_codelengths[at]);
            return at;
        }
        first = (slot >> 15) & 0x7fff;
        end = book->used_entries - (long)(slot & 0x7fff);
    }
    const int looked = left < book->dec_maxlength ? (int)left : book->dec_maxlength;
    const long at = last_not_above(book->codelist, first, end, reverse32(peek(w, looked)));
    if (book->dec_codelengths[at] > looked) {
        advance(w, looked);
        return -1;
    }
    advance(w, book->dec_codelengths[at]);
    return at;
}

/* A book's reads in progress: the window and what each lookup needs. */
typedef struct {
    bit_window w;
    const kd_codebook* book;
    const kd_book_table* table;
    const uint32_t* first;
    uint64_t mask;
    long need;
} reader;

KD_INLINE reader reader_of(const kd_codebook* book, const kd_book_table* table, const oggpack_buffer* bits) {
    reader r;
    r.w = window_of(bits);
    r.book = book;
    r.table = table;
    r.first = table->first;
    r.mask = ((uint64_t)1 << table->first_bits) - 1;
    r.need = table->need;
    return r;
}

/* The place of the next codeword in the sorted list, or -1. */
KD_INLINE long next_codeword(reader* r) {
    if (KD_UNLIKELY(r->w.avail < r->need)) {
        refill(&r->w);
        if (r->w.avail < r->need) {
            bit_window copy = r->w;
            const long at = read_at_end(r->book, &copy);
            r->w = copy;
            return at;
        }
    }
    uint32_t entry = r->first[r->w.word & r->mask];
    if (KD_UNLIKELY((entry & 0xffu) > 32)) entry = deeper(r->book, r->table, r->w.word, entry);
    advance(&r->w, (int)(entry & 0xffu));
    return (long)(entry >> 8);
}

long kd_fast_book_decode(const kd_codebook* book, const kd_book_table* table, oggpack_buffer* bits) {
    if (book->used_entries <= 0) return -1;
    reader r = reader_of(book, table, bits);
    const long at = next_codeword(&r);
    store_window(&r.w, bits);
    return at >= 0 ? book->dec_index[at] : -1;
}

/* ---- vectors ------------------------------------------------------------------ */

/* Adds codewords' values to a[0..n-1], dim at a time; dim is a constant
 * where the callers below give one, so that the inner loop unrolls. */
KD_INLINE long add_run(reader* r, float* a, int n, int dim) {
    const float* values = r->book->valuelist;
    for (int i = 0; i < n;) {
        const long at = next_codeword(r);
        if (at < 0) return -1;
        const float* t = values + at * dim;
        if (KD_LIKELY(n - i >= dim)) {
            for (int j = 0; j < dim; ++j) a[i + j] += t[j];
            i += dim;
        } else {
            for (int j = 0; i < n; ++j) a[i++] += t[j];
        }
    }
    return 0;
}

long kd_fast_book_decodev_add(const kd_codebook* book, const kd_book_table* table, float* a, oggpack_buffer* bits,
                              int n) {
    if (book->used_entries <= 0) return 0;
    reader r = reader_of(book, table, bits);
    long result;
    switch (book->dim) {
        case 1:
            result = add_run(&r, a, n, 1);
            break;
        case 2:
            result = add_run(&r, a, n, 2);
            break;
        case 4:
            result = add_run(&r, a, n, 4);
            break;
        case 8:
            result = add_run(&r, a, n, 8);
            break;
        default:
            result = add_run(&r, a, n, (int)book->dim);
            break;
    }
    store_window(&r.w, bits);
    return result;
}

long kd_fast_book_decodev_set(const kd_codebook* book, const kd_book_table* table, float* a, oggpack_buffer* bits,
                              int n) {
    if (book->used_entries <= 0) {
        for (int i = 0; i < n; ++i) a[i] = 0.f;
        return 0;
    }
    reader r = reader_of(book, table, bits);
    const int dim = (int)book->dim;
    long result = 0;
    for (int i = 0; i < n;) {
        const long at = next_codeword(&r);
        if (at < 0) {
            result = -1;
            break;
        }
        const float* t = book->valuelist + at * dim;
        const int take = n - i < dim ? n - i : dim;
        memcpy(a + i, t, (size_t)take * sizeof(*a));
        i += take;
    }
    store_window(&r.w, bits);
    return result;
}

long kd_fast_book_decodevs_add(const kd_codebook* book, const kd_book_table* table, float* a, oggpack_buffer* bits,
                               int n) {
    if (book->used_entries <= 0) return 0;
    const long dim = book->dim;
    /* A book of no dimension gives no vector to place (the library divides
     * by it); the packet counts as read to its end. */
    if (dim < 1) return -1;
    const long step = n / dim;
    /* Nothing is added unless every codeword is there: with the places of
     * at most `kept` codewords at hand, a longer run is read twice, first
     * to see that it is whole. */
    enum { kept = 512 };
    long places[kept];
    reader r = reader_of(book, table, bits);
    if (step > kept) {
        reader trial = r;
        for (long j = 0; j < step; ++j) {
            if (next_codeword(&trial) < 0) {
                store_window(&trial.w, bits);
                return -1;
            }
        }
        for (long j = 0; j < step; ++j) {
            const float* t = book->valuelist + next_codeword(&r) * dim;
            for (long i = 0; i < dim; ++i) a[i * step + j] += t[i];
        }
        store_window(&r.w, bits);
        return 0;
    }
    for (long j = 0; j < step; ++j) {
        places[j] = next_codeword(&r);
        if (places[j] < 0) {
            store_window(&r.w, bits);
            return -1;
        }
    }
    for (long j = 0; j < step; ++j) {
        const float* t = book->valuelist + places[j] * dim;
        for (long i = 0; i < dim; ++i) a[i * step + j] += t[i];
    }
    store_window(&r.w, bits);
    return 0;
}

/* Frames i..end-1 of ch channels, each codeword's values filling dim / ch
 * whole frames (the last codeword may be cut off at `end`); ch and dim are
 * constants where the callers below give them. */
KD_INLINE long add_frames(reader* r, float** a, long i, long end, int ch, long dim) {
    const float* values = r->book->valuelist;
    while (i < end) {
        const long at = next_codeword(r);
        if (at < 0) return -1;
        const float* t = values + at * dim;
        long stop = i + dim / ch;
        if (stop > end) stop = end;
        for (; i < stop; ++i, t += ch)
            for (int c = 0; c < ch; ++c) a[c][i] += t[c];
    }
    return 0;
}

/* Stereo with a book of one frame per codeword. */
KD_INLINE long add_stereo_frames(reader* r, float* left, float* right, long i, long end) {
    const float* values = r->book->valuelist;
    for (; i < end; ++i) {
        const long at = next_codeword(r);
        if (at < 0) return -1;
        left[i] += values[2 * at];
        right[i] += values[2 * at + 1];
    }
    return 0;
}

long kd_fast_book_decodevv_add(const kd_codebook* book, const kd_book_table* table, float** a, long offset, int ch,
                               oggpack_buffer* bits, int n) {
    if (book->used_entries <= 0) return 0;
    const long dim = book->dim;
    long i = offset / ch;
    const long end = (offset + n) / ch;
    reader r = reader_of(book, table, bits);
    long result = 0;
    if (dim > 0 && dim % ch == 0) {
        /* Each codeword gives whole frames: stereo with even dimensions,
         * and books of one value per channel. */
        if (ch == 2 && dim == 2)
            result = add_stereo_frames(&r, a[0], a[1], i, end);
        else if (ch == 2 && dim == 4)
            result = add_frames(&r, a, i, end, 2, 4);
        else if (ch == 2)
            result = add_frames(&r, a, i, end, 2, dim);
        else if (dim == ch)
            result = add_frames(&r, a, i, end, ch, ch);
        else
            result = add_frames(&r, a, i, end, ch, dim);
    } else {
        /* Any other shape: each codeword's values go, channel after
         * channel, to the frame in hand and on into the next ones. */
        int channel = 0;
        while (i < end) {
            const long at = next_codeword(&r);
            if (at < 0) {
                result = -1;
                break;
            }
            const float* t = book->valuelist + at * dim;
            for (long j = 0; j < dim && i < end;) {
                long run = ch - channel;
                if (run > dim - j) run = dim - j;
                for (long k = 0; k < run; ++k) a[channel + k][i] += t[j + k];
                j += run;
                channel += (int)run;
                if (channel == ch) {
                    channel = 0;
                    ++i;
                }
            }
        }
    }
    store_window(&r.w, bits);
    return result;
}
