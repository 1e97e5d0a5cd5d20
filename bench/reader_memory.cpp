// reader_memory - the memory one reader holds, by stage, for files of
// several shapes.
//
//   reader_memory [FILE...]
//
// This program replaces malloc and its relatives with wrappers that count
// the bytes in use (as malloc_usable_size reports them, so the allocator's
// rounding is included but not its per-block headers); the module and the
// decoder libraries, loaded after it, allocate through them. Without file
// arguments it measures generated files: stereo, mono, 5.1 and a chain.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/module.h"
#include "oggsynth.h"

// Counts the heap bytes in use by routing the allocation functions through wrappers, and samples
// that count as one reader is created, opened, read, closed and released. These glibc entry points
// do the real allocation, so a wrapper does not call itself. main makes and drops a reader first,
// then takes a base for each file and reports differences from it. The wrappers share g_live and
// g_peak; g_peak is reset for each file, after the reader is created.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace {
// Atomic because allocations may come from any thread. Both counters are constant-initialized, so
// they are valid for allocations made before the constructors of static objects run.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* Counted(void* p) {
    if (p != nullptr) {
        // fetch_add returns the total before the addition, so the size is added once more: 1000
        // bytes in use plus a 24-byte block gives 1024.
        long long live = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                         static_cast<long long>(malloc_usable_size(p));
        long long peak = g_peak.load();
        // A failed exchange reloads peak with the current value, so the loop ends when this thread
        // has stored its total or another has stored one at least as high.
        while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
        }
    }
    return p;
}
// Must run while the block is still allocated, because its size is read from the block itself.
void Uncount(void* p) {
    if (p != nullptr) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
}  // namespace

// C linkage and default visibility let libraries loaded later bind to these definitions by name.
#define KD_REPLACE extern "C" __attribute__((visibility("default")))
KD_REPLACE void* malloc(size_t n) { return Counted(__libc_malloc(n)); }
KD_REPLACE void* calloc(size_t a, size_t b) { return Counted(__libc_calloc(a, b)); }
KD_REPLACE void* realloc(void* p, size_t n) {
    // Uncounted before the call, since the old block may be gone afterwards and its size could no
    // longer be read. Null is ignored, so realloc used as malloc works as well.
    Uncount(p);
    void* q = __libc_realloc(p, n);
    // A null result for size 0 means the block was freed, so it stays uncounted.
    if (q == nullptr && n != 0) {
        Counted(p);  // refused: p is still allocated
        return nullptr;
    }
    return Counted(q);
}
KD_REPLACE void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
KD_REPLACE int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = Counted(__libc_memalign(alignment, n));
    // The error comes back as the return value, and *out is left untouched on failure.
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
KD_REPLACE void* aligned_alloc(size_t alignment, size_t n) { return Counted(__libc_memalign(alignment, n)); }

