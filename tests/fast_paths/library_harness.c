/* library_harness.c - see library_harness.h.
 *
 * Each function sets up, on the stack, the few parts of the decoder's state
 * that the library routine it calls reads, and nothing else. */
#include "library_harness.h"

#include <stdlib.h>
#include <string.h>

/* The library's private headers (those of the build without the fast
 * paths: Debian's structures), in the order its own files take them. */
/* clang-format off */
#include "vorbis/codec.h"
#include "codec_internal.h"
#include "window.h"
#include "misc.h"
/* clang-format on */

/* The floor's function table, as Debian's libvorbis exports it. */
extern const vorbis_func_floor floor1_exportbundle;

/* ---- the inverse coupling ----------------------------------------------------- */

/* The build's mapping, renamed (CMakeLists.txt). */
extern const vorbis_func_mapping kdtest_library_mapping0;

/* What the stand-in residue hands the mapping: the test's values. */
static const float* residue_values[2];
static long residue_count;

static void* stand_in_floor_decode(vorbis_block* vb, vorbis_look_floor* look) {
    (void)vb;
    (void)look;
    return &residue_count; /* any memo: the channel is coded */
}

static int stand_in_floor_render(vorbis_block* vb, vorbis_look_floor* look, void* memo, float* out) {
    (void)vb;
    (void)look;
    (void)memo;
    (void)out;
    return 1; /* the coupled values stay as they are */
}

static int stand_in_residue_decode(vorbis_block* vb, vorbis_look_residue* look, float** in, int* nonzero, int ch) {
    (void)vb;
    (void)look;
    (void)nonzero;
    for (int j = 0; j < ch && j < 2; ++j) memcpy(in[j], residue_values[j], (size_t)residue_count * sizeof(float));
    return 0;
}

static const vorbis_func_floor stand_in_floor = {.inverse1 = stand_in_floor_decode, .inverse2 = stand_in_floor_render};
static const vorbis_func_residue stand_in_residue = {.inverse = stand_in_residue_decode};

/* The names the renamed mapping calls instead of the library's tables
 * and transform. */
extern const vorbis_func_floor* const kdtest_stand_in_floors[2];
extern const vorbis_func_residue* const kdtest_stand_in_residues[3];
void kdtest_stand_in_transform(void* lookup, float* in, float* out);

const vorbis_func_floor* const kdtest_stand_in_floors[2] = {&stand_in_floor, &stand_in_floor};
const vorbis_func_residue* const kdtest_stand_in_residues[3] = {&stand_in_residue, &stand_in_residue,
                                                                &stand_in_residue};

void kdtest_stand_in_transform(void* lookup, float* in, float* out) {
    (void)lookup;
    (void)in;
    (void)out;
}

void kdtest_library_coupling(float* magnitude, float* angle, long count) {
    float* values = malloc(2 * (size_t)(count > 0 ? count : 1) * sizeof(float));
    if (values == NULL) abort();
    memcpy(values, magnitude, (size_t)count * sizeof(float));
    memcpy(values + count, angle, (size_t)count * sizeof(float));
    residue_values[0] = values;
    residue_values[1] = values + count;
    residue_count = count;

    codec_setup_info ci;
    memset(&ci, 0, sizeof(ci));
    ci.blocksizes[0] = ci.blocksizes[1] = 2 * count;
    ci.floor_type[0] = 1;
    ci.residue_type[0] = 2;
    vorbis_info vi;
    memset(&vi, 0, sizeof(vi));
    vi.channels = 2;
    vi.codec_setup = &ci;
    vorbis_look_floor* floors[1] = {NULL};
    vorbis_look_residue* residues[1] = {NULL};
    vorbis_look_transform* transforms[1] = {NULL};
    private_state state;
    memset(&state, 0, sizeof(state));
    state.flr = floors;
    state.residue = residues;
    state.transform[0] = state.transform[1] = transforms;
    vorbis_dsp_state vd;
    memset(&vd, 0, sizeof(vd));
    vd.vi = &vi;
    vd.backend_state = &state;
    float* pcm[2] = {magnitude, angle};
    vorbis_block vb;
    memset(&vb, 0, sizeof(vb));
    vb.vd = &vd;
    vb.pcm = pcm;
    vb.W = 0;
    vorbis_info_mapping0 info;
    memset(&info, 0, sizeof(info));
    info.submaps = 1;
    info.coupling_steps = 1;
    info.coupling_mag[0] = 0;
    info.coupling_ang[0] = 1;
    kdtest_library_mapping0.inverse(&vb, &info);
    free(values);
}

