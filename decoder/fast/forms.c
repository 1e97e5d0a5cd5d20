/* forms.c - the one place where each fast path's form is chosen: AVX2 where
 * the processor and the system run it, else SSE2 (the x86-64 baseline),
 * else plain C. The forms give the same bits, so the choice changes only
 * the speed.
 *
 * The processor is asked through the compiler's run-time support
 * (__builtin_cpu_supports), which reads what its start-up code found once,
 * including whether the system saves the AVX registers: each call costs a
 * load and a test. */
#include "fast_paths.h"

#if defined(KD_FAST_HAVE_AVX2)
int kd_fast_cpu_has_avx2(void) { return __builtin_cpu_supports("avx2"); }
#define KD_WITH_AVX2(call)            \
    do {                              \
        if (kd_fast_cpu_has_avx2()) { \
            call;                     \
            return;                   \
        }                             \
    } while (0)
#else
#define KD_WITH_AVX2(call) \
    do {                   \
    } while (0)
#endif

void kd_fast_mdct_backward(const kd_mdct_lookup* lookup, float* in, float* out) {
#if defined(KD_FAST_HAVE_SSE2)
    kd_fast_mdct_backward_sse2(lookup, in, out);
#else
    kd_fast_mdct_backward_c(lookup, in, out);
#endif
}

void kd_fast_inverse_coupling(float* magnitude, float* angle, long count) {
    KD_WITH_AVX2(kd_fast_inverse_coupling_avx2(magnitude, angle, count));
#if defined(KD_FAST_HAVE_SSE2)
    kd_fast_inverse_coupling_sse2(magnitude, angle, count);
#else
    kd_fast_inverse_coupling_c(magnitude, angle, count);
#endif
}

void kd_fast_overlap_add(float* pcm, const float* p, const float* w, long n) {
    KD_WITH_AVX2(kd_fast_overlap_add_avx2(pcm, p, w, n));
#if defined(KD_FAST_HAVE_SSE2)
    kd_fast_overlap_add_sse2(pcm, p, w, n);
#else
    kd_fast_overlap_add_c(pcm, p, w, n);
#endif
}

void kd_fast_floor1_render(const int* fit_value, int posts, const int* forward_index, const int* postlist, int mult,
                           int n, const float* fromdB, float* out) {
    KD_WITH_AVX2(kd_fast_floor1_render_avx2(fit_value, posts, forward_index, postlist, mult, n, fromdB, out));
#if defined(KD_FAST_HAVE_SSE2)
    kd_fast_floor1_render_sse2(fit_value, posts, forward_index, postlist, mult, n, fromdB, out);
#else
    kd_fast_floor1_render_c(fit_value, posts, forward_index, postlist, mult, n, fromdB, out);
#endif
}

void kd_fast_float_to_s16(const float* const* pcm, int channels, long frames, void* out) {
    KD_WITH_AVX2(kd_fast_float_to_s16_avx2(pcm, channels, frames, out));
#if defined(KD_FAST_HAVE_SSE2)
    kd_fast_float_to_s16_sse2(pcm, channels, frames, out);
#else
    kd_fast_float_to_s16_c(pcm, channels, frames, out);
#endif
}
