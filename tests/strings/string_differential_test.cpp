// string_differential_test.cpp - random operations on a few KdStrings that
// share records, mirrored on std::u16string models; after every step the
// texts must agree and the record invariants hold. The seed is fixed (set
// KD_DIFF_SEED to try another) and printed on failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "string_model.h"
#include "string_test_support.h"

namespace {

TEST(KdStringDifferential, RandomOperationsAgreeWithAPlainString) {
    uint32_t seed = 20240611;
    if (const char* env = std::getenv("KD_DIFF_SEED")) seed = static_cast<uint32_t>(std::strtoul(env, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    kdtest::StringModelRun<std::mt19937> run(random);
    for (int step = 0; step < 20000; ++step) {
        std::string what = run.Step();
        std::string broken = run.Check();
        ASSERT_EQ(broken, "") << "diverged at step " << step << " (" << what << "), seed " << seed;
    }
}

}  // namespace
