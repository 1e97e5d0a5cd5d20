// failing_allocator.h - makes the k-th allocation from now fail.
//
// An executable that compiles failing_allocator.cpp replaces the global
// operator new and delete, and must export them (ENABLE_EXPORTS): the
// module binds to the executable's definitions, so its allocations fail
// too. Nothrow forms then return null, the others throw std::bad_alloc.
// An ELF interposition: Linux only, and not for the sanitizer builds,
// which bring allocators of their own.
#ifndef KD_TESTS_SUPPORT_FAILING_ALLOCATOR_H
#define KD_TESTS_SUPPORT_FAILING_ALLOCATOR_H

namespace kdtest {

// From now on, the k-th allocation fails (k > 0); 0 lets every one succeed.
void FailAllocation(int k);

// How many allocations are still to come before the one that fails; 0 once
// it has failed (or when none was set to fail).
int AllocationsBeforeFailure();

}  // namespace kdtest

#endif
