/* overlap_add.c - the overlap-add of consecutive blocks.
 *
 * Each output is  pcm[i] * w[n - 1 - i] + p[i] * w[i]:  the previous
 * block's tail under the falling half of the window plus the new block's
 * head under the rising half; two products and their sum, each rounded
 * once, as the library's loop computes them. The SSE2 form does four at a
 * time and reads the falling half backwards with a shuffle.
 */
#include "fast_paths.h"

#if defined(KD_FAST_HAVE_SSE2)
#include <emmintrin.h>
#endif

void kd_fast_overlap_add_c(float* pcm, const float* p, const float* w, long n) {
    for (long i = 0; i < n; ++i) pcm[i] = pcm[i] * w[n - 1 - i] + p[i] * w[i];
}

#if defined(KD_FAST_HAVE_SSE2)

void kd_fast_overlap_add_sse2(float* pcm, const float* p, const float* w, long n) {
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 falling = _mm_loadu_ps(w + n - 4 - i);
        falling = _mm_shuffle_ps(falling, falling, _MM_SHUFFLE(0, 1, 2, 3));
        const __m128 tail = _mm_mul_ps(_mm_loadu_ps(pcm + i), falling);
        const __m128 head = _mm_mul_ps(_mm_loadu_ps(p + i), _mm_loadu_ps(w + i));
        _mm_storeu_ps(pcm + i, _mm_add_ps(tail, head));
    }
    for (; i < n; ++i) pcm[i] = pcm[i] * w[n - 1 - i] + p[i] * w[i];
}

#endif

#if defined(KD_FAST_HAVE_AVX2)
#include <immintrin.h>

/* Eight at a time; the falling half is read backwards with a lane
 * permutation. */
KD_FAST_AVX2 void kd_fast_overlap_add_avx2(float* pcm, const float* p, const float* w, long n) {
    const __m256i backwards = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 falling = _mm256_permutevar8x32_ps(_mm256_loadu_ps(w + n - 8 - i), backwards);
        const __m256 tail = _mm256_mul_ps(_mm256_loadu_ps(pcm + i), falling);
        const __m256 head = _mm256_mul_ps(_mm256_loadu_ps(p + i), _mm256_loadu_ps(w + i));
        _mm256_storeu_ps(pcm + i, _mm256_add_ps(tail, head));
    }
    _mm256_zeroupper();
    for (; i < n; ++i) pcm[i] = pcm[i] * w[n - 1 - i] + p[i] * w[i];
}

#endif
