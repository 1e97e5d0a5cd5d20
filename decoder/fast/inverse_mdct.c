/* inverse_mdct.c - the decoder's inverse MDCT, exact to the library's own.
 *
 * The transform runs in the library's order of stages, on the library's
 * lookup (its cosine/sine table and bit-reversal indices):
 *
 *   1. pre-rotation: the n/2 coefficients become n/4 complex values in the
 *      upper half of `out`;
 *   2. butterfly stages on that upper half: radix-2 stages of falling size
 *      down to 64 points, then a fixed 32-point butterfly on each 32-block;
 *   3. bit reversal with a rotation, into the lower half;
 *   4. post-rotation into the upper half, then the two mirrored copies that
 *      unfold it into n samples.
 *
 * Every output element is produced by the same IEEE operations on the same
 * operands as the library's compiled code, so the result is the same to the
 * bit. Stages 1, 2 (down to 64 points), 3 and 4 apply one small formula per
 * complex value; the SSE2 form computes four of them at once with the same
 * operations per element, only moving data between lanes with shuffles.
 *
 * The 32-, 16- and 8-point butterflies are the exception: the library's
 * build regroups their sums, and mdct_butterflies.h spells out its
 * grouping. The SSE2 form runs them on four blocks at a time, one block per
 * lane.
 */
#include "fast_paths.h"

#include <string.h>

#if defined(KD_FAST_HAVE_SSE2)
#include <emmintrin.h>
#endif

/* The 16- and 32-point butterflies, for one block of floats at a time
 * (and, in the SSE2 form, for four blocks in the lanes of a vector). */
#define BUTTERFLY_TYPE float
#define BUTTERFLY_NAME(name) name
#include "mdct_butterflies.h"
#undef BUTTERFLY_TYPE
#undef BUTTERFLY_NAME

/* The butterfly stages on the `points` values at x (points = n/2): the
 * radix-2 stage and the 32-point pass over all blocks are the form's. */
typedef void (*kd_stage_fn)(float* x, int points, const float* trig, int stride);
typedef void (*kd_final_fn)(float* x, int points);

static void butterflies_32(float* x, int points) {
    for (int j = 0; j < points; j += 32) butterfly_32(x + j);
}

static void run_butterflies(const kd_mdct_lookup* m, float* x, kd_stage_fn stage, kd_final_fn final_pass) {
    const int points = m->n >> 1;
    /* Radix-2 stages from n/2 points down to 64; stage i runs on 2^i
     * blocks and steps through the table 4 * 2^i floats per value. */
    for (int i = 0; i <= m->log2n - 7; ++i) {
        const int size = points >> i;
        for (int block = 0; block < (1 << i); ++block) stage(x + size * block, size, m->trig, 4 << i);
    }
    final_pass(x, points);
}

/* ---- plain C ---------------------------------------------------------- */

/* Stage 1. Input quadruple p, in[n/2-4-4p .. n/2-1-4p], holds two complex
 * values: its odd pair goes down from n/2 + n/4, its even pair up from it. */
static void rotate_in_c(const kd_mdct_lookup* m, const float* in, float* out) {
    const int n2 = m->n >> 1, n4 = m->n >> 2;
    for (int p = 0; p < m->n >> 3; ++p) {
        const float* q = in + n2 - 4 - 4 * p;
        const float* t = m->trig + n4 + 2 * p;
        float* o = out + n2 + n4 - 2 - 2 * p;
        o[0] = -(q[1] * t[0] + q[3] * t[1]);
        o[1] = q[1] * t[1] - q[3] * t[0];
        t = m->trig + n4 - 2 - 2 * p;
        o = out + n2 + n4 + 2 * p;
        o[0] = q[0] * t[1] + q[2] * t[0];
        o[1] = q[0] * t[0] - q[2] * t[1];
    }
}

/* One radix-2 step over `points` values: pair j from the top of each half
 * (upper a, lower b) becomes a + b above and (a - b) rotated below. */
static void stage_c(float* x, int points, const float* trig, int stride) {
    for (int j = 0; j < points >> 2; ++j) {
        float* a = x + points - 2 - 2 * j;
        float* b = x + (points >> 1) - 2 - 2 * j;
        const float* t = trig + stride * j;
        const float r0 = a[0] - b[0], r1 = a[1] - b[1];
        a[0] = a[0] + b[0];
        a[1] = a[1] + b[1];
        b[0] = r1 * t[1] + r0 * t[0];
        b[1] = r1 * t[0] - r0 * t[1];
    }
}

/* Stage 3: each step takes two complex values of the upper half at the
 * bit-reversed offsets p and q and writes one pair going up from 0 and one
 * going down from n/2. */
