// fault_guard_shared.h - checks of the fault guard that hold on every
// system; each system's test adds the faults it can raise.
#ifndef KD_TESTS_FAULT_GUARD_FAULT_GUARD_SHARED_H
#define KD_TESTS_FAULT_GUARD_FAULT_GUARD_SHARED_H

#include <initializer_list>

namespace kdtest {

struct FaultCase {
    const char* name;
    void (*fault)();
};

// Each fault, raised in a guarded region, ends the region (twice in a row:
// the guard is still in place after the first).
void ExpectEachFaultContained(std::initializer_list<FaultCase> cases);

}  // namespace kdtest

#endif
