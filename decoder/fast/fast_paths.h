/* fast_paths.h - the project's exact fast versions of the decoder library's
 * hot routines.
 *
 * Each routine computes, for every input (including infinities, NaN and
 * denormals), exactly the bits the library's own routine computes as Debian
 * builds it: the same IEEE operation, on the same operands, for every output
 * element. Each comes in a plain C form, which builds everywhere, and an
 * SSE2 form for x86-64 (whose baseline includes SSE2); some also in an AVX2
 * form, the same operations eight elements at a time, which runs where the
 * processor and the system support it. The unsuffixed name calls the form
 * this build and this processor use, chosen in one place (forms.c). None of
 * the forms uses fused multiply-add: each product is rounded before it is
 * added, as in the library.
 *
 * The only freedom taken is the one IEEE arithmetic leaves open: where an
 * operation has two NaN operands, which NaN's payload the result carries.
 * No output of the decoder depends on a payload (every NaN becomes the same
 * 16-bit sample), so the oracle test counts any NaN equal to any other.
 *
 * This file compiles as C and as C++, and uses no type of the library: the
 * transform's lookup is described by a structure of the same layout
 * (checked where the library's own header is at hand).
 */
#ifndef KD_DECODER_FAST_FAST_PATHS_H
#define KD_DECODER_FAST_FAST_PATHS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The inverse transform's lookup, as the library's initialisation fills it
 * for a block of n samples (n a power of two, 64 to 8192): trig holds
 * n + n/4 floats (the rotations' cosines and sines), bitrev n/4 indices. */
typedef struct kd_mdct_lookup {
    int n;
    int log2n;
    float* trig;
    int* bitrev;
    float scale;
} kd_mdct_lookup;

/* The inverse MDCT of one block: n/2 coefficients from `in` become n
 * samples in `out`. `in` and `out` may be the same array (the library
 * transforms in place); otherwise they must not overlap. Neither needs more
 * than float alignment. */
void kd_fast_mdct_backward(const kd_mdct_lookup* lookup, float* in, float* out);
void kd_fast_mdct_backward_c(const kd_mdct_lookup* lookup, float* in, float* out);

/* The inverse of the square-polar channel coupling, on `count` pairs: each
 * magnitude/angle pair becomes the two channels' values. A comparison with
 * NaN is false, as in the library's compiled comparison. */
void kd_fast_inverse_coupling(float* magnitude, float* angle, long count);
void kd_fast_inverse_coupling_c(float* magnitude, float* angle, long count);

/* The overlap-add of a new block onto the previous one, over the `n`
 * samples where they overlap: pcm[i] = pcm[i] * w[n-1-i] + p[i] * w[i],
 * with w the rising half of the window. pcm and p must not overlap. */
void kd_fast_overlap_add(float* pcm, const float* p, const float* w, long n);
void kd_fast_overlap_add_c(float* pcm, const float* p, const float* w, long n);

/* The curve of a type 1 floor multiplied into the n spectral values of
 * `out`, as the library renders it: the posts (fit_value, in the order
 * forward_index gives, at the positions postlist gives; a value with the
 * "not coded" flag or any bit above the low 15 is passed over) joined by
 * lines, each height times `mult` held to 0..255 and looked up in fromdB
 * (256 values). */
void kd_fast_floor1_render(const int* fit_value, int posts, const int* forward_index, const int* postlist, int mult,
                           int n, const float* fromdB, float* out);
void kd_fast_floor1_render_c(const int* fit_value, int posts, const int* forward_index, const int* postlist, int mult,
                             int n, const float* fromdB, float* out);

/* `frames` frames of `channels` planar float channels become interleaved
 * signed 16-bit little-endian samples, as the library's 16-bit signed read
 * converts them: the value times 32768, rounded to nearest even, saturated
 * to [-32768, 32767]; NaN, and anything at or beyond 2^31 in magnitude once
 * scaled, gives -32768. `out` needs no alignment. */
void kd_fast_float_to_s16(const float* const* pcm, int channels, long frames, void* out);
void kd_fast_float_to_s16_c(const float* const* pcm, int channels, long frames, void* out);

#if defined(__SSE2__) || defined(_M_X64)
#define KD_FAST_HAVE_SSE2 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
/* The AVX2 forms: compiled for AVX2 (the target attribute below, without
 * FMA) inside files built for the baseline, and called only where
 * kd_fast_cpu_has_avx2() says the processor runs them. Each clears the
 * upper halves of the vector registers (vzeroupper) before it returns or
 * calls a form built for the baseline: their SSE2 code, run with the upper
 * halves in use, would wait on them at every instruction. */
#define KD_FAST_HAVE_AVX2 1
#define KD_FAST_AVX2 __attribute__((target("avx2")))
int kd_fast_cpu_has_avx2(void);
void kd_fast_inverse_coupling_avx2(float* magnitude, float* angle, long count);
void kd_fast_overlap_add_avx2(float* pcm, const float* p, const float* w, long n);
void kd_fast_float_to_s16_avx2(const float* const* pcm, int channels, long frames, void* out);
void kd_fast_floor1_render_avx2(const int* fit_value, int posts, const int* forward_index, const int* postlist,
                                int mult, int n, const float* fromdB, float* out);
#endif
void kd_fast_mdct_backward_sse2(const kd_mdct_lookup* lookup, float* in, float* out);
void kd_fast_inverse_coupling_sse2(float* magnitude, float* angle, long count);
void kd_fast_overlap_add_sse2(float* pcm, const float* p, const float* w, long n);
void kd_fast_float_to_s16_sse2(const float* const* pcm, int channels, long frames, void* out);
void kd_fast_floor1_render_sse2(const int* fit_value, int posts, const int* forward_index, const int* postlist,
                                int mult, int n, const float* fromdB, float* out);
#endif

#ifdef __cplusplus
}
#endif

#endif
