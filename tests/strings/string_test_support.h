// string_test_support.h - small helpers shared by the string tests.
#ifndef KD_TESTS_STRINGS_STRING_TEST_SUPPORT_H
#define KD_TESTS_STRINGS_STRING_TEST_SUPPORT_H

#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>

#include "framework/strings/kd_string.h"
#include "framework/strings/kd_string_testing.h"
#include "string_model.h"
#include "support/module_under_test.h"  // W("...")
#include "support/process_checks.h"

namespace kdtest {

inline std::string Show(const KDWCHAR* text) { return text ? Show(WideString(text)) : "(null)"; }

// Counts (or refuses) the string library's heap allocations while alive.
class HeapWatch {
public:
    explicit HeapWatch(bool fail = false) {
        count() = 0;
        failing() = fail;
        previous_ = KdOSAL::testing::SetAllocationHook(&Hook);
    }
    ~HeapWatch() { KdOSAL::testing::SetAllocationHook(previous_); }
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;
    int allocations() const { return count(); }
    void Fail(bool fail) { failing() = fail; }

private:
    static std::atomic<int>& count() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<bool>& failing() {
        static std::atomic<bool> f{false};
        return f;
    }
    static bool Hook(std::size_t) {
        ++count();
        return !failing();
    }
    KdOSAL::testing::AllocationHook previous_;
};

}  // namespace kdtest

namespace KdOSAL {
// Lets gtest print a KdString in failure messages.
inline void PrintTo(const KdString& s, std::ostream* os) { *os << kdtest::Show(kdtest::Text(s)); }
}  // namespace KdOSAL

#endif
