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

/* Eight rows of eight words become eight columns: frame[k] holds word k of
 * each row. */
static inline void transpose_words(const __m128i* rows, __m128i* frame) {
    const __m128i t0 = _mm_unpacklo_epi16(rows[0], rows[1]), t1 = _mm_unpackhi_epi16(rows[0], rows[1]);
    const __m128i t2 = _mm_unpacklo_epi16(rows[2], rows[3]), t3 = _mm_unpackhi_epi16(rows[2], rows[3]);
    const __m128i t4 = _mm_unpacklo_epi16(rows[4], rows[5]), t5 = _mm_unpackhi_epi16(rows[4], rows[5]);
    const __m128i t6 = _mm_unpacklo_epi16(rows[6], rows[7]), t7 = _mm_unpackhi_epi16(rows[6], rows[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    frame[0] = _mm_unpacklo_epi64(u0, u4);
    frame[1] = _mm_unpackhi_epi64(u0, u4);
    frame[2] = _mm_unpacklo_epi64(u1, u5);
    frame[3] = _mm_unpackhi_epi64(u1, u5);
    frame[4] = _mm_unpacklo_epi64(u2, u6);
    frame[5] = _mm_unpackhi_epi64(u2, u6);
    frame[6] = _mm_unpacklo_epi64(u3, u7);
    frame[7] = _mm_unpackhi_epi64(u3, u7);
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
    } else if (channels <= 8) {
        /* Three to eight channels: eight frames of each channel at a time,
         * turned into eight frames of eight words (the channels, padded)
         * and stored a frame at a time. A frame's store of 16 bytes runs
         * into the next frames, which are stored after it; where the
         * packet's end leaves no room for that, the frame's own bytes are
         * copied. */
        const int frame_bytes = 2 * channels;
        for (; j + 8 <= frames; j += 8, bytes += 8 * frame_bytes) {
            __m128i rows[8];
            for (int i = 0; i < 8; ++i) rows[i] = i < channels ? convert8(pcm[i] + j, scale) : _mm_setzero_si128();
            __m128i frame[8];
            transpose_words(rows, frame);
            /* Bytes after this block: whole frames, or none. */
            const long room = (frames - j - 8) * frame_bytes;
            for (int k = 0; k < 8; ++k) {
                unsigned char* at = bytes + k * frame_bytes;
                if ((7 - k) * frame_bytes + room >= 16 - frame_bytes)
                    _mm_storeu_si128((__m128i*)at, frame[k]);
                else
                    memcpy(at, &frame[k], (size_t)frame_bytes);
            }
        }
    } else {
        /* More channels: eight frames of each channel at a time, then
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

#endif

#if defined(KD_FAST_HAVE_AVX2)
#include <immintrin.h>

/* Sixteen samples to words, in order: packs works within each 128-bit
 * half, and the permutation puts the halves' quarters back in order. */
KD_FAST_AVX2 static inline __m256i convert16(const float* p, __m256 scale) {
    const __m256i lo = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(p), scale));
    const __m256i hi = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(p + 8), scale));
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
}

/* Mono and stereo sixteen frames at a time; the frames left, and every
 * other layout, go to the SSE2 form. */
KD_FAST_AVX2 void kd_fast_float_to_s16_avx2(const float* const* pcm, int channels, long frames, void* out) {
    unsigned char* bytes = (unsigned char*)out;
    const __m256 scale = _mm256_set1_ps(32768.f);
    long j = 0;
    if (channels == 1) {
        for (; j + 16 <= frames; j += 16, bytes += 32)
            _mm256_storeu_si256((__m256i*)bytes, convert16(pcm[0] + j, scale));
    } else if (channels == 2) {
        for (; j + 16 <= frames; j += 16, bytes += 64) {
            const __m256i left = convert16(pcm[0] + j, scale);
            const __m256i right = convert16(pcm[1] + j, scale);
            /* Frames 0-3 and 8-11, then 4-7 and 12-15. */
            const __m256i low = _mm256_unpacklo_epi16(left, right);
            const __m256i high = _mm256_unpackhi_epi16(left, right);
            _mm256_storeu_si256((__m256i*)bytes, _mm256_permute2x128_si256(low, high, 0x20));
            _mm256_storeu_si256((__m256i*)(bytes + 32), _mm256_permute2x128_si256(low, high, 0x31));
        }
    }
    _mm256_zeroupper();
    if (j == frames) return;
    const float* rest[2];
    if (j > 0) {
        for (int i = 0; i < channels; ++i) rest[i] = pcm[i] + j;
        pcm = rest;
    }
    kd_fast_float_to_s16_sse2(pcm, channels, frames - j, bytes);
}

#endif
