// reader_bench - the module's Read against a plain ov_read loop on the same
// file, side by side in one run.
//
//   reader_bench [--seconds S] [--repeat N] [--file PATH]
//
// Each measurement alternates the two sides several times and keeps the
// best time of each, which filters out interference on a busy machine.
// Prints throughput in decoded frames per second and the ratio module/plain.
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/module.h"
#include "oggsynth.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Decodes the whole file with ov_read into a buffer of `bytes`.
double PlainDecode(const std::string& path, int bytes, int64_t* frames) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) std::exit(1);
    int channels = ov_info(&vf, -1)->channels;
    std::vector<char> buffer(static_cast<std::size_t>(bytes));
    int64_t total = 0;
    auto start = Clock::now();
    for (;;) {
        int offset = 0;
        while (offset < bytes) {
            int bitstream;
            long n = ov_read(&vf, buffer.data() + offset, bytes - offset, 0, 2, 1, &bitstream);
            if (n <= 0) break;
            offset += static_cast<int>(n);
        }
        total += offset / (2 * channels);
        if (offset < bytes) break;
    }
    auto end = Clock::now();
    ov_clear(&vf);
    *frames = total;
    return Seconds(start, end);
}

// Decodes the whole file through the module with Read calls of `bytes`.
double ModuleDecode(hostkit::Module& module, const kdplatform::WideString& path, int bytes, int64_t* frames) {
    auto reader = module.CreateReader();
    if (!reader || reader->OpenW(path.c_str(), 0, 0, 0) != S_OK) std::exit(1);
    AudioReaderInfo info;
    reader->GetInfo(&info);
    const int frameBytes = info.waveFormat.nBlockAlign;
    std::vector<char> buffer(static_cast<std::size_t>(bytes));
    int64_t position = 0;
    auto start = Clock::now();
    while (position < info.totalFrames) {
        reader->Read(position, buffer.data(), bytes);
        position += bytes / frameBytes;
    }
    auto end = Clock::now();
    *frames = info.totalFrames;
    return Seconds(start, end);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 300;
    int repeat = 3;
    std::string path;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat")) repeat = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--file")) path = argv[i + 1];
    }
    if (path.empty()) {
        path = "/tmp/kd_reader_bench_" + std::to_string(static_cast<int>(seconds)) + "s.ogg";
        oggsynth::Link link;
        link.seconds = seconds;
        link.signal = oggsynth::Signal::Noise;
        link.quality = 0.5f;
        std::fprintf(stderr, "making a %.0f s stereo file at %s ...\n", seconds, path.c_str());
        std::string error;
        if (!oggsynth::WriteFile(path, {link}, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    hostkit::Module module;
    std::string error;
    const char* modulePath = std::getenv("KDOGG_MODULE") ? std::getenv("KDOGG_MODULE") : KD_MODULE_PATH;
    if (!module.Load(modulePath, &error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", modulePath, error.c_str());
        return 1;
    }
    const kdplatform::WideString widePath = hostkit::WidePath(path);
    std::printf("%-28s %14s %14s %8s\n", "sequential decode", "plain fr/s", "module fr/s", "ratio");
    for (int bytes : {4096, 65536}) {
        double bestPlain = 1e9, bestModule = 1e9;
        int64_t plainFrames = 0, moduleFrames = 0;
        for (int r = 0; r < repeat; ++r) {
            bestPlain = std::min(bestPlain, PlainDecode(path, bytes, &plainFrames));
            bestModule = std::min(bestModule, ModuleDecode(module, widePath, bytes, &moduleFrames));
        }
        double plainRate = plainFrames / bestPlain, moduleRate = moduleFrames / bestModule;
        std::printf("%-28s %14.0f %14.0f %8.3f\n", (std::to_string(bytes / 1024) + " KiB buffer").c_str(), plainRate,
                    moduleRate, moduleRate / plainRate);
    }
    return 0;
}
