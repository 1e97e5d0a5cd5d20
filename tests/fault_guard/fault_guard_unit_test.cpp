// fault_guard_unit_test.cpp - guarded regions contain processor faults; faults
// outside them reach the handlers that were there before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "fault_guard_shared.h"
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
    kdtest::ExpectEachFaultContained({
        {"invalid access", kdtest::Segfault},
        {"integer division by zero", kdtest::DivideByZero},
        {"illegal instruction", IllegalInstruction},
        {"bus error", BusError},
    });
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
            kdtest::Segfault();                                // theirs outside it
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

// Exits with 1 + whether SIGSEGV is blocked + 2 * whether SIGUSR1 is.
void ExitWithBlockedSignals(int) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    _exit(1 + (sigismember(&mask, SIGSEGV) ? 1 : 0) + (sigismember(&mask, SIGUSR1) ? 2 : 0));
}

// The previous handler runs with what the system blocks for it: its mask,
// and its own signal unless it asked for SA_NODEFER.
TEST(FaultGuardDeathTest, PreviousHandlerRunsWithItsSignalMask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int flags;
        bool maskUsr1;
        int wantExit;
    } cases[] = {
        {"plain", 0, false, 2},
        {"with a mask", 0, true, 4},
        {"SA_NODEFER", SA_NODEFER, false, 1},
        {"SA_NODEFER with a mask", SA_NODEFER, true, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                struct sigaction action = {};
                action.sa_handler = ExitWithBlockedSignals;
                action.sa_flags = c.flags;
                sigemptyset(&action.sa_mask);
                if (c.maskUsr1) sigaddset(&action.sa_mask, SIGUSR1);
                sigaction(SIGSEGV, &action, nullptr);
                auto nothing = [] {};
                kdplatform::RunGuarded(nothing);
                kdtest::Segfault();
            },
            ::testing::ExitedWithCode(c.wantExit), "")
            << c.name;
    }
}

// A signal that was ignored before the guard came stays ignored when it is
// sent (raise, kill); a fault cannot be ignored and still ends the process.
TEST(FaultGuardDeathTest, IgnoredSignalsStayIgnoredOutsideARegion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int signal;
    } cases[] = {{"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                signal(c.signal, SIG_IGN);
                auto nothing = [] {};
                kdplatform::RunGuarded(nothing);
                raise(c.signal);
                kill(getpid(), c.signal);
                _exit(7);
            },
            ::testing::ExitedWithCode(7), "")
            << c.name;
    }
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EXIT(
        {
            signal(SIGSEGV, SIG_IGN);
            auto nothing = [] {};
            kdplatform::RunGuarded(nothing);
            kdtest::Segfault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
#endif
}

}  // namespace
