/* codebook_decode.h - the project's codebook reads: a codeword from the
 * packet's bits, and the vector reads that the residue and floor decoders
 * add into (or set in) their vectors.
 *
 * They give the library's results for every input, valid or damaged: the
 * same entries, the same sums, and the bit reader left in the same state
 * (including the library's "read past the end" state). They decode with a
 * table of their own, made once per codebook when the library sets the
 * codebook up (kd_fast_book_table_make): indexed by the next bits of the
 * packet, it resolves most codewords in one lookup and the rest in a
 * second one (see codebook_decode.c).
 *
 * The codebook is described by a structure of the library's layout (checked
 * where the library's own header is at hand); the bit reader is the Ogg
 * library's public oggpack_buffer.
 */
#ifndef KD_DECODER_FAST_CODEBOOK_DECODE_H
#define KD_DECODER_FAST_CODEBOOK_DECODE_H

#include <ogg/ogg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A codebook as the library's decode set-up fills it: used_entries
 * codewords sorted by their bit-reversed value (codelist), with their
 * lengths, their entry numbers (dec_index) and dim values each (valuelist),
 * and the library's own first-level table of dec_firsttablen bits with its
 * search hints. */
typedef struct kd_codebook {
    long dim;
    long entries;
    long used_entries;
    const void* static_book;
    float* valuelist;
    ogg_uint32_t* codelist;
    int* dec_index;
    char* dec_codelengths;
    ogg_uint32_t* dec_firsttable;
    int dec_firsttablen;
    int dec_maxlength;
    int quantvals;
    int minval;
    int delta;
} kd_codebook;

/* The decode table of one codebook. */
typedef struct kd_book_table kd_book_table;

/* Makes the table of a codebook the library has set up for decoding, or
 * returns NULL: for a book without codewords, one whose set-up the table
 * cannot take (which the library then decodes itself), or when memory runs
 * out. The table reads the book's lists only while it is made. */
kd_book_table* kd_fast_book_table_make(const kd_codebook* book);
void kd_fast_book_table_free(kd_book_table* table);

/* Each read below takes the book and its table (not NULL) and works as the
 * library's read of the same name does. */

/* One codeword: its entry number, or -1 when the packet has no codeword
 * left. */
long kd_fast_book_decode(const kd_codebook* book, const kd_book_table* table, oggpack_buffer* bits);

/* n values, dim per codeword, added in order to a[0..n-1]. 0, or -1 when
 * the packet ran out (the values read before stay added). */
long kd_fast_book_decodev_add(const kd_codebook* book, const kd_book_table* table, float* a, oggpack_buffer* bits,
                              int n);

/* n / dim codewords, whose values are added interleaved: value i of
 * codeword j goes to a[i * (n / dim) + j]. 0, or -1 when the packet ran
 * out, in which case nothing is added. A book of no dimension (a damaged
 * header can carry one) gives -1 and reads nothing; the library's read
 * divides by the dimension. */
long kd_fast_book_decodevs_add(const kd_codebook* book, const kd_book_table* table, float* a, oggpack_buffer* bits,
                               int n);

/* n values, dim per codeword, stored in a[0..n-1]; a book without
 * codewords stores zeros. 0, or -1 when the packet ran out (the values
 * read before stay stored). */
long kd_fast_book_decodev_set(const kd_codebook* book, const kd_book_table* table, float* a, oggpack_buffer* bits,
                              int n);

/* Values interleaved over ch channels, as the coupled residue stores them:
 * for the frames from offset / ch up to (offset + n) / ch, value k goes to
 * a[k % ch][offset / ch + k / ch]. 0, or -1 as above. */
long kd_fast_book_decodevv_add(const kd_codebook* book, const kd_book_table* table, float** a, long offset, int ch,
                               oggpack_buffer* bits, int n);

#ifdef __cplusplus
}
#endif

#endif
