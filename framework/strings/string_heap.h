// string_heap.h - the heap calls of the string library (internal).
//
// Every heap block that the string classes take (pool chunks, long text
// records, code-page texts) goes through these two calls, so that tests can
// make allocation fail at will (kd_string_testing.h).
#ifndef KD_FRAMEWORK_STRINGS_STRING_HEAP_H
#define KD_FRAMEWORK_STRINGS_STRING_HEAP_H

#include <cstddef>

namespace KdOSAL {

// `bytes` of heap memory, suitably aligned for any object; throws
// std::bad_alloc when there is none (or a test says so).
void* AllocateStringHeapBlock(std::size_t bytes);
void FreeStringHeapBlock(void* block);
// Throws std::bad_alloc when a test has made allocation fail; for the
// blocks that are taken with new[] because their owner frees them so.
void CheckStringAllocation(std::size_t bytes);

}  // namespace KdOSAL

#endif
