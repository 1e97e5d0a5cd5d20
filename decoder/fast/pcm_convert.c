/* pcm_convert.c - planar float PCM to interleaved signed 16-bit samples,
 * converted as the library's 16-bit signed read converts them.
 *
 * Each sample is multiplied by 32768 in single precision, rounded to the
 * nearest integer with ties to even (the processor's default rounding), and
 * saturated to [-32768, 32767]. A value the 32-bit conversion cannot
 * represent (NaN, or 2^31 and beyond in magnitude once scaled) converts to
 * the integer minimum and so saturates to -32768. SSE2's cvtps2dq and
 * packssdw do exactly this, four and eight samples at a time.
 */
#include "fast_paths.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#if defined(KD_FAST_HAVE_SSE2)
#include <emmintrin.h>
#endif

/* The plain form states the conversion without relying on the processor:
 * rint rounds with the current mode (ties to even by default). */
static int16_t to_s16(float sample) {
    const float scaled = sample * 32768.f;
    if (!(scaled > -2147483648.f && scaled < 2147483648.f)) return INT16_MIN; /* NaN too */
    const long value = (long)rintf(scaled);
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return (int16_t)value;
}

static void store_le16(unsigned char* out, int16_t value) {
    const unsigned bits = (unsigned)(uint16_t)value;
    out[0] = (unsigned char)(bits & 0xff);
    out[1] = (unsigned char)(bits >> 8);
}

void kd_fast_float_to_s16_c(const float* const* pcm, int channels, long frames, void* out) {
    unsigned char* bytes = (unsigned char*)out;
    for (long j = 0; j < frames; ++j)
        for (int i = 0; i < channels; ++i, bytes += 2) store_le16(bytes, to_s16(pcm[i][j]));
}

#if defined(KD_FAST_HAVE_SSE2)

static inline __m128i convert8(const float* p, __m128 scale) {
    const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p), scale));
    const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p + 4), scale));
    return _mm_packs_epi32(lo, hi);
}

static void store_le16_sse2(unsigned char* out, float sample) {
    const __m128i v = _mm_cvtps_epi32(_mm_mul_ss(_mm_set_ss(sample), _mm_set_ss(32768.f)));
    const int16_t value = (int16_t)_mm_cvtsi128_si32(_mm_packs_epi32(v, v));
    store_le16(out, value);
}

void kd_fast_float_to_s16_sse2(const float* const* pcm, int channels, long frames, void* out) {
    unsigned char* bytes = (unsigned char*)out;
    const __m128 scale = _mm_set1_ps(32768.f);
    long j = 0;
    if (channels == 1) {
        for (; j + 8 <= frames; j += 8, bytes += 16) _mm_storeu_si128((__m128i*)bytes, convert8(pcm[0] + j, scale));
    } else if (channels == 2) {
        /* Eight frames: the two channels' samples, interleaved as 16-bit
         * words. */
        for (; j + 8 <= frames; j += 8, bytes += 32) {
            const __m128i left = convert8(pcm[0] + j, scale);
            const __m128i right = convert8(pcm[1] + j, scale);
            _mm_storeu_si128((__m128i*)bytes, _mm_unpacklo_epi16(left, right));
            _mm_storeu_si128((__m128i*)(bytes + 16), _mm_unpackhi_epi16(left, right));
        }
    } else {
        /* Any other layout: eight frames of each channel at a time, then
         * scattered into the frames. */
        for (; j + 8 <= frames; j += 8, bytes += 16 * channels) {
            for (int i = 0; i < channels; ++i) {
                int16_t words[8];
                _mm_storeu_si128((__m128i*)words, convert8(pcm[i] + j, scale));
                /* x86 is little-endian: the words go as they are. */
                for (int k = 0; k < 8; ++k) memcpy(bytes + 2 * (k * channels + i), &words[k], 2);
            }
        }
    }
    for (; j < frames; ++j)
        for (int i = 0; i < channels; ++i, bytes += 2) store_le16_sse2(bytes, pcm[i][j]);
}

void kd_fast_float_to_s16(const float* const* pcm, int channels, long frames, void* out) {
    kd_fast_float_to_s16_sse2(pcm, channels, frames, out);
}

#else

void kd_fast_float_to_s16(const float* const* pcm, int channels, long frames, void* out) {
    kd_fast_float_to_s16_c(pcm, channels, frames, out);
}

#endif
