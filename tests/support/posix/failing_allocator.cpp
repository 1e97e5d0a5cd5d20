// failing_allocator.cpp - see failing_allocator.h.
#include "support/posix/failing_allocator.h"

#include <cstdlib>
#include <new>

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// One countdown, shared by the four replaced forms of operator new, picks the request that fails.
// That request throws or returns null according to its form; the others go to malloc, and every
// replaced delete goes to free.
int failIn = 0;  // 0: never; k > 0: the k-th allocation from now fails

bool ShouldFail() {
    if (failIn <= 0) return false;
    // With failIn at 2, the first request leaves 1 and succeeds, and the second reaches 0 and
    // fails. The counter then stays at 0, so later requests succeed until it is set again.
    return --failIn == 0;
}

// malloc(0) may return null, which a caller of new would not expect from a success.
void* Allocate(std::size_t n) { return std::malloc(n ? n : 1); }

}  // namespace

namespace kdtest {

void FailAllocation(int k) { failIn = k; }
int AllocationsBeforeFailure() { return failIn; }

}  // namespace kdtest

#define KD_REPLACE __attribute__((visibility("default")))
KD_REPLACE void* operator new(std::size_t n) {
    if (ShouldFail()) throw std::bad_alloc();
    return Allocate(n);
}
KD_REPLACE void* operator new[](std::size_t n) {
    if (ShouldFail()) throw std::bad_alloc();
    return Allocate(n);
}
KD_REPLACE void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return ShouldFail() ? nullptr : Allocate(n);
}
KD_REPLACE void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return ShouldFail() ? nullptr : Allocate(n);
}
KD_REPLACE void operator delete(void* p) noexcept { std::free(p); }
KD_REPLACE void operator delete[](void* p) noexcept { std::free(p); }
KD_REPLACE void operator delete(void* p, std::size_t) noexcept { std::free(p); }
KD_REPLACE void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
KD_REPLACE void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
KD_REPLACE void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
