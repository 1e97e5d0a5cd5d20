/* mdct_butterflies.h - the inverse MDCT's 16- and 32-point butterflies,
 * included by inverse_mdct.c once per element type: BUTTERFLY_TYPE is
 * float, or a vector of four floats whose lanes are four blocks (GNU vector
 * arithmetic, element by element), and BUTTERFLY_NAME names the functions.
 *
 * This is where the library's build differs from its source text: it is
 * compiled with value-changing optimisations, which regroup the
 * butterflies' multi-term sums (a - (b - c) becomes (a - b) + c, across the
 * 16- and 8-point steps too). The grouping here is the one that build
 * computes, written out so that the file can be compiled with strict IEEE
 * semantics and no compiler can regroup it again. The oracle test checks
 * it against the library's own routine.
 */

#ifndef KD_MDCT_ROTATIONS
#define KD_MDCT_ROTATIONS
/* The rotations of the butterflies, by the multiples of pi/8. */
#define COS_PI_8 0.92387953251128675613f
#define COS_2PI_8 0.70710678118654752441f
#define COS_3PI_8 0.38268343236508977175f
#endif

/* 16 points in place: a radix-2 step on x[0..15], then the 8-point
 * butterfly on each half. The step's upper half is plain sums; its lower
 * half differences, two of them rotated by pi/4. */
static void BUTTERFLY_NAME(butterfly_16)(BUTTERFLY_TYPE* x) {
    /* Upper half of the step. */
    const BUTTERFLY_TYPE u0 = x[0] + x[8], u1 = x[1] + x[9], u2 = x[2] + x[10], u3 = x[3] + x[11];
    const BUTTERFLY_TYPE u4 = x[4] + x[12], u5 = x[5] + x[13], u6 = x[6] + x[14], u7 = x[7] + x[15];

    /* Lower half of the step; the unrotated differences x[3]-x[11],
     * x[10]-x[2], x[14]-x[6] and x[15]-x[7] are folded into the sums
     * below as the reference build folds them. */
    const BUTTERFLY_TYPE d1 = x[1] - x[9];
    const BUTTERFLY_TYPE d4 = x[12] - x[4];
    const BUTTERFLY_TYPE d6 = x[14] - x[6];
    const BUTTERFLY_TYPE d7 = x[15] - x[7];
    const BUTTERFLY_TYPE y0 = ((d1 - x[8]) + x[0]) * COS_2PI_8;
    const BUTTERFLY_TYPE y1 = ((d1 - x[0]) + x[8]) * COS_2PI_8;
    const BUTTERFLY_TYPE y4 = ((d4 - x[13]) + x[5]) * COS_2PI_8;
    const BUTTERFLY_TYPE y5 = ((d4 - x[5]) + x[13]) * COS_2PI_8;

    /* The 8-point butterfly of the lower half. */
    const BUTTERFLY_TYPE a = (d6 - x[11]) + x[3]; /* x[14]-x[6] + x[3]-x[11] */
    const BUTTERFLY_TYPE b = (d6 - x[3]) + x[11]; /* x[14]-x[6] - (x[3]-x[11]) */
    const BUTTERFLY_TYPE c = (d7 - x[10]) + x[2]; /* x[15]-x[7] - (x[10]-x[2]) */
    const BUTTERFLY_TYPE e = (d7 - x[2]) + x[10]; /* x[15]-x[7] + x[10]-x[2] */
    const BUTTERFLY_TYPE y04 = y0 + y4;
    const BUTTERFLY_TYPE y51 = y5 + y1;
    const BUTTERFLY_TYPE l0 = (y5 + b) - y1;
    const BUTTERFLY_TYPE l1 = (y0 + c) - y4;
    const BUTTERFLY_TYPE l2 = (b + y1) - y5;
    const BUTTERFLY_TYPE l3 = (y4 + c) - y0;
    const BUTTERFLY_TYPE l4 = a - y04;
    const BUTTERFLY_TYPE l5 = e - y51;
    const BUTTERFLY_TYPE l6 = a + y04;
    const BUTTERFLY_TYPE l7 = y51 + e;

    /* The 8-point butterfly of the upper half. */
    const BUTTERFLY_TYPE s26 = u2 + u6, s04 = u0 + u4, s15 = u1 + u5, s37 = u3 + u7;
    const BUTTERFLY_TYPE d62 = u6 - u2, d73 = u7 - u3;
    x[8] = (d62 - u1) + u5;
    x[9] = (d73 - u4) + u0;
    x[10] = (d62 - u5) + u1;
    x[11] = (d73 - u0) + u4;
    x[12] = s26 - s04;
    x[13] = s37 - s15;
    x[14] = s26 + s04;
    x[15] = s15 + s37;

    x[0] = l0;
    x[1] = l1;
    x[2] = l2;
    x[3] = l3;
    x[4] = l4;
    x[5] = l5;
    x[6] = l6;
    x[7] = l7;
}

/* 32 points in place: a radix-2 step whose lower half is rotated by
 * multiples of pi/8, then the 16-point butterfly on each half. Pairs 2, 3
 * and 10, 11 fold a difference into the sum as the reference build does. */
static void BUTTERFLY_NAME(butterfly_32)(BUTTERFLY_TYPE* x) {
    const BUTTERFLY_TYPE a0 = x[0] - x[16], a1 = x[1] - x[17], a3 = x[3] - x[19];
    const BUTTERFLY_TYPE a4 = x[4] - x[20], a5 = x[5] - x[21];
    const BUTTERFLY_TYPE b8 = x[24] - x[8], b9 = x[25] - x[9], b10 = x[26] - x[10];
    const BUTTERFLY_TYPE b12 = x[28] - x[12], b13 = x[29] - x[13];
    BUTTERFLY_TYPE low[16];
    low[0] = a1 * COS_3PI_8 + a0 * COS_PI_8;
    low[1] = a1 * COS_PI_8 - a0 * COS_3PI_8;
    low[2] = ((a3 - x[18]) + x[2]) * COS_2PI_8;
    low[3] = ((a3 - x[2]) + x[18]) * COS_2PI_8;
    low[4] = a5 * COS_PI_8 + a4 * COS_3PI_8;
    low[5] = a5 * COS_3PI_8 - a4 * COS_PI_8;
    low[6] = x[7] - x[23];
    low[7] = x[22] - x[6];
    low[8] = b8 * COS_3PI_8 - b9 * COS_PI_8;
    low[9] = b9 * COS_3PI_8 + b8 * COS_PI_8;
    low[10] = ((b10 - x[27]) + x[11]) * COS_2PI_8;
    low[11] = ((b10 - x[11]) + x[27]) * COS_2PI_8;
    low[12] = b12 * COS_PI_8 - b13 * COS_3PI_8;
    low[13] = b12 * COS_3PI_8 + b13 * COS_PI_8;
    low[14] = x[30] - x[14];
    low[15] = x[31] - x[15];
    for (int k = 0; k < 16; ++k) x[16 + k] = x[16 + k] + x[k];
    memcpy(x, low, sizeof(low));
    BUTTERFLY_NAME(butterfly_16)(x);
    BUTTERFLY_NAME(butterfly_16)(x + 16);
}