static void bitreverse_step(const float* p, const float* q, const float* t, float* up, float* down) {
    const float r0 = p[1] - q[1];
    const float r1 = p[0] + q[0];
    const float r2 = r1 * t[0] + r0 * t[1];
    const float r3 = r1 * t[1] - r0 * t[0];
    const float h0 = (p[1] + q[1]) * 0.5f;
    const float h1 = (p[0] - q[0]) * 0.5f;
    up[0] = h0 + r2;
    up[1] = h1 + r3;
    down[0] = h0 - r2;
    down[1] = r3 - h1;
}

static void bitreverse_c(const kd_mdct_lookup* m, float* out) {
    const int n2 = m->n >> 1;
    const float* x = out + n2;
    const float* t = m->trig + m->n;
    const int* bit = m->bitrev;
    float* up = out;
    float* down = out + n2;
    for (int k = 0; k < m->n >> 4; ++k) {
        down -= 4;
        bitreverse_step(x + bit[0], x + bit[1], t, up, down + 2);
        bitreverse_step(x + bit[2], x + bit[3], t + 2, up + 2, down);
        t += 4;
        bit += 4;
        up += 4;
    }
}

/* Stage 4: value m of the lower half gives one sample going down from
 * n/2 + n/4 and one going up from it; then the mirrored copies. */
static void rotate_out_c(const kd_mdct_lookup* m, float* out) {
    const int n2 = m->n >> 1, n4 = m->n >> 2;
    for (int k = 0; k < n4; ++k) {
        const float a = out[2 * k], b = out[2 * k + 1];
        const float* t = m->trig + n2 + 2 * k;
        out[n2 + n4 - 1 - k] = a * t[1] - b * t[0];
        out[n2 + n4 + k] = -(a * t[0] + b * t[1]);
    }
    for (int k = 0; k < n4; ++k) {
        const float v = out[n2 + n4 - 1 - k];
        out[n4 - 1 - k] = v;
        out[n4 + k] = -v;
    }
    for (int k = 0; k < n4; ++k) out[n2 + n4 - 1 - k] = out[n2 + n4 + k];
}

void kd_fast_mdct_backward_c(const kd_mdct_lookup* lookup, float* in, float* out) {
    rotate_in_c(lookup, in, out);
    run_butterflies(lookup, out + (lookup->n >> 1), stage_c, butterflies_32);
    bitreverse_c(lookup, out);
    rotate_out_c(lookup, out);
}

/* ---- SSE2 ------------------------------------------------------------- */

#if defined(KD_FAST_HAVE_SSE2)

/* The butterflies again, on four 32-blocks at a time: lane b of vector k
 * is element k of block b. */
typedef float kd_float4 __attribute__((vector_size(16)));
#define BUTTERFLY_TYPE kd_float4
#define BUTTERFLY_NAME(name) name##_x4
#include "mdct_butterflies.h"
#undef BUTTERFLY_TYPE
#undef BUTTERFLY_NAME

#define SHUF(a, b, i0, i1, i2, i3) _mm_shuffle_ps((a), (b), _MM_SHUFFLE(i3, i2, i1, i0))
#define REVERSE(v) SHUF((v), (v), 3, 2, 1, 0)
#define SWAP_HALVES(v) SHUF((v), (v), 2, 3, 0, 1)
#define SWAP_IN_PAIRS(v) SHUF((v), (v), 1, 0, 3, 2)

/* Two floats at p into the low half, two at q into the high half. */
static inline __m128 load_two_pairs(const float* p, const float* q) {
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)p), (const __m64*)q);
}

static inline __m128 negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

/* Four input quadruples at a time (p .. p+3); lanes run p+3 .. p, the
 * order of the input in memory. */
