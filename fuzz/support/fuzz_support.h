// fuzz_support.h - what every fuzz target of the module needs: the module
// loaded as a host loads it, the input as a file, and a way to report a
// broken expectation as a finding.
#ifndef KD_FUZZ_SUPPORT_FUZZ_SUPPORT_H
#define KD_FUZZ_SUPPORT_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "hostkit/module.h"

namespace kdfuzz {

// The built module, loaded with dlopen on first use and kept for the
// process. $KDOGG_MODULE names another build of it.
hostkit::Module& SharedModule();

// Writes the input to a file in a private temporary folder (in /dev/shm
// when it can) and returns its path; every call reuses the same path. The
// folder is removed when the process exits normally.
const std::string& WriteInputFile(const uint8_t* data, std::size_t size);

// Bytes the calling thread has allocated and not yet freed, when the build
// can tell (under AddressSanitizer, whose allocation hooks count exactly);
// -1 otherwise. Comparing it before and after a piece of work on one thread
// shows what the work left behind, reachable or not; the module does all of
// a reader's work on the caller's thread.
long long AllocatedBytes();

// Prints the broken expectation and aborts: the fuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const char* expectation);

}  // namespace kdfuzz

#define KD_FUZZ_EXPECT(condition) ((condition) ? static_cast<void>(0) : ::kdfuzz::Fail(__FILE__, __LINE__, #condition))

#endif
