// path_test_support.h - helpers shared by the path tests.
#ifndef KD_TESTS_PATH_PATH_TEST_SUPPORT_H
#define KD_TESTS_PATH_PATH_TEST_SUPPORT_H

#include <string>

#include "framework/path/kd_path.h"
#include "strings/string_test_support.h"  // Text, Show, W("...")

namespace kdtest {

// Text for failure messages.
inline std::string Show(const KdOSAL::KdString& text) { return Show(Text(text)); }

// A null text stands for an empty one in the tables.
inline std::u16string Str(const KDWCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

}  // namespace kdtest

#endif
