/* library_reference.h - the decoder library's own computations where the
 * library gives no way to call them alone, written out in its manner and
 * compiled with the flags Debian builds it with (see CMakeLists.txt). */
#ifndef KD_TESTS_FAST_PATHS_LIBRARY_REFERENCE_H
#define KD_TESTS_FAST_PATHS_LIBRARY_REFERENCE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The inverse coupling loop of the library's mapping, one branch per
 * sample. */
void library_inverse_coupling(float* magnitude, float* angle, long count);

/* The overlap-add loop of the library's block assembly. */
void library_overlap_add(float* pcm, const float* p, const float* w, long n);

/* The 16-bit signed little-endian loop of the library's read: channel by
 * channel, each sample scaled, converted with the processor's rounding and
 * clamped. For timing; the oracle of the conversion is the library's read
 * itself. */
void library_float_to_s16(float* const* pcm, int channels, long frames, int16_t* out);

#ifdef __cplusplus
}
#endif

#endif
