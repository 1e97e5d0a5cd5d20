/* codebook_decode.c - codeword and vector reads, as the library does them
 * (see codebook_decode.h).
 *
 * The library's bit reader answers "look at the next k bits" with -1 when
 * fewer than k are left, and an advance past the end puts it in a state
 * where every later look fails. Its codeword read first looks at the
 * first-level table's width; a direct hit gives the entry and its length.
 * Otherwise it looks at as many bits as the longest codeword, or at fewer
 * when fewer are left (down to one), bisects the sorted codewords within
 * the table's hint, and takes the entry found if its length fits in the
 * bits looked at; if not, it skips those bits and fails. The code below
 * does the same steps on a bit position, with the looks served from a
 * 64-bit window.
 */
#include "codebook_decode.h"

#include <stdint.h>
#include <string.h>

/* The packet's bits: position counts bits from the start of the buffer.
 * A reader that went past the end stands one bit past it, which is where
 * the library's overflow state (end byte = size, end bit = 1) puts it.
 *
 * `word` holds the next `avail` bits, first bit lowest. A refill loads the
 * eight bytes from the position's byte (at least 57 bits), or what is left
 * of the packet near its end, where `avail` then is exactly the number of
 * bits left (negative past the end). Every look below takes at most 32
 * bits, so a window holding 32 or more answers any look, and one holding
 * fewer knows the packet's end. */
typedef struct {
    const unsigned char* data;
    long bytes;
    long position;
    uint64_t word;
    long avail;
} bit_window;

static inline uint64_t load_le64(const unsigned char* p) {
    uint64_t word;
    memcpy(&word, p, sizeof(word));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

static inline void refill(bit_window* w) {
    const long byte = w->position >> 3;
    const int shift = (int)(w->position & 7);
    if (byte + 8 <= w->bytes) {
        w->word = load_le64(w->data + byte) >> shift;
        w->avail = 64 - shift;
        return;
    }
    uint64_t word = 0;
    for (long k = 0; byte + k < w->bytes; ++k) word |= (uint64_t)w->data[byte + k] << (8 * k);
    w->word = word >> shift;
    w->avail = (w->bytes - byte) * 8 - shift;
}

static inline bit_window window_of(const oggpack_buffer* b) {
    bit_window w;
    w.data = b->buffer;
    w.bytes = b->storage;
    w.position = b->endbyte * 8 + b->endbit;
    refill(&w);
    return w;
}

static inline void store_window(const bit_window* w, oggpack_buffer* b) {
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
static inline uint32_t peek(const bit_window* w, int count) {
    return (uint32_t)(w->word & (((uint64_t)1 << count) - 1));
}

static inline void advance(bit_window* w, int count) {
    w->word >>= count;
    w->avail -= count;
    w->position += count;
}

static uint32_t reverse_bits(uint32_t x) {
    x = (x >> 16) | (x << 16);
    x = ((x >> 8) & 0x00ff00ffu) | ((x << 8) & 0xff00ff00u);
    x = ((x >> 4) & 0x0f0f0f0fu) | ((x << 4) & 0xf0f0f0f0u);
    x = ((x >> 2) & 0x33333333u) | ((x << 2) & 0xccccccccu);
    return ((x >> 1) & 0x55555555u) | ((x << 1) & 0xaaaaaaaau);
}

/* The position of the next codeword in the sorted list, or -1. */
static inline __attribute__((always_inline)) long read_codeword(const kd_codebook* book, bit_window* w) {
    if (w->avail < 32) refill(w);
    /* Bits left, or at least 32 of them: as much as any look needs. */
    const long left = w->avail;
    long lo, hi;
    if (left >= book->dec_firsttablen) {
        const uint32_t entry = book->dec_firsttable[peek(w, book->dec_firsttablen)];
        if (!(entry & 0x80000000u)) {
            advance(w, book->dec_codelengths[entry - 1]);
            return (long)entry - 1;
        }
        /* The hint: the range of codewords that start with these bits. */
        lo = (entry >> 15) & 0x7fff;
        hi = book->used_entries - (entry & 0x7fff);
    } else {
        lo = 0;
        hi = book->used_entries;
    }

    int read = book->dec_maxlength;
    if (left < read) read = (int)left;
    if (read < 1) return -1;
    const uint32_t testword = reverse_bits(peek(w, read));
    while (hi - lo > 1) {
        const long half = (hi - lo) >> 1;
        const long above = book->codelist[lo + half] > testword;
        lo += half & (above - 1);
        hi -= half & (-above);
    }
    if (book->dec_codelengths[lo] <= read) {
        advance(w, book->dec_codelengths[lo]);
        return lo;
    }
    advance(w, read);
    return -1;
}

long kd_fast_book_decode(const kd_codebook* book, oggpack_buffer* bits) {
    if (book->used_entries <= 0) return -1;
    bit_window w = window_of(bits);
    const long at = read_codeword(book, &w);
    store_window(&w, bits);
    return at >= 0 ? book->dec_index[at] : -1;
}

long kd_fast_book_decodev_add(const kd_codebook* book, float* a, oggpack_buffer* bits, int n) {
    if (book->used_entries <= 0) return 0;
    bit_window w = window_of(bits);
    const int dim = (int)book->dim;
    long result = 0;
    for (int i = 0; i < n;) {
        const long at = read_codeword(book, &w);
        if (at == -1) {
            result = -1;
            break;
        }
        const float* t = book->valuelist + at * dim;
        for (int j = 0; i < n && j < dim;) a[i++] += t[j++];
    }
    store_window(&w, bits);
    return result;
}

long kd_fast_book_decodevv_add(const kd_codebook* book, float** a, long offset, int ch, oggpack_buffer* bits, int n) {
    if (book->used_entries <= 0) return 0;
    bit_window w = window_of(bits);
    const long dim = book->dim;
    const int end = (int)((offset + n) / ch);
    long result = 0;
    if (ch == 2 && dim % 2 == 0 && offset % 2 == 0) {
        /* Stereo, and every codeword starts on the left channel: the same
         * additions in the same order, a frame at a time. */
        float* left = a[0];
        float* right = a[1];
        for (long i = offset / 2; i < end;) {
            const long at = read_codeword(book, &w);
            if (at == -1) {
                result = -1;
                break;
            }
            const float* t = book->valuelist + at * dim;
            for (long j = 0; i < end && j < dim; j += 2, i++) {
                left[i] += t[j];
                right[i] += t[j + 1];
            }
        }
        store_window(&w, bits);
        return result;
    }
    int channel = 0;
    for (long i = offset / ch; i < end;) {
        const long at = read_codeword(book, &w);
        if (at == -1) {
            result = -1;
            break;
        }
        const float* t = book->valuelist + at * dim;
        for (long j = 0; i < end && j < dim; j++) {
            a[channel++][i] += t[j];
            if (channel == ch) {
                channel = 0;
                i++;
            }
        }
    }
    store_window(&w, bits);
    return result;
}
