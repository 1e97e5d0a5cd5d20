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
#endif

/* The best form of `name` this build has, called with `args`; the first
 * for routines with an AVX2 form. */
#if defined(KD_FAST_HAVE_AVX2)
#define KD_BEST_FORM_OF_THREE(name, args) \
    do {                                  \
        if (kd_fast_cpu_has_avx2())       \
            name##_avx2 args;             \
        else                              \
            name##_sse2 args;             \
    } while (0)
#elif defined(KD_FAST_HAVE_SSE2)
#define KD_BEST_FORM_OF_THREE(name, args) name##_sse2 args
#else
#define KD_BEST_FORM_OF_THREE(name, args) name##_c args
#endif
#if defined(KD_FAST_HAVE_SSE2)
#define KD_BEST_FORM_OF_TWO(name, args) name##_sse2 args
#else
#define KD_BEST_FORM_OF_TWO(name, args) name##_c args
#endif

void kd_fast_mdct_backward(const kd_mdct_lookup* lookup, float* in, float* out) {
    KD_BEST_FORM_OF_TWO(kd_fast_mdct_backward, (lookup, in, out));
}

void kd_fast_inverse_coupling(float* magnitude, float* angle, long count) {
    KD_BEST_FORM_OF_THREE(kd_fast_inverse_coupling, (magnitude, angle, count));
}

void kd_fast_overlap_add(float* pcm, const float* p, const float* w, long n) {
    KD_BEST_FORM_OF_THREE(kd_fast_overlap_add, (pcm, p, w, n));
}

void kd_fast_floor1_render(const int* fit_value, int posts, const int* forward_index, const int* postlist, int mult,
                           int n, const float* fromdB, float* out) {
    KD_BEST_FORM_OF_THREE(kd_fast_floor1_render, (fit_value, posts, forward_index, postlist, mult, n, fromdB, out));
}

void kd_fast_float_to_s16(const float* const* pcm, int channels, long frames, void* out) {
    KD_BEST_FORM_OF_THREE(kd_fast_float_to_s16, (pcm, channels, frames, out));
}