/* ---- the floor curve ---------------------------------------------------------- */

int kdtest_library_floor1(const int* postlist, int posts, int mult, int n, const int* fit_value, float* out,
                          int* forward_index) {
    /* The posts after the first two, in partitions of up to eight, with
     * one class per partition size. */
    vorbis_info_floor1 info;
    memset(&info, 0, sizeof(info));
    for (int c = 0; c < 8; ++c) info.class_dim[c] = c + 1;
    for (int left = posts - 2; left > 0;) {
        const int size = left < 8 ? left : 8;
        info.partitionclass[info.partitions++] = size - 1;
        left -= size;
    }
    for (int i = 0; i < posts; ++i) info.postlist[i] = postlist[i];
    info.mult = mult;
    vorbis_look_floor1* look = (vorbis_look_floor1*)floor1_exportbundle.look(NULL, &info);
    if (look == NULL || look->posts != posts) abort();

    codec_setup_info ci;
    memset(&ci, 0, sizeof(ci));
    ci.blocksizes[0] = ci.blocksizes[1] = 2 * n;
    vorbis_info vi;
    memset(&vi, 0, sizeof(vi));
    vi.codec_setup = &ci;
    vorbis_dsp_state vd;
    memset(&vd, 0, sizeof(vd));
    vd.vi = &vi;
    vorbis_block vb;
    memset(&vb, 0, sizeof(vb));
    vb.vd = &vd;
    int* memo = malloc((size_t)posts * sizeof(int));
    if (memo == NULL) abort();
    memcpy(memo, fit_value, (size_t)posts * sizeof(int));
    const int result = floor1_exportbundle.inverse2(&vb, look, memo, out);
    memcpy(forward_index, look->forward_index, (size_t)posts * sizeof(int));
    free(memo);
    floor1_exportbundle.free_look(look);
    return result;
}

/* ---- the block assembly ------------------------------------------------------- */

long kdtest_library_blockin(int short_size, int long_size, int half_rate, int first_long, int second_long,
                            const float* a, const float* b, float* out) {
    codec_setup_info ci;
    memset(&ci, 0, sizeof(ci));
    ci.blocksizes[0] = short_size;
    ci.blocksizes[1] = long_size;
    ci.halfrate_flag = half_rate;
    vorbis_info vi;
    memset(&vi, 0, sizeof(vi));
    vi.channels = 1;
    vi.codec_setup = &ci;
    /* The windows as the library's set-up picks them. */
    private_state state;
    memset(&state, 0, sizeof(state));
    state.window[0] = ov_ilog((ogg_uint32_t)short_size) - 7;
    state.window[1] = ov_ilog((ogg_uint32_t)long_size) - 7;
    float* accumulator = calloc((size_t)long_size, sizeof(float));
    float* pcm[1] = {accumulator};
    float* handed[1];
    vorbis_dsp_state v;
    memset(&v, 0, sizeof(v));
    v.vi = &vi;
    v.backend_state = &state;
    v.pcm = pcm;
    v.pcmret = handed;
    v.pcm_storage = long_size;
    long count = -1;
    if (accumulator == NULL || vorbis_synthesis_restart(&v) != 0) goto done;

    float* block[1];
    vorbis_block vb;
    memset(&vb, 0, sizeof(vb));
    vb.vd = &v;
    vb.pcm = block;
    vb.granulepos = -1;
    block[0] = (float*)a;
    vb.W = first_long;
    vb.sequence = 0;
    if (vorbis_synthesis_blockin(&v, &vb) != 0) goto done;
    block[0] = (float*)b;
    vb.W = second_long;
    vb.sequence = 1;
    if (vorbis_synthesis_blockin(&v, &vb) != 0) goto done;
    float** ready;
    count = vorbis_synthesis_pcmout(&v, &ready);
    if (count > 0) memcpy(out, ready[0], (size_t)count * sizeof(float));
done:
    free(accumulator);
    return count;
}

const float* kdtest_library_window(int n) {
    /* The library's windows go from 32 samples (index 0) up. */
    return _vorbis_window_get(ov_ilog((ogg_uint32_t)n) - 6);
}