static void rotate_in_sse2(const kd_mdct_lookup* m, const float* in, float* out) {
    const int n2 = m->n >> 1, n4 = m->n >> 2;
    for (int p = 0; p < m->n >> 3; p += 4) {
        /* Transposed, the four quadruples give their elements 0..3. */
        const float* q = in + n2 - 16 - 4 * p;
        __m128 even0 = _mm_loadu_ps(q), odd0 = _mm_loadu_ps(q + 4);
        __m128 even1 = _mm_loadu_ps(q + 8), odd1 = _mm_loadu_ps(q + 12);
        _MM_TRANSPOSE4_PS(even0, odd0, even1, odd1);

        /* Odd pairs: the table runs up with p, against the lanes. */
        const float* t = m->trig + n4 + 2 * p;
        __m128 t0 = _mm_loadu_ps(t), t1 = _mm_loadu_ps(t + 4);
        __m128 c = SHUF(t1, t0, 2, 0, 2, 0);
        __m128 s = SHUF(t1, t0, 3, 1, 3, 1);
        __m128 re = negate(_mm_add_ps(_mm_mul_ps(odd0, c), _mm_mul_ps(odd1, s)));
        __m128 im = _mm_sub_ps(_mm_mul_ps(odd0, s), _mm_mul_ps(odd1, c));
        float* o = out + n2 + n4 - 8 - 2 * p;
        _mm_storeu_ps(o, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(o + 4, _mm_unpackhi_ps(re, im));

        /* Even pairs: the table runs down with p, with the lanes; the
         * output runs up, against them. */
        t = m->trig + n4 - 8 - 2 * p;
        t0 = _mm_loadu_ps(t);
        t1 = _mm_loadu_ps(t + 4);
        c = SHUF(t0, t1, 0, 2, 0, 2);
        s = SHUF(t0, t1, 1, 3, 1, 3);
        re = REVERSE(_mm_add_ps(_mm_mul_ps(even0, s), _mm_mul_ps(even1, c)));
        im = REVERSE(_mm_sub_ps(_mm_mul_ps(even0, c), _mm_mul_ps(even1, s)));
        o = out + n2 + n4 + 2 * p;
        _mm_storeu_ps(o, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(o + 4, _mm_unpackhi_ps(re, im));
    }
}

/* Pairs j .. j+3 at a time. Each vector holds two pairs (re, im); the
 * rotation is re' = r0*c + r1*s, im' = r1*c + r0*(-s), computed as
 * r*c + swap(r)*(s, -s), which is the same product and sum per element
 * (a + (-b) is a - b in IEEE arithmetic, negation being exact). */
static inline __m128 rotate_pairs(__m128 r, const float* t_low, const float* t_high) {
    const __m128 t = load_two_pairs(t_low, t_high);
    const __m128 c = SHUF(t, t, 0, 0, 2, 2);
    const __m128 s = _mm_xor_ps(SHUF(t, t, 1, 1, 3, 3), _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f));
    return _mm_add_ps(_mm_mul_ps(r, c), _mm_mul_ps(SWAP_IN_PAIRS(r), s));
}

static void stage_sse2(float* x, int points, const float* trig, int stride) {
    for (int j = 0; j < points >> 2; j += 4) {
        float* a = x + points - 8 - 2 * j;
        float* b = x + (points >> 1) - 8 - 2 * j;
        const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4);
        const __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4);
        _mm_storeu_ps(a, _mm_add_ps(a0, b0));
        _mm_storeu_ps(a + 4, _mm_add_ps(a1, b1));
        /* Memory order is pairs j+3, j+2 | j+1, j. */
        const float* t = trig + stride * j;
        _mm_storeu_ps(b, rotate_pairs(_mm_sub_ps(a0, b0), t + 3 * stride, t + 2 * stride));
        _mm_storeu_ps(b + 4, rotate_pairs(_mm_sub_ps(a1, b1), t + stride, t));
    }
}

/* Groups of four 32-blocks go through the butterflies transposed, so that
 * each lane carries one block; fewer than four (n = 64, 128) go one by one. */
static void butterflies_32_sse2(float* x, int points) {
    if (points < 128) {
        butterflies_32(x, points);
        return;
    }
    for (int j = 0; j < points; j += 128) {
        float* blocks = x + j;
        kd_float4 v[32];
        for (int k = 0; k < 32; k += 4) {
            __m128 b0 = _mm_loadu_ps(blocks + k), b1 = _mm_loadu_ps(blocks + 32 + k);
            __m128 b2 = _mm_loadu_ps(blocks + 64 + k), b3 = _mm_loadu_ps(blocks + 96 + k);
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            v[k] = b0;
            v[k + 1] = b1;
            v[k + 2] = b2;
            v[k + 3] = b3;
        }
        butterfly_32_x4(v);
        for (int k = 0; k < 32; k += 4) {
            __m128 b0 = v[k], b1 = v[k + 1], b2 = v[k + 2], b3 = v[k + 3];
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            _mm_storeu_ps(blocks + k, b0);
            _mm_storeu_ps(blocks + 32 + k, b1);
            _mm_storeu_ps(blocks + 64 + k, b2);
            _mm_storeu_ps(blocks + 96 + k, b3);
        }
    }
}

/* Four steps (two of the plain loop's iterations) at a time; lanes are the
 * steps in order. */
