/* library_calls.c - the library's calls of its transform and codebook reads,
 * sent to the fast paths.
 *
 * The module links with -Wl,--wrap for each function below (see
 * sources.cmake): a call of mdct_backward from another file of the library
 * becomes a call of __wrap_mdct_backward. This file is compiled with the
 * library's private headers, so that the layouts the fast paths assume are
 * checked against the library's own structures.
 */
#include <stddef.h>

#include "codebook.h"
#include "mdct.h"
#include "ogg/ogg.h"
#include "vorbis/codec.h"

#include "codebook_decode.h"
#include "fast_paths.h"

#define KD_SAME_FIELD(ours, theirs, field) \
    _Static_assert(offsetof(ours, field) == offsetof(theirs, field), #field " is where the library has it")

_Static_assert(sizeof(kd_mdct_lookup) == sizeof(mdct_lookup), "the transform lookup has the library's size");
KD_SAME_FIELD(kd_mdct_lookup, mdct_lookup, n);
KD_SAME_FIELD(kd_mdct_lookup, mdct_lookup, log2n);
KD_SAME_FIELD(kd_mdct_lookup, mdct_lookup, trig);
KD_SAME_FIELD(kd_mdct_lookup, mdct_lookup, bitrev);
KD_SAME_FIELD(kd_mdct_lookup, mdct_lookup, scale);

/* The codebook is the library's with the table's field appended (patch
 * 0103); kd_codebook describes the library's part. */
_Static_assert(offsetof(codebook, kd_table) == sizeof(kd_codebook), "the table follows the library's fields");
KD_SAME_FIELD(kd_codebook, codebook, dim);
KD_SAME_FIELD(kd_codebook, codebook, entries);
KD_SAME_FIELD(kd_codebook, codebook, used_entries);
KD_SAME_FIELD(kd_codebook, codebook, valuelist);
KD_SAME_FIELD(kd_codebook, codebook, codelist);
KD_SAME_FIELD(kd_codebook, codebook, dec_index);
KD_SAME_FIELD(kd_codebook, codebook, dec_codelengths);
KD_SAME_FIELD(kd_codebook, codebook, dec_firsttable);
KD_SAME_FIELD(kd_codebook, codebook, dec_firsttablen);
KD_SAME_FIELD(kd_codebook, codebook, dec_maxlength);

void* kd_book_table_make(codebook* book);
void kd_book_table_free(void* table);

void __wrap_mdct_backward(mdct_lookup* init, float* in, float* out);
long __wrap_vorbis_book_decode(codebook* book, oggpack_buffer* b);
long __wrap_vorbis_book_decodev_add(codebook* book, float* a, oggpack_buffer* b, int n);
long __wrap_vorbis_book_decodevs_add(codebook* book, float* a, oggpack_buffer* b, int n);
long __wrap_vorbis_book_decodev_set(codebook* book, float* a, oggpack_buffer* b, int n);
long __wrap_vorbis_book_decodevv_add(codebook* book, float** a, long offset, int ch, oggpack_buffer* b, int n);

/* The library's own reads, for a book without the project's table. */
long __real_vorbis_book_decode(codebook* book, oggpack_buffer* b);
long __real_vorbis_book_decodev_add(codebook* book, float* a, oggpack_buffer* b, int n);
long __real_vorbis_book_decodevs_add(codebook* book, float* a, oggpack_buffer* b, int n);
long __real_vorbis_book_decodev_set(codebook* book, float* a, oggpack_buffer* b, int n);
long __real_vorbis_book_decodevv_add(codebook* book, float** a, long offset, int ch, oggpack_buffer* b, int n);

void* kd_book_table_make(codebook* book) { return kd_fast_book_table_make((const kd_codebook*)book); }

void kd_book_table_free(void* table) { kd_fast_book_table_free((kd_book_table*)table); }

void __wrap_mdct_backward(mdct_lookup* init, float* in, float* out) {
    kd_fast_mdct_backward((const kd_mdct_lookup*)init, in, out);
}

long __wrap_vorbis_book_decode(codebook* book, oggpack_buffer* b) {
    if (book->kd_table == NULL) return __real_vorbis_book_decode(book, b);
    return kd_fast_book_decode((const kd_codebook*)book, (const kd_book_table*)book->kd_table, b);
}

long __wrap_vorbis_book_decodev_add(codebook* book, float* a, oggpack_buffer* b, int n) {
    if (book->kd_table == NULL) return __real_vorbis_book_decodev_add(book, a, b, n);
    return kd_fast_book_decodev_add((const kd_codebook*)book, (const kd_book_table*)book->kd_table, a, b, n);
}

long __wrap_vorbis_book_decodevs_add(codebook* book, float* a, oggpack_buffer* b, int n) {
    if (book->kd_table == NULL) return __real_vorbis_book_decodevs_add(book, a, b, n);
    return kd_fast_book_decodevs_add((const kd_codebook*)book, (const kd_book_table*)book->kd_table, a, b, n);
}

long __wrap_vorbis_book_decodev_set(codebook* book, float* a, oggpack_buffer* b, int n) {
    if (book->kd_table == NULL) return __real_vorbis_book_decodev_set(book, a, b, n);
    return kd_fast_book_decodev_set((const kd_codebook*)book, (const kd_book_table*)book->kd_table, a, b, n);
}

long __wrap_vorbis_book_decodevv_add(codebook* book, float** a, long offset, int ch, oggpack_buffer* b, int n) {
    if (book->kd_table == NULL) return __real_vorbis_book_decodevv_add(book, a, offset, ch, b, n);
    return kd_fast_book_decodevv_add((const kd_codebook*)book, (const kd_book_table*)book->kd_table, a, offset, ch, b,
                                     n);
}
