// kd_string_testing.h - hooks into the string library for its tests only.
//
// Nothing in the module calls these. They let a test make heap allocation
// fail, count allocations, and look at the parts of a record that the
// public interface does not show.
#ifndef KD_FRAMEWORK_STRINGS_KD_STRING_TESTING_H
#define KD_FRAMEWORK_STRINGS_KD_STRING_TESTING_H

#include <cstddef>
#include <cstdint>

namespace KdOSAL {

class KdString;

namespace testing {

// Called before every heap allocation of the string library (pool chunks,
// records of more than 512 code units, code-page texts) with its size;
// returning false makes that allocation throw std::bad_alloc. Null removes
// the hook. Returns the previous hook.
using AllocationHook = bool (*)(std::size_t bytes);
AllocationHook SetAllocationHook(AllocationHook hook);

// Whether the block pools exist (between their start-up and shut-down).
bool PoolsAlive();

// The useCount field of the record in front of the string's text.
int32_t PeekUseCount(const KdString& s);

// Whether the string points at the static empty record.
bool IsEmptyRecord(const KdString& s);

}  // namespace testing
}  // namespace KdOSAL

#endif