static void bitreverse_sse2(const kd_mdct_lookup* m, float* out) {
    const int n2 = m->n >> 1;
    const float* x = out + n2;
    const float* t = m->trig + m->n;
    const int* bit = m->bitrev;
    float* up = out;
    float* down = out + n2;
    const __m128 half = _mm_set1_ps(0.5f);
    for (int k = 0; k < m->n >> 4; k += 2) {
        const __m128 p01 = load_two_pairs(x + bit[0], x + bit[2]);
        const __m128 q01 = load_two_pairs(x + bit[1], x + bit[3]);
        const __m128 p23 = load_two_pairs(x + bit[4], x + bit[6]);
        const __m128 q23 = load_two_pairs(x + bit[5], x + bit[7]);
        const __m128 sum01 = _mm_add_ps(p01, q01), sum23 = _mm_add_ps(p23, q23);
        const __m128 dif01 = _mm_sub_ps(p01, q01), dif23 = _mm_sub_ps(p23, q23);
        const __m128 r1 = SHUF(sum01, sum23, 0, 2, 0, 2);
        const __m128 h0 = _mm_mul_ps(SHUF(sum01, sum23, 1, 3, 1, 3), half);
        const __m128 r0 = SHUF(dif01, dif23, 1, 3, 1, 3);
        const __m128 h1 = _mm_mul_ps(SHUF(dif01, dif23, 0, 2, 0, 2), half);
        const __m128 t0 = _mm_loadu_ps(t), t1 = _mm_loadu_ps(t + 4);
        const __m128 c = SHUF(t0, t1, 0, 2, 0, 2);
        const __m128 s = SHUF(t0, t1, 1, 3, 1, 3);
        const __m128 r2 = _mm_add_ps(_mm_mul_ps(r1, c), _mm_mul_ps(r0, s));
        const __m128 r3 = _mm_sub_ps(_mm_mul_ps(r1, s), _mm_mul_ps(r0, c));

        const __m128 up0 = _mm_add_ps(h0, r2), up1 = _mm_add_ps(h1, r3);
        _mm_storeu_ps(up, _mm_unpacklo_ps(up0, up1));
        _mm_storeu_ps(up + 4, _mm_unpackhi_ps(up0, up1));
        /* Downwards the steps come in pairs in reverse: 3, 2, 1, 0. */
        const __m128 down0 = _mm_sub_ps(h0, r2), down1 = _mm_sub_ps(r3, h1);
        down -= 8;
        _mm_storeu_ps(down, SWAP_HALVES(_mm_unpackhi_ps(down0, down1)));
        _mm_storeu_ps(down + 4, SWAP_HALVES(_mm_unpacklo_ps(down0, down1)));
        t += 8;
        bit += 8;
        up += 8;
    }
}

static void rotate_out_sse2(const kd_mdct_lookup* m, float* out) {
    const int n2 = m->n >> 1, n4 = m->n >> 2;
    for (int k = 0; k < n4; k += 4) {
        const __m128 x0 = _mm_loadu_ps(out + 2 * k), x1 = _mm_loadu_ps(out + 2 * k + 4);
        const __m128 a = SHUF(x0, x1, 0, 2, 0, 2), b = SHUF(x0, x1, 1, 3, 1, 3);
        const float* t = m->trig + n2 + 2 * k;
        const __m128 t0 = _mm_loadu_ps(t), t1 = _mm_loadu_ps(t + 4);
        const __m128 c = SHUF(t0, t1, 0, 2, 0, 2), s = SHUF(t0, t1, 1, 3, 1, 3);
        const __m128 down = _mm_sub_ps(_mm_mul_ps(a, s), _mm_mul_ps(b, c));
        const __m128 up = negate(_mm_add_ps(_mm_mul_ps(a, c), _mm_mul_ps(b, s)));
        _mm_storeu_ps(out + n2 + n4 - 4 - k, REVERSE(down));
        _mm_storeu_ps(out + n2 + n4 + k, up);
    }
    for (int k = 0; k < n4; k += 4) {
        const __m128 v = _mm_loadu_ps(out + n2 + n4 - 4 - k);
        _mm_storeu_ps(out + n4 - 4 - k, v);
        _mm_storeu_ps(out + n4 + k, negate(REVERSE(v)));
    }
    for (int k = 0; k < n4; k += 4) {
        _mm_storeu_ps(out + n2 + n4 - 4 - k, REVERSE(_mm_loadu_ps(out + n2 + n4 + k)));
    }
}

void kd_fast_mdct_backward_sse2(const kd_mdct_lookup* lookup, float* in, float* out) {
    rotate_in_sse2(lookup, in, out);
    run_butterflies(lookup, out + (lookup->n >> 1), stage_sse2, butterflies_32_sse2);
    bitreverse_sse2(lookup, out);
    rotate_out_sse2(lookup, out);
}

#endif
