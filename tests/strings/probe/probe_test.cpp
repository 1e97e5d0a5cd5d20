// probe_test.cpp - the string library inside a module loaded with dlopen
// (see probe/probe_module.cpp).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because the module's reporter is a plain function pointer with no context argument, so
// Record has nowhere else to put what it receives.
std::vector<std::pair<std::string, int>> events;
void Record(const char* event, int ok) { events.emplace_back(event, ok); }

TEST(StringsInAModule, PoolsOutliveTheModulesStaticStrings) {
    events.clear();
    void* module = dlopen(KD_PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    // dlsym returns an untyped pointer, so these casts must be kept in step with the module's
    // declarations by hand. The plain names work because both functions are extern "C".
    auto setReporter = reinterpret_cast<void (*)(void (*)(const char*, int))>(dlsym(module, "KdProbeSetReporter"));
    auto check = reinterpret_cast<int (*)()>(dlsym(module, "KdProbeCheck"));
    ASSERT_NE(nullptr, setReporter);
    ASSERT_NE(nullptr, check);
    // The library's own symbols stay inside the module.
    EXPECT_EQ(nullptr, dlsym(module, "_ZN6KdOSAL8KdStringC1EPKDs"));
    // Must come before dlclose: the module's static destructor reports only through a reporter
    // that is already set.
    setReporter(&Record);
    EXPECT_EQ(1, check());
    // Closing the last handle runs the module's static destructors, so Record is called during
    // this line and the event can be checked afterwards.
    ASSERT_EQ(0, dlclose(module));
    // Really unloaded: nothing keeps it mapped.
    EXPECT_EQ(nullptr, dlopen(KD_PROBE_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD));
    // A hard stop, since the lines below read events[0].
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("static strings destroyed", events[0].first);
    EXPECT_EQ(1, events[0].second) << "the pools were gone before the module's static strings";
}

TEST(StringsInAModule, LoadsAfreshAfterUnloading) {
    // Each round needs freshly built static strings and pools for the check to return 1. No
    // reporter is set here, so unloading records no event.
    for (int round = 0; round < 3; ++round) {
        void* module = dlopen(KD_PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, module) << dlerror();
        auto check = reinterpret_cast<int (*)()>(dlsym(module, "KdProbeCheck"));
        EXPECT_EQ(1, check()) << "round " << round;
        ASSERT_EQ(0, dlclose(module));
    }
}

}  // namespace
