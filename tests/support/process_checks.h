// process_checks.h - small facts about the test process, and deliberate
// processor faults, shared by the tests.
#ifndef KD_TESTS_SUPPORT_PROCESS_CHECKS_H
#define KD_TESTS_SUPPORT_PROCESS_CHECKS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kdtest {

// Whether this is the Windows build (run under Wine): for the few
// expectations that the real system answers differently from the Linux
// stand-ins.
bool IsWindowsBuild();

// Open file descriptors of this process (handles on Windows), for leaks of
// file handles; -1 when the system cannot tell.
int OpenDescriptorCount();

// Runs a program found on the PATH with its arguments (no shell), its
// output to /dev/null (and its errors too when `quiet`); its exit status,
// 127 when it cannot be run (always on Windows, where the tests start no
// Linux program), 126 when it does not exit normally.
int RunTool(std::vector<std::string> args, bool quiet = false);

// Whether a program is there: it runs with `versionOption`.
bool HaveTool(const char* name, const char* versionOption);

// Deliberate faults: not instrumented, so that the sanitizers let them reach
// the processor; not inlined, so that they fault where they are called.
#define KD_DELIBERATE_FAULT __attribute__((no_sanitize("undefined"), noinline))

KD_DELIBERATE_FAULT inline void Segfault() {
    volatile int* volatile p = nullptr;
    *p = 1;
}

KD_DELIBERATE_FAULT inline void DivideByZero() {
    // Both operands unknown to the compiler, so that a real division runs.
    volatile int numerator = 7, zero = 0;
    volatile int x = numerator / zero;
    (void)x;
}

}  // namespace kdtest

// How a process dies of a fault that nothing catches: by the signal, or,
// under AddressSanitizer, whose handler was there before ours, by its report.
#if defined(__SANITIZE_ADDRESS__)
#define KD_DIES_OF(signal) ::testing::ExitedWithCode(1)
#define KD_DEATH_MESSAGE "AddressSanitizer"
#else
#define KD_DIES_OF(signal) ::testing::KilledBySignal(signal)
#define KD_DEATH_MESSAGE ""
#endif

#endif
