// path_test_support.h - helpers shared by the tests of the path class and
// of the shell's path routines.
#ifndef KD_TESTS_PATH_PATH_TEST_SUPPORT_H
#define KD_TESTS_PATH_PATH_TEST_SUPPORT_H

#include <string>

#include "framework/path/kd_path.h"
#include "strings/string_test_support.h"  // Text, Show, W("...")
#include "support/process_checks.h"

namespace kdtest {

// Text in the boundary's wide type, whatever that is on the build.
using PathText = std::basic_string<KDWCHAR>;

// A null text stands for an empty one in the tables.
inline PathText Str(const KDWCHAR* text) { return text != nullptr ? PathText(text) : PathText(); }

inline std::string Show(const KdOSAL::KdString& text) { return Show(Text(text)); }

// On Windows the path class stands on the shell's own routines. A row
// whose answer there follows from a difference between the shell and the
// stand-ins, which shell_path_test.cpp classifies case by case, is checked
// on Linux only; the row says which difference it follows.
inline bool CheckedHere(bool followsShellDifference) { return !(followsShellDifference && IsWindowsBuild()); }

}  // namespace kdtest

#endif
