// path_test_support.h - helpers shared by the tests of the path class and
// of the shell's path routines.
#ifndef KD_TESTS_PATH_PATH_TEST_SUPPORT_H
#define KD_TESTS_PATH_PATH_TEST_SUPPORT_H

#include <string>

#include "framework/path/kd_path.h"
#include "strings/string_test_support.h"  // Text, Show, W("...")

namespace kdtest {

// Text in the boundary's wide type, whatever that is on the build.
using PathText = std::basic_string<KDWCHAR>;

// A null text stands for an empty one in the tables.
inline PathText Str(const KDWCHAR* text) { return text != nullptr ? PathText(text) : PathText(); }

inline std::string Show(const KdOSAL::KdString& text) { return Show(Text(text)); }

}  // namespace kdtest

#endif
