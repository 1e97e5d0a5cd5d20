// fault_guard_unit_test.cpp - guarded regions contain processor faults; faults
// outside them reach the handlers that were there before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/fault_guard.h"
#include "support/process_checks.h"

namespace {

void IllegalInstruction() { __builtin_trap(); }

// Touches a mapped page beyond the end of its file.
void BusError() {
    char name[] = "/tmp/kdtest-bus-XXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    if (ftruncate(fd, 4096) != 0) std::abort();
    auto* page = static_cast<volatile char*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    page[5000] = 1;
}

TEST(FaultGuard, ContainsEachKindOfFault) {
    struct Case {
        const char* name;
        void (*fault)();
    } cases[] = {
        {"invalid access", kdtest::Segfault},
        {"integer division by zero", kdtest::DivideByZero},
        {"illegal instruction", IllegalInstruction},
        {"bus error", BusError},
    };
    for (const Case& c : cases) {
        bool reachedEnd = false;
        auto region = [&] {
            c.fault();
            reachedEnd = true;
        };
        EXPECT_FALSE(kdplatform::RunGuarded(region)) << c.name;
        EXPECT_FALSE(reachedEnd) << c.name;
        // And the same kind again: the handler is still in place and the
        // signal is not left blocked.
        EXPECT_FALSE(kdplatform::RunGuarded(region)) << c.name << " (again)";
    }
}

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

TEST(FaultGuardDeathTest, FaultOutsideARegionStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto nothing = [] {};
            kdplatform::RunGuarded(nothing);  // the handlers are installed now
            kdtest::Segfault();
        },
        KD_DIES_OF(SIGSEGV), KD_DEATH_MESSAGE);
    EXPECT_EXIT(
        {
            auto nothing = [] {};
            kdplatform::RunGuarded(nothing);
            kdtest::DivideByZero();
        },
        KD_DIES_OF(SIGFPE), KD_DEATH_MESSAGE);
}

void ExitFromHandler(int) { _exit(42); }
void ExitFromInfoHandler(int, siginfo_t*, void*) { _exit(43); }

TEST(FaultGuardDeathTest, FaultOutsideARegionReachesThePreviousHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGSEGV, ExitFromHandler);
            auto region = [] { kdtest::Segfault(); };
            if (kdplatform::RunGuarded(region)) std::abort();  // ours inside the region
            kdtest::Segfault();                                         // theirs outside it
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_EXIT(
        {
            struct sigaction action = {};
            action.sa_sigaction = ExitFromInfoHandler;
            action.sa_flags = SA_SIGINFO;
            sigaction(SIGBUS, &action, nullptr);
            auto region = [] { BusError(); };
            if (kdplatform::RunGuarded(region)) std::abort();
            BusError();
        },
        ::testing::ExitedWithCode(43), "");
}

}  // namespace
