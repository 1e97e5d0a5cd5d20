/* floor1_render.c - the curve of a type 1 floor, multiplied into the
 * spectrum.
 *
 * The floor's posts, taken in the order of their positions, are joined by
 * lines; each spectral value out[x] below the last post is multiplied by
 * the table's value at the line's height y(x), and the values from the
 * last post on by the table's value at the last height. Heights are the
 * posts' values times the floor's multiplier, held to the table's 0..255;
 * a post whose value carries the "not coded" flag (or any bit above the
 * low 15) is passed over.
 *
 * A line from (x0, y0) to (x1, y1) takes, at x0 + k, the height
 *
 *   y0 + k * base + sign * floor(k * rest / dx)
 *
 * with dx = x1 - x0, base = dy / dx (rounded toward zero), rest = |dy| -
 * |base| * dx and sign the sign of dy: the steps of base, with one more
 * step each time the accumulated rest passes dx. Only the heights are
 * integer work; each output is one multiplication of the value by a table
 * entry, as in the library.
 *
 * Most lines are gentle (|dy| well below dx): their height holds for runs
 * of samples and moves by one step between runs, so they are rendered a
 * run at a time, each run multiplied by one table value; a run that starts
 * with an accumulated rest e lasts ceil((dx - e) / rest) samples, which is
 * the first run's length or one less. Steeper lines are rendered sample by
 * sample: the plain form carries the rest without a branch, the SSE2 form
 * follows four samples at once, each lane carrying its own rest. The SSE2
 * form multiplies runs four values at a time.
 */
#include "fast_paths.h"

#include <stdlib.h>

#if defined(KD_FAST_HAVE_SSE2)
#include <emmintrin.h>
#endif

/* The heights of one line, as above. */
typedef struct {
    int base, sign, rest, dx;
} line_steps;

static line_steps steps_of(int x0, int x1, int y0, int y1) {
    line_steps s;
    const int dy = y1 - y0;
    s.dx = x1 - x0;
    s.base = dy / s.dx;
    s.sign = dy < 0 ? -1 : 1;
    s.rest = abs(dy) - abs(s.base * s.dx);
    return s;
}

/* Gentle lines are rendered in runs when their runs are at least this
 * long. */
enum { LONG_RUNS = 8 };

/* Whether a line's heights hold for runs of at least LONG_RUNS samples
 * (a flat line is one run). */
static int in_runs(line_steps s) { return s.base == 0 && (s.rest == 0 || s.rest * (LONG_RUNS - 1) < s.dx); }

/* A post's value times the multiplier, held to the table. The product is
 * taken modulo 2^32, as the processor's multiplication gives it in the
 * library's code. The library's own values never overflow (the first
 * post's is read from the packet in at most eight bits, the others are
 * below 2^15); any other caller's may. */
static int height_of(int value, int mult) {
    const int y = (int)((unsigned)value * (unsigned)mult);
    return y < 0 ? 0 : y > 255 ? 255 : y;
}

/* What a form brings: multiplying out[from..to-1] by one value, and a
 * steep line's samples x0..end-1 from the height y0. The rest of the
 * rendering is the same for every form (render below, inlined into each
 * with its two routines). */
typedef void (*scale_fn)(float* out, int from, int to, float value);
typedef void (*steep_fn)(int x0, int end, int y0, line_steps s, const float* fromdB, float* out);

#if defined(__GNUC__)
#define KD_ALWAYS_INLINE static inline __attribute__((always_inline))
#else
#define KD_ALWAYS_INLINE static inline
#endif

/* Samples x..end-1 of a gentle line whose height at x is y, a run at a
 * time. */
KD_ALWAYS_INLINE void line_in_runs(int x, int end, int y, line_steps s, const float* fromdB, float* out,
                                   scale_fn scale) {
    if (s.rest == 0) {
        scale(out, x, end, fromdB[y]);
        return;
    }
    const int first_run = (s.dx + s.rest - 1) / s.rest;
    int err = 0;
    while (x < end) {
        const int run = first_run - (err + (first_run - 1) * s.rest >= s.dx);
        const int stop = end - x > run ? x + run : end;
        scale(out, x, stop, fromdB[y]);
        x = stop;
        err += run * s.rest - s.dx;
        y += s.sign;
    }
}

/* Walks the posts in the order of their positions, renders the line
 * between each pair of consecutive coded posts, then the rest of the
 * spectrum at the last one's height. */
KD_ALWAYS_INLINE void render(const int* fit_value, int posts, const int* forward_index, const int* postlist, int mult,
                             int n, const float* fromdB, float* out, scale_fn scale, steep_fn steep) {
    int lx = 0, ly = height_of(fit_value[0], mult);
    for (int j = 1; j < posts; ++j) {
        const int current = forward_index[j];
        const int value = fit_value[current];
        if ((value & 0x7fff) != value) continue;
        const int hx = postlist[current];
        const int hy = height_of(value, mult);
        const line_steps s = steps_of(lx, hx, ly, hy);
        const int end = hx < n ? hx : n;
        if (in_runs(s))
            line_in_runs(lx, end, ly, s, fromdB, out, scale);
        else
            steep(lx, end, ly, s, fromdB, out);
        lx = hx;
        ly = hy;
    }
    scale(out, lx, n, fromdB[ly]);
}

