/* codebook_decode.h - the project's versions of the decoder library's
 * codebook reads: a codeword from the packet's bits, and the vector reads
 * that the residue decode adds into the spectrum.
 *
 * They give the library's results for every input, valid or damaged: the
 * same entries, the same sums in the same order, and the bit reader left
 * in the same state (including the library's "read past the end" state).
 * They use the library's own decode tables (a first-level table of up to
 * eight bits, then a bisection of the sorted codewords) and the same
 * search; what differs is the bit reading, done here in a 64-bit window
 * instead of a library call per look and per advance.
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
 * and the first-level table of dec_firsttablen bits. */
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

/* One codeword: its entry number, or -1 when the packet has no codeword
 * left. */
long kd_fast_book_decode(const kd_codebook* book, oggpack_buffer* bits);

/* n values, dim per codeword, added in order to a[0..n-1]. 0, or -1 when
 * the packet ran out (the values read before stay added). */
long kd_fast_book_decodev_add(const kd_codebook* book, float* a, oggpack_buffer* bits, int n);

/* Values interleaved over ch channels, as the coupled residue stores them:
 * value k goes to a[k % ch][offset / ch + k / ch], for the frames from
 * offset / ch up to (offset + n) / ch. 0, or -1 as above. */
long kd_fast_book_decodevv_add(const kd_codebook* book, float** a, long offset, int ch, oggpack_buffer* bits, int n);

#ifdef __cplusplus
}
#endif

#endif
