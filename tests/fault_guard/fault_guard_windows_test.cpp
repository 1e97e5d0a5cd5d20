// fault_guard_windows_test.cpp - guarded regions contain processor faults
// through structured exception handling; everything else passes through
// them: C++ exceptions, software exceptions, and faults handled closer to
// where they happen.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "fault_guard_shared.h"
#include "platform/fault_guard.h"
#include "support/process_checks.h"

namespace {

KD_DELIBERATE_FAULT void IllegalInstruction() { __builtin_trap(); }

KD_DELIBERATE_FAULT void PrivilegedInstruction() { __asm__ volatile("hlt"); }

// Writes to a page that is mapped read-only.
KD_DELIBERATE_FAULT void WriteToReadOnlyPage() {
    void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
    if (page == nullptr) std::abort();
    *static_cast<volatile char*>(page) = 1;
}

TEST(FaultGuard, ContainsEachKindOfFault) {
    kdtest::ExpectEachFaultContained({
        {"invalid access", kdtest::Segfault},
        {"write to a read-only page", WriteToReadOnlyPage},
        {"integer division by zero", kdtest::DivideByZero},
        {"illegal instruction", IllegalInstruction},
        {"privileged instruction", PrivilegedInstruction},
    });
}

TEST(FaultGuard, CppExceptionsPassThroughTheRegion) {
    auto throwing = [] { throw std::runtime_error("from the region"); };
    try {
        kdplatform::RunGuarded(throwing);
        ADD_FAILURE() << "the exception did not leave the region";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "from the region");
    }
    // The guard still works after an exception went through it.
    auto fault = [] { kdtest::Segfault(); };
    EXPECT_FALSE(kdplatform::RunGuarded(fault));
}

// Ends the process with the exception's code, as the system does for an
// unhandled exception, but without a crash report or debugger.
LONG WINAPI EndWithTheCode(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

TEST(FaultGuard, SoftwareExceptionsAreNotContained) {
    // An exception raised by software is no processor fault: it goes on to
    // the handlers beyond the region (here the unhandled-exception filter
    // of a child process, which ends it with the exception's code).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(EndWithTheCode);
            auto region = [] { RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr); };
            kdplatform::RunGuarded(region);
            std::exit(0);
        },
        ::testing::ExitedWithCode(static_cast<int>(0xE0000001)), "");
}

TEST(FaultGuardDeathTest, FaultOutsideARegionStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(EndWithTheCode);
            auto nothing = [] {};
            kdplatform::RunGuarded(nothing);
            kdtest::Segfault();
        },
        ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
}

}  // namespace