/* Samples x..end-1 of a line whose height at x is y and whose accumulated
 * rest is err; one sample at a time. */
static void line_from(int x, int end, int y, int err, line_steps s, const float* fromdB, float* out) {
    for (; x < end; ++x) {
        out[x] *= fromdB[y];
        err += s.rest;
        const int carry = -(err >= s.dx); /* 0 or all ones */
        err -= s.dx & carry;
        y += s.base + (s.sign & carry);
    }
}

static void scale_c(float* out, int from, int to, float value) {
    for (int x = from; x < to; ++x) out[x] *= value;
}

static void steep_line_c(int x0, int end, int y0, line_steps s, const float* fromdB, float* out) {
    line_from(x0, end, y0, 0, s, fromdB, out);
}

void kd_fast_floor1_render_c(const int* fit_value, int posts, const int* forward_index, const int* postlist, int mult,
                             int n, const float* fromdB, float* out) {
    render(fit_value, posts, forward_index, postlist, mult, n, fromdB, out, scale_c, steep_line_c);
}

#if defined(KD_FAST_HAVE_SSE2)

static void scale_sse2(float* out, int from, int to, float value) {
    int x = from;
    if (to - x >= 4) {
        const __m128 factor = _mm_set1_ps(value);
        for (; x + 4 <= to; x += 4) _mm_storeu_ps(out + x, _mm_mul_ps(_mm_loadu_ps(out + x), factor));
    }
    for (; x < to; ++x) out[x] *= value;
}

/* Samples x0..end-1 of a steep line, four lanes at once. */
static void steep_line_sse2(int x0, int end, int y0, line_steps s, const float* fromdB, float* out) {
    if (end - x0 < 8) {
        line_from(x0, end, y0, 0, s, fromdB, out);
        return;
    }
    /* Lane l follows x0 + l, x0 + l + 4, ...: its height and its rest. The
     * first four, and what four samples add: 4 * rest = q4 * dx + r4. */
    int y[5], r[5], q = 0;
    y[0] = y0;
    r[0] = 0;
    for (int l = 1; l <= 4; ++l) {
        r[l] = r[l - 1] + s.rest;
        const int carry = r[l] >= s.dx;
        r[l] -= carry ? s.dx : 0;
        q += carry;
        y[l] = y[l - 1] + s.base + (carry ? s.sign : 0);
    }
    __m128i height = _mm_setr_epi32(y[0], y[1], y[2], y[3]);
    __m128i rest = _mm_setr_epi32(r[0], r[1], r[2], r[3]);
    const __m128i height_step = _mm_set1_epi32(4 * s.base + s.sign * q);
    const __m128i rest_step = _mm_set1_epi32(r[4]);
    const __m128i dx = _mm_set1_epi32(s.dx);
    const __m128i dx_less_one = _mm_set1_epi32(s.dx - 1);
    const __m128i sign = _mm_set1_epi32(s.sign);
    int x = x0;
    for (; x + 4 <= end; x += 4) {
        int at[4];
        _mm_storeu_si128((__m128i*)at, height);
        const __m128 curve = _mm_setr_ps(fromdB[at[0]], fromdB[at[1]], fromdB[at[2]], fromdB[at[3]]);
        _mm_storeu_ps(out + x, _mm_mul_ps(_mm_loadu_ps(out + x), curve));
        rest = _mm_add_epi32(rest, rest_step);
        const __m128i carry = _mm_cmpgt_epi32(rest, dx_less_one); /* all ones where the rest reached dx */
        rest = _mm_sub_epi32(rest, _mm_and_si128(carry, dx));
        height = _mm_add_epi32(_mm_add_epi32(height, height_step), _mm_and_si128(carry, sign));
    }
    /* The last samples, from lane 0's state. */
    line_from(x, end, _mm_cvtsi128_si32(height), _mm_cvtsi128_si32(rest), s, fromdB, out);
}

void kd_fast_floor1_render_sse2(const int* fit_value, int posts, const int* forward_index, const int* postlist,
                                int mult, int n, const float* fromdB, float* out) {
    render(fit_value, posts, forward_index, postlist, mult, n, fromdB, out, scale_sse2, steep_line_sse2);
}

#endif

#if defined(KD_FAST_HAVE_AVX2)
#include <immintrin.h>

KD_FAST_AVX2 static void scale_avx2(float* out, int from, int to, float value) {
    int x = from;
    if (to - x >= 8) {
        const __m256 factor = _mm256_set1_ps(value);
        for (; x + 8 <= to; x += 8) _mm256_storeu_ps(out + x, _mm256_mul_ps(_mm256_loadu_ps(out + x), factor));
        _mm256_zeroupper();
    }
    scale_sse2(out, x, to, value);
}

/* Runs eight values at a time; steep lines as in the SSE2 form. */
KD_FAST_AVX2 void kd_fast_floor1_render_avx2(const int* fit_value, int posts, const int* forward_index,
                                             const int* postlist, int mult, int n, const float* fromdB, float* out) {
    render(fit_value, posts, forward_index, postlist, mult, n, fromdB, out, scale_avx2, steep_line_sse2);
}

#endif
