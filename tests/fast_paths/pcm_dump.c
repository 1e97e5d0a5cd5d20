/* pcm_dump.c - decodes a file with a plain libvorbisfile loop and prints what
 * came out: a digest of ov_read's 16-bit PCM, a digest of ov_read_float's
 * floats, each read result that is not data, and the same after a few
 * seeks. Built twice, against Debian's shared libraries and against the
 * project's decoder build with its fast paths; the corpus test compares the
 * two outputs line for line.
 *
 *   pcm_dump FILE
 *   pcm_dump --raw FILE OUT     writes the 16-bit PCM itself to OUT
 *
 * Exits 0 whatever the file holds; a file the library does not open prints
 * only its open result. The Windows tests compare the DLL's PCM with the
 * raw output of the build against Debian's libraries. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vorbis/vorbisfile.h>

/* FNV-1a, 64 bits. */
typedef struct {
    uint64_t value;
} digest;

static void digest_bytes(digest* d, const void* data, size_t size) {
    const unsigned char* bytes = (const unsigned char*)data;
    for (size_t i = 0; i < size; ++i) d->value = (d->value ^ bytes[i]) * 0x100000001b3ull;
}

static int channels_now(OggVorbis_File* vf) {
    vorbis_info* info = ov_info(vf, -1);
    return info != NULL && info->channels > 0 ? info->channels : 1;
}

/* Reads 16-bit PCM until the end, an error, or `frames` frames (-1: no
 * bound). A gap (OV_HOLE) is printed and read past, up to 64 in a row. */
static void read16(OggVorbis_File* vf, const char* what, long long frames) {
    char buffer[4096];
    digest d = {0xcbf29ce484222325ull};
    long long got = 0;
    int holes = 0;
    while (frames < 0 || got < frames) {
        int bitstream;
        const long n = ov_read(vf, buffer, sizeof buffer, 0, 2, 1, &bitstream);
        if (n < 0) printf("  %s: result %ld after %lld frames\n", what, n, got);
        if (n == OV_HOLE && ++holes < 64) continue;
        if (n <= 0) break;
        holes = 0;
        digest_bytes(&d, buffer, (size_t)n);
        got += n / (2 * channels_now(vf));
    }
    printf("  %s: %lld frames, digest %016llx\n", what, got, (unsigned long long)d.value);
}

/* Reads floats to the end. Every NaN counts as the same value: which NaN's
 * payload an operation passes on is the one freedom the fast paths take,
 * and no 16-bit sample depends on it. */
static void read_float(OggVorbis_File* vf) {
    digest d = {0xcbf29ce484222325ull};
    long long got = 0;
    int holes = 0;
    for (;;) {
        float** pcm;
        int bitstream;
        const long n = ov_read_float(vf, &pcm, 1024, &bitstream);
        if (n < 0) printf("  float: result %ld after %lld frames\n", n, got);
        if (n == OV_HOLE && ++holes < 64) continue;
        if (n <= 0) break;
        holes = 0;
        const int channels = channels_now(vf);
        for (int c = 0; c < channels; ++c) {
            for (long i = 0; i < n; ++i) {
                uint32_t bits;
                memcpy(&bits, &pcm[c][i], sizeof bits);
                if ((bits & 0x7f800000u) == 0x7f800000u && (bits & 0x7fffffu) != 0) bits = 0x7fc00000u;
                digest_bytes(&d, &bits, sizeof bits);
            }
        }
        got += n;
    }
    printf("  float: %lld frames, digest %016llx\n", got, (unsigned long long)d.value);
}

/* The 16-bit PCM of the whole file, from frame 0, into `out`. */
static int write_raw(const char* path, const char* out) {
    OggVorbis_File vf;
    if (ov_fopen(path, &vf) != 0) {
        fprintf(stderr, "%s: not an Ogg Vorbis stream the library opens\n", path);
        return 1;
    }
    FILE* file = fopen(out, "wb");
    if (file == NULL) {
        ov_clear(&vf);
        return 1;
    }
    char buffer[4096];
    int bitstream;
    long n;
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &bitstream)) != 0) {
        if (n == OV_HOLE) continue;
        if (n < 0) break;
        fwrite(buffer, 1, (size_t)n, file);
    }
    ov_clear(&vf);
    return fclose(file) == 0 && n == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--raw") == 0) return write_raw(argv[2], argv[3]);
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE | --raw FILE OUT\n", argv[0]);
        return 2;
    }
    OggVorbis_File vf;
    int opened = ov_fopen(argv[1], &vf);
    printf("open: %d\n", opened);
    if (opened != 0) return 0;
    const long long total = (long long)ov_pcm_total(&vf, -1);
    printf("  %ld link(s), %lld frames, %d channels\n", ov_streams(&vf), total, channels_now(&vf));
    read16(&vf, "16-bit", -1);
    if (total > 0) {
        for (int eighth = 1; eighth < 8; eighth += 2) {
            // total * eighth / 8, without overflow for a damaged file's huge length
            const long long frame = total / 8 * eighth + total % 8 * eighth / 8;
            char what[64];
            snprintf(what, sizeof what, "from %lld", frame);
            printf("  seek to %lld: %d\n", frame, ov_pcm_seek(&vf, frame));
            read16(&vf, what, 8192);
        }
    }
    ov_clear(&vf);

    opened = ov_fopen(argv[1], &vf);
    if (opened != 0) {
        printf("second open: %d\n", opened);
        return 0;
    }
    read_float(&vf);
    ov_clear(&vf);
    return 0;
}
