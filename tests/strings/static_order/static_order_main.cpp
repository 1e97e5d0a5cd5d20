// static_order_main.cpp - a program whose static KdStrings live in another
// translation unit: they are made before main with the pools in place, and
// at exit they are destroyed while the pools still exist; the pools go
// last. The exit status says what went wrong (0: nothing).
//
// Runs without a test framework, because what it checks happens outside
// main: in static construction and in static destruction.
#include <unistd.h>

#include <cstdio>

#include "framework/strings/kd_string_testing.h"
#include "static_strings.h"

namespace {

bool reported = false;

void Report(bool poolsAlive) {
    reported = true;
    if (!poolsAlive) {
        std::fputs("static strings destroyed after the pools\n", stderr);
        _exit(3);
    }
}

// Runs after every static destructor of the program (glibc runs the
// program's destructor functions after the exit handlers that destroy its
// static objects): by then the pools must be gone.
__attribute__((destructor)) void CheckPoolsGone() {
    if (!reported) {
        std::fputs("the holder of the static strings was not destroyed\n", stderr);
        _exit(4);
    }
    if (KdOSAL::testing::PoolsAlive()) {
        std::fputs("the pools outlived the program's static objects\n", stderr);
        _exit(5);
    }
}

}  // namespace

int main() {
    staticOrderReport = &Report;
    bool ok = PoolsWereAliveAtStart() && StaticShortText() == KDTEXT("a static text from the pools") &&
              StaticShortText().GetCapacity() == 64 && StaticLongText().Length() == 600 &&
              StaticLongText().GetCapacity() == 600 && StaticPlainText() == KDTEXT("another static string");
    if (!ok) {
        std::fputs("static strings were not built before main\n", stderr);
        return 2;
    }
    std::puts("static strings built before main; destruction is checked at exit");
    return 0;
}
