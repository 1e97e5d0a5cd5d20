// oracle_main.cpp - runs the oracle tests, or with --bench the
// side-by-side timings of every fast path against the library's routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "oracle_support.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bench") == 0) {
            std::printf("best of 15, interleaved; in parentheses the time against the library's\n\n");
            kdoracle::BenchTransforms();
            kdoracle::BenchCodebooks();
            kdoracle::BenchFloors();
            return 0;
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
