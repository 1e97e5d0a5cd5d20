/* library_reference.c - see library_reference.h. */
#include "library_reference.h"

#include <emmintrin.h>

/* Scalar loops that keep no state between calls and do nothing for a count of zero or less;
   coupling and overlap-add overwrite their inputs, while the conversion writes interleaved
   samples. */
void library_inverse_coupling(float* magnitude, float* angle, long count) {
    for (long j = 0; j < count; j++) {
        float mag = magnitude[j];
        float ang = angle[j];
        /* Zero and NaN magnitudes fail this test and take the second half. Here 3 and -1 become
           magnitude 2, angle 3. */
        if (mag > 0) {
            if (ang > 0) {
                magnitude[j] = mag;
                angle[j] = mag - ang;
            } else {
                angle[j] = mag;
                magnitude[j] = mag + ang;
            }
        } else {
            if (ang > 0) {
                magnitude[j] = mag;
                angle[j] = mag + ang;
            } else {
                angle[j] = mag;
                magnitude[j] = mag - ang;
            }
        }
    }
}

void library_overlap_add(float* pcm, const float* p, const float* w, long n) {
    /* The window is read from both ends: at i = 0, pcm is weighted by w[n-1] and p by w[0]. */
    for (long i = 0; i < n; i++) pcm[i] = pcm[i] * w[n - i - 1] + p[i] * w[i];
}

/* Follows the current SSE rounding mode, by default ties to even; NaN and values beyond int give
   INT_MIN, so even +infinity is clamped to -32768. */
static inline int to_int(double value) { return _mm_cvtsd_si32(_mm_load_sd(&value)); }

void library_float_to_s16(float* const* pcm, int channels, long frames, int16_t* out) {
    for (int i = 0; i < channels; i++) {
        const float* src = pcm[i];
        int16_t* dest = out + i;
        for (long j = 0; j < frames; j++) {
            int val = to_int(src[j] * 32768.f);
            if (val > 32767)
                val = 32767;
            else if (val < -32768)
                val = -32768;
            *dest = (int16_t)val;
            dest += channels;
        }
    }
}
