// path_invariants.h - properties that every path text must keep through
// KdPath's split and normalisation, for the property test and for fuzz
// targets (no test framework needed).
#ifndef KD_TESTS_SUPPORT_PATH_INVARIANTS_H
#define KD_TESTS_SUPPORT_PATH_INVARIANTS_H

#include <cstddef>
#include <string>

#include "kd_ogg_reader/com_base.h"

namespace kdtest {

// Checks, for the text up to its first NUL (or `length` code units):
// - after AssignNormalized, drive + directory + name + extension is the
//   full path, and a fresh path of that text splits into the same four
//   components, of the same path kind as the original text;
// - AssignNormalized of the normalised text changes nothing;
// - Canonicalize is idempotent, on the same object and on a fresh one;
// and runs the other operations on the text (parent, append, prefix,
// relative path, validity), which must not crash. Returns false at the
// first broken property, describing it in `failure` when given.
bool CheckPathInvariants(const KDWCHAR* text, std::size_t length, std::string* failure = nullptr);

}  // namespace kdtest

#endif
