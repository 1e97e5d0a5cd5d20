// fuzz_support.cpp - see fuzz_support.h.
#include "support/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces AddressSanitizer through __has_feature. The test is nested because a compiler
// without that macro could not parse the inner condition.
#define KD_FUZZ_COUNTS_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro instead. Should both branches apply, repeating an identical definition is
// allowed.
#define KD_FUZZ_COUNTS_ALLOCATIONS 1
#endif
#if defined(KD_FUZZ_COUNTS_ALLOCATIONS)
// The sanitizer runtime's allocation hooks (declared here: gcc ships no
// header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace kdfuzz {
namespace {

// mkdtemp replaces the X's in place, which is why pattern is a mutable string and is also the
// result. The folder is open to the current user only.
std::string MakePrivateFolder() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/kdfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("kdfuzz: mkdtemp");
        std::abort();
    }
    return pattern;
}

// folder must stay declared before path, because members are initialised in that order. The
// destructor uses the error_code overload so that a failed removal cannot throw.
struct InputFile {
    std::string folder = MakePrivateFolder();
    std::string path = folder + "/input.ogg";
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

hostkit::Module& SharedModule() {
    static hostkit::Module module;
    if (!module.IsLoaded()) {
        // An empty variable counts as unset and falls back to the path built in.
        const char* path = std::getenv("KDOGG_MODULE");
        std::string error;
        if (!module.Load(path != nullptr && *path != '\0' ? path : KD_MODULE_PATH, &error)) {
            std::fprintf(stderr, "kdfuzz: cannot load the module: %s\n", error.c_str());
            std::abort();
        }
    }
    return module;
}

const std::string& WriteInputFile(const uint8_t* data, std::size_t size) {
    static InputFile input;
    // Opening with "wb" truncates, so a shorter input keeps no tail of the one before it.
    std::FILE* file = std::fopen(input.path.c_str(), "wb");
    // An empty input skips fwrite, as data may then be null. fclose is checked because buffered
    // bytes may only reach the file there.
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror("kdfuzz: writing the input file");
        std::abort();
    }
    return input.path;
}

#if defined(KD_FUZZ_COUNTS_ALLOCATIONS)
namespace {

// Each thread's own balance. The process-wide count would also move with
// threads that have nothing to do with the input, such as the engine's
// memory watcher starting up beside the first one.
thread_local long long threadAllocated = 0;

void CountAllocation(const volatile void*, size_t size) { threadAllocated += static_cast<long long>(size); }
// The hook receives just the pointer, so the size comes from the runtime. A block freed on another
// thread lowers that thread's balance.
void CountRelease(const volatile void* block) {
    threadAllocated -= static_cast<long long>(__sanitizer_get_allocated_size(block));
}

// Installed during static initialisation. Earlier allocations were not counted, though their
// release is, so only differences between two readings mean anything. A result of 0 means the
// hooks were refused.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease);

}  // namespace
#endif

long long AllocatedBytes() {
#if defined(KD_FUZZ_COUNTS_ALLOCATIONS)
    return hooksInstalled != 0 ? threadAllocated : -1;
#else
    return -1;
#endif
}

void Fail(const char* file, int line, const char* expectation) {
    std::fprintf(stderr, "kdfuzz: %s:%d: expectation broken: %s\n", file, line, expectation);
    // abort need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace kdfuzz