namespace {

long long Live() { return g_live.load(); }

struct Sample {
    std::string name;
    std::string path;
};

std::vector<Sample> GeneratedFiles(const std::filesystem::path& folder) {
    auto link = [](int channels, long rate, double seconds, float quality) {
        oggsynth::Link l = oggsynth::LinkOf(channels, rate, seconds, oggsynth::Signal::Noise, quality);
        l.comments = {"ARTIST=Memory", "TITLE=Memory", "GENRE=Test"};
        return l;
    };
    struct Spec {
        const char* name;
        std::vector<oggsynth::Link> links;
    };
    const std::vector<Spec> specs = {
        {"stereo 44.1 kHz q0.5, 30 s", {link(2, 44100, 30, 0.5f)}},
        {"stereo 44.1 kHz q1.0, 30 s", {link(2, 44100, 30, 1.0f)}},
        {"mono 22.05 kHz q0.3, 30 s", {link(1, 22050, 30, 0.3f)}},
        {"5.1 48 kHz q0.5, 30 s", {link(6, 48000, 30, 0.5f)}},
        {"chain of 3 stereo links", {link(2, 44100, 10, 0.5f), link(2, 44100, 10, 0.3f), link(2, 44100, 10, 0.5f)}},
    };
    std::vector<Sample> samples;
    int index = 0;
    for (const Spec& spec : specs) {
        // Numbered by position, giving memory-0.ogg, memory-1.ogg and so on, because the display
        // names contain spaces and commas.
        std::string path = (folder / ("memory-" + std::to_string(index++) + ".ogg")).string();
        std::string error;
        if (!oggsynth::WriteFile(path, spec.links, &error)) {
            std::fprintf(stderr, "reader_memory: %s\n", error.c_str());
            std::exit(1);
        }
        samples.push_back({spec.name, path});
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    hostkit::Module module;
    std::string error;
    const char* modulePath = std::getenv("KDOGG_MODULE") ? std::getenv("KDOGG_MODULE") : KD_MODULE_PATH;
    if (!module.Load(modulePath, &error)) {
        std::fprintf(stderr, "reader_memory: cannot load %s: %s\n", modulePath, error.c_str());
        return 1;
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "kd_reader_memory";
    std::filesystem::create_directories(folder);
    std::vector<Sample> samples;
    // A file given by the user is listed under its path.
    for (int i = 1; i < argc; ++i) samples.push_back({argv[i], argv[i]});
    if (samples.empty()) samples = GeneratedFiles(folder);

    // One reader made and dropped first, so that the class object and
    // whatever the libraries set up once are not counted.
    module.CreateReader();

    // Printing the heading before the first base is taken keeps the buffer that stdio allocates on
    // first output out of the figures.
    std::printf("bytes in use (KiB) held by one reader, by stage\n");
    std::printf("%-30s %8s %8s %10s %10s %10s %8s\n", "file", "created", "opened", "1st read", "whole file", "peak",
                "closed");
    std::vector<char> buffer(65536);
    for (const Sample& sample : samples) {
        // Taken with the shared read buffer already allocated, so that buffer is not charged to
        // the reader.
        const long long base = Live();
        auto reader = module.CreateReader();
        const long long created = Live() - base;
        // Without this reset the peak of an earlier, larger file would show up in this row.
        g_peak = Live();
        if (reader->OpenW(hostkit::WidePath(sample.path).c_str(), 0, 0, 0) != S_OK) {
            std::fprintf(stderr, "reader_memory: cannot open %s\n", sample.path.c_str());
            return 1;
        }
        AudioReaderInfo info;
        reader->GetInfo(&info);
        hostkit::Ref<IKDClientServerExchange2> exchange;
        reader->QueryInterface(IID_IKDClientServerExchange2, exchange.Out());
        hostkit::QueryTextSize(exchange.Get(), KD_ITEM_TITLE);
        // The interface holds its own reference to the reader. Kept any longer, it would keep the
        // reader alive past reader.Reset() and make the check at the end report its memory.
        exchange.Reset();
        const long long opened = Live() - base;
        // Rounded down to whole frames: with 12-byte frames, 4096 / 12 = 341 frames, or 4092
        // bytes.
        const int32_t bytes = 4096 / info.waveFormat.nBlockAlign * info.waveFormat.nBlockAlign;
        reader->Read(0, buffer.data(), bytes);
        const long long firstRead = Live() - base;
        int64_t position = bytes / info.waveFormat.nBlockAlign;
        const int32_t chunk = 65536 / info.waveFormat.nBlockAlign * info.waveFormat.nBlockAlign;
        // Continues where the first read ended, in chunks also cut to whole frames (65532 bytes
        // for 12-byte frames). The last chunk may reach past the end of the file.
        while (position < info.totalFrames) {
            reader->Read(position, buffer.data(), chunk);
            position += chunk / info.waveFormat.nBlockAlign;
        }
        const long long whole = Live() - base;
        // Measured from the same base as the stages, so it includes what the reader held once
        // created.
        const long long peak = g_peak.load() - base;
        reader->Close();
        const long long closed = Live() - base;
        reader.Reset();
        std::printf("%-30s %8.1f %8.1f %10.1f %10.1f %10.1f %8.1f\n", sample.name.c_str(), created / 1024.0,
                    opened / 1024.0, firstRead / 1024.0, whole / 1024.0, peak / 1024.0, closed / 1024.0);
        if (Live() != base) std::printf("  (%lld bytes still in use after the reader was released)\n", Live() - base);
    }
    std::error_code ignored;
    // Removes the folder only when the files were generated. The error_code form keeps a failed
    // removal from throwing.
    if (argc == 1) std::filesystem::remove_all(folder, ignored);
    return 0;
}
