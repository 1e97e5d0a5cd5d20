/* library_harness.h - the decoder library's own code for the computations
 * the fast paths replace inside library functions, run one at a time on
 * the tests' inputs.
 *
 * - The floor curve: Debian's libvorbis exports the floor's function table
 *   (floor1_exportbundle); its look-up set-up and its curve rendering are
 *   called on a floor made by the test.
 * - The overlap-add: Debian's vorbis_synthesis_blockin, on a decoder state
 *   made by the test, given two blocks in a row.
 * - The inverse coupling lives in a static function of the library's
 *   mapping (mapping0_inverse), which also decodes the floors and residues
 *   and transforms the result: the test links the build's own compiled
 *   mapping (the build without the fast paths, with Debian's flags) with
 *   its calls of the floor, residue and transform tables renamed to
 *   stand-ins (objcopy, see CMakeLists.txt), which hand it the test's
 *   values and leave the coupled ones in place.
 *
 * The harness is C: it is compiled with the library's private headers. */
#ifndef KD_TESTS_FAST_PATHS_LIBRARY_HARNESS_H
#define KD_TESTS_FAST_PATHS_LIBRARY_HARNESS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The library's inverse coupling of one magnitude/angle pair of channels,
 * `count` values each, in place. */
void kdtest_library_coupling(float* magnitude, float* angle, long count);

/* The library's floor curve: a floor of `posts` posts (2 to 65) at the
 * positions `postlist` (postlist[0] = 0 and postlist[1] the floor's
 * range, all different), multiplier 1 to 4, rendered with the decoded
 * values fit_value into out[0..n-1] (n = block size / 2, at most 4096).
 * forward_index receives the library's order of the posts (posts values).
 * Returns the library's result (1: rendered). */
int kdtest_library_floor1(const int* postlist, int posts, int mult, int n, const int* fit_value, float* out,
                          int* forward_index);

/* The library's block assembly on one channel: block sizes short_size and
 * long_size (powers of two, 64 to 8192), half-rate decoding or not; a
 * first block (first_long: its size) with the samples a, then a second
 * with the samples b (each of its block size, halved at half rate). Writes
 * the samples the library hands out after the second block to out and
 * returns their count, or -1. */
long kdtest_library_blockin(int short_size, int long_size, int half_rate, int first_long, int second_long,
                            const float* a, const float* b, float* out);

/* The rising half of the library's window for an overlap of n samples (32
 * to 4096). */
const float* kdtest_library_window(int n);

#ifdef __cplusplus
}
#endif

#endif
