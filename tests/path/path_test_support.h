// path_test_support.h - helpers shared by the tests of the path class.
#ifndef KD_TESTS_PATH_PATH_TEST_SUPPORT_H
#define KD_TESTS_PATH_PATH_TEST_SUPPORT_H

#include "framework/path/kd_path.h"
#include "path_text_support.h"

namespace kdtest {

// The stored text of a string, embedded NULs included.
inline PathText Text(const KdOSAL::KdString& s) {
    return PathText(static_cast<const KDWCHAR*>(s), static_cast<std::size_t>(s.Length()));
}

inline std::string Show(const KdOSAL::KdString& text) { return Show(Text(text)); }

}  // namespace kdtest

#endif
