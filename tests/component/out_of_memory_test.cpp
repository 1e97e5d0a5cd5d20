// out_of_memory_test.cpp - running out of memory in the class object and in
// self-registration.
//
// Allocations are made to fail with the test support's failing allocator,
// which this executable links and exports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/registry.h"
#include "support/module_under_test.h"
#include "support/posix/failing_allocator.h"
#include "support/temp_dir.h"

namespace {

// Runs `call` with the k-th allocation failing, for k = 1, 2, ... until a
// run needs fewer than k allocations. `check(k, failed)` judges each run.
template <typename Call, typename Check>
void WithEachAllocationFailing(Call call, Check check) {
    for (int k = 1; k <= 500; ++k) {
        kdtest::FailAllocation(k);
        auto result = call();
        bool failed = kdtest::AllocationsBeforeFailure() == 0;
        kdtest::FailAllocation(0);
        check(k, result, failed);
        if (!failed) return;
    }
    ADD_FAILURE() << "every run met a failing allocation";
}

TEST(ComponentOutOfMemory, CreateInstanceAnswersOutOfMemoryWithANullResult) {
    hostkit::Module module;
    ASSERT_TRUE(module.Load(kdtest::ModulePath()));
    void* p = nullptr;
    ASSERT_EQ(module.DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, &p), S_OK);
    auto* factory = static_cast<IClassFactory*>(p);
    int failures = 0;
    WithEachAllocationFailing(
        [&] {
            void* result = reinterpret_cast<void*>(0x1);
            HRESULT hr = factory->CreateInstance(nullptr, IID_IKDBasicAudioReaderW, &result);
            return std::make_pair(hr, result);
        },
        [&](int k, std::pair<HRESULT, void*> got, bool failed) {
            if (!failed) {
                ASSERT_EQ(got.first, S_OK) << "allocation " << k;
                ASSERT_NE(got.second, nullptr);
                EXPECT_EQ(static_cast<IUnknown*>(got.second)->Release(), 0u);
                return;
            }
            ++failures;
            EXPECT_EQ(got.first, E_OUTOFMEMORY) << "allocation " << k;
            EXPECT_EQ(got.second, nullptr) << "allocation " << k;
        });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.DllCanUnloadNow(), S_OK);
}

// Wherever registration runs out of memory, the answer is SELFREG_E_CLASS
// and the rollback leaves neither key: also when the second row fails
// after the first was written.
TEST(ComponentOutOfMemory, RegistrationIsAllOrNothing) {
    const KDWCHAR* const kClassKey = W("CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}");
    const KDWCHAR* const kServerKey = W("CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}\\InprocServer32");
    kdtest::TempDir dir;
    const std::string store = dir.File("registry.db");
    ASSERT_EQ(setenv("KD_REGISTRY_FILE", store.c_str(), 1), 0);
    hostkit::Module module;
    ASSERT_TRUE(module.Load(kdtest::ModulePath()));
    int failures = 0;
    WithEachAllocationFailing([&] { return module.DllRegisterServer(); },
                              [&](int k, HRESULT hr, bool failed) {
                                  kdplatform::RegistryValue value;
                                  auto classKey = kdplatform::QueryClassesValue(kClassKey, nullptr, value);
                                  auto serverKey = kdplatform::QueryClassesValue(kServerKey, nullptr, value);
                                  if (!failed) {
                                      EXPECT_EQ(hr, S_OK) << "allocation " << k;
                                      EXPECT_EQ(classKey, kdplatform::RegistryStatus::kOk);
                                      EXPECT_EQ(serverKey, kdplatform::RegistryStatus::kOk);
                                  } else {
                                      ++failures;
                                      EXPECT_EQ(hr, SELFREG_E_CLASS) << "allocation " << k;
                                      EXPECT_EQ(classKey, kdplatform::RegistryStatus::kNotFound) << "allocation " << k;
                                      EXPECT_EQ(serverKey, kdplatform::RegistryStatus::kNotFound) << "allocation " << k;
                                  }
                                  module.DllUnregisterServer();
                              });
    EXPECT_GT(failures, 1);
    unsetenv("KD_REGISTRY_FILE");
}

}  // namespace
