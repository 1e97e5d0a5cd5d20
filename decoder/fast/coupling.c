/* coupling.c - the inverse of the square-polar channel coupling.
 *
 * Each pair of a magnitude m and an angle a becomes two channel values:
 *
 *   m > 0, a > 0:   (m, m - a)        m <= 0, a > 0:   (m, m + a)
 *   m > 0, a <= 0:  (m + a, m)        m <= 0, a <= 0:  (m - a, m)
 *
 * (magnitude channel first). A comparison with NaN is false, so NaN falls
 * to the "<= 0" side, as in the library's compiled comparison. The library
 * branches per sample on signs that look random to the branch predictor;
 * the SSE2 form selects with masks instead and computes the same sum or
 * difference per element.
 */
#include "fast_paths.h"

#if defined(KD_FAST_HAVE_SSE2)
#include <emmintrin.h>
#endif

static void couple_one(float* magnitude, float* angle) {
    const float m = *magnitude, a = *angle;
    if (m > 0) {
        if (a > 0) {
            *angle = m - a;
        } else {
            *angle = m;
            *magnitude = m + a;
        }
    } else {
        if (a > 0) {
            *angle = m + a;
        } else {
            *angle = m;
            *magnitude = m - a;
        }
    }
}

void kd_fast_inverse_coupling_c(float* magnitude, float* angle, long count) {
    for (long i = 0; i < count; ++i) couple_one(magnitude + i, angle + i);
}

#if defined(KD_FAST_HAVE_SSE2)

static inline __m128 select_ps(__m128 mask, __m128 when_set, __m128 when_clear) {
    return _mm_or_ps(_mm_and_ps(mask, when_set), _mm_andnot_ps(mask, when_clear));
}

void kd_fast_inverse_coupling_sse2(float* magnitude, float* angle, long count) {
    const __m128 zero = _mm_setzero_ps();
    long i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 m = _mm_loadu_ps(magnitude + i);
        const __m128 a = _mm_loadu_ps(angle + i);
        /* cmpgt is an ordered comparison: false for NaN. */
        const __m128 m_positive = _mm_cmpgt_ps(m, zero);
        const __m128 a_positive = _mm_cmpgt_ps(a, zero);
        /* The difference where both tests agree, else the sum. */
        const __m128 agree = _mm_xor_ps(_mm_xor_ps(m_positive, a_positive), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        const __m128 other = select_ps(agree, _mm_sub_ps(m, a), _mm_add_ps(m, a));
        _mm_storeu_ps(magnitude + i, select_ps(a_positive, m, other));
        _mm_storeu_ps(angle + i, select_ps(a_positive, other, m));
    }
    for (; i < count; ++i) couple_one(magnitude + i, angle + i);
}

#endif

#if defined(KD_FAST_HAVE_AVX2)
#include <immintrin.h>

/* The SSE2 form's operations on eight pairs at a time; blendv picks the
 * second operand where the mask is set. */
KD_FAST_AVX2 void kd_fast_inverse_coupling_avx2(float* magnitude, float* angle, long count) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    long i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 m = _mm256_loadu_ps(magnitude + i);
        const __m256 a = _mm256_loadu_ps(angle + i);
        /* Ordered comparisons: false for NaN. */
        const __m256 m_positive = _mm256_cmp_ps(m, zero, _CMP_GT_OQ);
        const __m256 a_positive = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
        const __m256 agree = _mm256_xor_ps(_mm256_xor_ps(m_positive, a_positive), all);
        const __m256 other = _mm256_blendv_ps(_mm256_add_ps(m, a), _mm256_sub_ps(m, a), agree);
        _mm256_storeu_ps(magnitude + i, _mm256_blendv_ps(other, m, a_positive));
        _mm256_storeu_ps(angle + i, _mm256_blendv_ps(m, other, a_positive));
    }
    _mm256_zeroupper();
    kd_fast_inverse_coupling_sse2(magnitude + i, angle + i, count - i);
}

#endif
