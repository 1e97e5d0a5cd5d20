/* plain_vorbisfile.c - a plain libvorbisfile program, built against the
 * project's libraries: opens a file, decodes it from frame 0, then decodes
 * a little after each seek given on the command line. The library-fault
 * tests run it on the inputs that once damaged the library's memory.
 *
 *   plain_vorbisfile FILE [FRAME...]
 *
 * Exits 0 whether or not the file opens or decodes: what it shows is the
 * absence of memory faults, under AddressSanitizer or valgrind. */
#include <stdio.h>
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

/* Decodes up to `frames` frames (all with -1) and returns how many came. */
static long long Decode(OggVorbis_File* vf, long long frames) {
    char buffer[8192];
    long long got = 0;
    int holes = 0;
    while (frames < 0 || got < frames) {
        int bitstream;
        long n = ov_read(vf, buffer, sizeof buffer, 0, 2, 1, &bitstream);
        if (n == OV_HOLE && ++holes < 64) continue;
        if (n <= 0) break;
        holes = 0;
        got += n / (2 * ov_info(vf, -1)->channels);
    }
    return got;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [FRAME...]\n", argv[0]);
        return 2;
    }
    OggVorbis_File vf;
    if (ov_fopen(argv[1], &vf) != 0) {
        printf("%s: not an Ogg Vorbis stream the library opens\n", argv[1]);
        return 0;
    }
    printf("%s: %ld link(s), %lld frames\n", argv[1], ov_streams(&vf), (long long)ov_pcm_total(&vf, -1));
    int seeked = ov_pcm_seek(&vf, 0);
    printf("  from frame 0 (seek %d): %lld frames\n", seeked, Decode(&vf, -1));
    for (int i = 2; i < argc; ++i) {
        long long frame = atoll(argv[i]);
        seeked = ov_pcm_seek(&vf, frame);
        printf("  from frame %lld (seek %d): %lld frames\n", frame, seeked, Decode(&vf, 4096));
    }
    ov_clear(&vf);
    return 0;
}
