// fault_guard_shared_test.cpp - the fault guard's rules that hold on every
// system: regions nest, threads fault independently, and a faulted region
// ends where it faulted.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fault_guard_shared.h"
#include "platform/fault_guard.h"
#include "support/process_checks.h"

namespace kdtest {

void ExpectEachFaultContained(std::initializer_list<FaultCase> cases) {
    for (const FaultCase& c : cases) {
        volatile bool reachedEnd = false;
        auto region = [&] {
            c.fault();
            reachedEnd = true;
        };
        EXPECT_FALSE(kdplatform::RunGuarded(region)) << c.name;
        EXPECT_FALSE(reachedEnd) << c.name;
        // And the same kind again: the guard is still in place (on Linux,
        // the handler is installed and the signal is not left blocked).
        EXPECT_FALSE(kdplatform::RunGuarded(region)) << c.name << " (again)";
    }
}

}  // namespace kdtest

namespace {

TEST(FaultGuard, NormalRegionsCompleteAndNest) {
    // Volatile: the compiler may otherwise move a plain store across the
    // faulting one.
    volatile int steps = 0;
    auto inner = [&] {
        steps = steps + 1;
        kdtest::Segfault();
        steps = steps + 1;
    };
    auto outer = [&] {
        steps = steps + 1;
        EXPECT_FALSE(kdplatform::RunGuarded(inner));  // the innermost region ends
        steps = steps + 1;
    };
    EXPECT_TRUE(kdplatform::RunGuarded(outer));
    EXPECT_EQ(steps, 3);
    auto plain = [&] { steps = 10; };
    EXPECT_TRUE(kdplatform::RunGuarded(plain));
    EXPECT_EQ(steps, 10);
}

TEST(FaultGuard, ThreadsFaultIndependently) {
    std::atomic<int> contained{0}, completed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                bool fault = (i + t) % 3 == 0;
                auto region = [fault] {
                    if (fault) kdtest::Segfault();
                };
                if (kdplatform::RunGuarded(region))
                    ++completed;
                else
                    ++contained;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(contained + completed, 1600);
    int faults = 0;
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 200; ++i) faults += (i + t) % 3 == 0;
    EXPECT_EQ(contained, faults);
}

}  // namespace
