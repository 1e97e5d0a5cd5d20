// string_heap.cpp - heap calls with a failure hook for tests (see
// string_heap.h and kd_string_testing.h).
#include "framework/strings/string_heap.h"

#include <atomic>
#include <new>

#include "framework/strings/kd_string_testing.h"

namespace KdOSAL {
namespace {
// Relaxed is enough: tests install the hook before the work they observe.
std::atomic<testing::AllocationHook> allocationHook{nullptr};
}  // namespace

void CheckStringAllocation(std::size_t bytes) {
    testing::AllocationHook hook = allocationHook.load(std::memory_order_relaxed);
    if (hook != nullptr && !hook(bytes)) throw std::bad_alloc();
}

void* AllocateStringHeapBlock(std::size_t bytes) {
    CheckStringAllocation(bytes);
    return ::operator new(bytes);
}

void FreeStringHeapBlock(void* block) { ::operator delete(block); }

namespace testing {
AllocationHook SetAllocationHook(AllocationHook hook) {
    return allocationHook.exchange(hook, std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace KdOSAL
