// class_object_test.cpp - DllGetClassObject, the class object, its lock
// count and CreateInstance, through the module's exports.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/module_under_test.h"

namespace {

// A class id that the module is expected not to serve. The cases below use it to reach the
// E_INVALIDARG answer.
constexpr GUID kOtherGuid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Each test runs on a freshly loaded module, so the lock count starts at 0.
class ClassObjectTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.Load(kdtest::ModulePath())); }

    // Each call gives the test one reference of its own, which it has to Release, or
    // DllCanUnloadNow goes on answering S_FALSE. A failed call is reported with EXPECT_EQ because
    // the ASSERT_ macros only compile in functions that return void.
    IClassFactory* GetFactory() {
        void* p = nullptr;
        EXPECT_EQ(module_.DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, &p), S_OK);
        return static_cast<IClassFactory*>(p);
    }

    hostkit::Module module_;
};

TEST_F(ClassObjectTest, GetClassObjectAnswers) {
    struct Case {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
        // Passes nullptr in place of the address of the result, so that the order of the checks on
        // class and pointer shows in the answer.
        bool nullResult;
        HRESULT want;
        bool wantObject;
    } cases[] = {
        {"factory", &CLSID_KDOggReader, &IID_IClassFactory, false, S_OK, true},
        {"unknown", &CLSID_KDOggReader, &IID_IUnknown, false, S_OK, true},
        {"other interface", &CLSID_KDOggReader, &IID_IKDBasicAudioReader, false, E_NOINTERFACE, false},
        {"other class", &kOtherGuid, &IID_IClassFactory, false, E_INVALIDARG, false},
        {"registered class id is not served", &CLSID_KDOggReaderRegistered, &IID_IClassFactory, false, E_INVALIDARG,
         false},
        {"other class, null result: class checked first", &kOtherGuid, &IID_IClassFactory, true, E_INVALIDARG, false},
        {"served class, null result", &CLSID_KDOggReader, &IID_IClassFactory, true, E_POINTER, false},
    };
    for (const Case& c : cases) {
        // The result starts as a non-null value, so a refusal has to write null to pass: for
        // "other interface" it must go from 0x1 to nullptr, and a result left untouched fails the
        // check below.
        void* sentinel = reinterpret_cast<void*>(0x1);
        void* result = sentinel;
        HRESULT hr = module_.DllGetClassObject(*c.clsid, *c.iid, c.nullResult ? nullptr : &result);
        EXPECT_EQ(hr, c.want) << c.name;
        if (!c.nullResult) {
            EXPECT_EQ(result != nullptr, c.wantObject) << c.name;
            // Gives back the reference the call took, so that the count is at zero again for the
            // check that follows and for the next case.
            if (result != nullptr) static_cast<IUnknown*>(result)->Release();
        }
        // Checked after refusals too: a call that fails must not leave a reference or a lock
        // behind.
        EXPECT_EQ(module_.DllCanUnloadNow(), S_OK) << c.name << ": counts back to zero";
    }
}

TEST_F(ClassObjectTest, SameObjectTwiceCountsOneLock) {
    IClassFactory* a = GetFactory();
    IClassFactory* b = GetFactory();
    EXPECT_EQ(a, b);
    // The two GetFactory calls hold one reference each on the same object, so this answers 2 + 1 =
    // 3.
    EXPECT_EQ(a->AddRef(), 3u);
    EXPECT_EQ(a->Release(), 2u);
    // The module is held for as long as the object's count is above zero: S_FALSE at 2 and at 1,
    // S_OK only once it reaches 0.
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(module_.DllCanUnloadNow(), S_OK);
    // The object stays alive at 0 and counts again from there.
    EXPECT_EQ(a->AddRef(), 1u);
    // Going from 0 to 1 a second time has to hold the module again, not just the first time.
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(a->Release(), 0u);
}

TEST_F(ClassObjectTest, LockServerMovesTheLockCount) {
    IClassFactory* factory = GetFactory();
    // With the only reference given back, the server locks are all that is left to decide
    // DllCanUnloadNow. The pointer is still used below because the class object outlives a count
    // of 0.
    ASSERT_EQ(factory->Release(), 0u);
    // {calls in order (1 = lock, 0 = unlock), answer of DllCanUnloadNow after them}
    struct Case {
        // The lock count runs on from row to row, so the rows depend on their order: 1 + 1 - 1 =
        // 1, then 0, then -1, then 0 again.
        std::vector<int> calls;
        HRESULT want;
    } cases[] = {
        {{1, 1, 0}, S_FALSE},  // leaves 1
        {{0}, S_OK},           // back to 0
        {{0}, S_FALSE},        // unmatched: -1, which also holds the module
        {{1}, S_OK},           // back to 0
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // LockServer answers S_OK even for the unlock that has no matching lock.
        for (int lock : cases[i].calls) EXPECT_EQ(factory->LockServer(lock), S_OK);
        EXPECT_EQ(module_.DllCanUnloadNow(), cases[i].want) << "case " << i;
    }
}

TEST_F(ClassObjectTest, QueryInterfaceOfTheClassObject) {
    IClassFactory* factory = GetFactory();
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(p, factory);
    // The successful query added a second reference, so this Release goes from 2 to 1 and leaves
    // the one from GetFactory.
    EXPECT_EQ(factory->Release(), 1u);
    // Set to non-null again, so that the null check after the refused query proves that the query
    // cleared it.
    p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->QueryInterface(IID_IKDBasicAudioReaderW, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
    // Reaching 0 here shows that neither of the two refused queries took a reference.
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ClassObjectTest, CreateInstanceAnswers) {
    IClassFactory* factory = GetFactory();
    IUnknown* outer = factory;  // any non-null object
    struct Case {
        const char* name;
        // Non-null asks for aggregation. That row requests IID_IUnknown, the interface COM
        // prescribes for aggregation and one that succeeds without an outer object, so its refusal
        // can only come from this argument.
        IUnknown* outer;
        const IID* iid;
        bool nullResult;
        HRESULT want;
    } cases[] = {
        {"unknown", nullptr, &IID_IUnknown, false, S_OK},
        {"reader", nullptr, &IID_IKDBasicAudioReader, false, S_OK},
        {"wide reader", nullptr, &IID_IKDBasicAudioReaderW, false, S_OK},
        {"exchange", nullptr, &IID_IKDClientServerExchange2, false, S_OK},
        {"aggregation", outer, &IID_IUnknown, false, CLASS_E_NOAGGREGATION},
        {"unanswered interface", nullptr, &IID_IClassFactory, false, E_NOINTERFACE},
        {"null result", nullptr, &IID_IUnknown, true, E_POINTER},
    };
    for (const Case& c : cases) {
        void* result = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->CreateInstance(c.outer, *c.iid, c.nullResult ? nullptr : &result), c.want) << c.name;
        // With a null result pointer the call never saw `result`, which still holds 0x1 and must
        // be neither checked nor released.
        if (c.nullResult) continue;
        if (c.want != S_OK) {
            EXPECT_EQ(result, nullptr) << c.name;
            continue;
        }
        // The caller holds the only reference: one Release destroys it.
        auto* object = static_cast<IUnknown*>(result);
        EXPECT_EQ(object->AddRef(), 2u) << c.name;
        EXPECT_EQ(object->Release(), 1u) << c.name;
        EXPECT_EQ(object->Release(), 0u) << c.name;
    }
    factory->Release();
}

TEST_F(ClassObjectTest, LiveReadersDoNotHoldTheModule) {
    IClassFactory* factory = GetFactory();
    void* reader = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &reader), S_OK);
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE);  // the class object still holds it
    factory->Release();
    // The reader is still alive at this point, yet the answer is S_OK: only the class object's
    // reference held the module.
    EXPECT_EQ(module_.DllCanUnloadNow(), S_OK);
    // Runs code inside the module, so it has to come before the fixture lets go of module_.
    static_cast<IUnknown*>(reader)->Release();
}

// Threads that take and let go of the class object and the server lock at
// once leave every count where it started.
TEST_F(ClassObjectTest, CountsChangeAtomicallyAcrossThreads) {
    // 8 threads of 5000 rounds make 40,000 rounds, and each takes two references and one lock and
    // gives them all back. A single lost update would leave a count off its start and show in the
    // checks after the join.
    constexpr int kThreads = 8, kRounds = 5000;
    // Held throughout, so the object's count stays above zero while the threads run, and its
    // address is what each thread compares its own pointer with.
    IClassFactory* first = GetFactory();
    std::atomic<int> otherObjects{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                void* p = nullptr;
                if (module_.DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, &p) != S_OK || p != first)
                    ++otherObjects;
                auto* factory = static_cast<IClassFactory*>(p);
                factory->LockServer(1);
                factory->AddRef();
                factory->Release();
                factory->LockServer(0);
                factory->Release();
            }
        });
    }
    // The counts mean something only when every thread has finished, and destroying a std::thread
    // that is still joinable ends the process.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(otherObjects, 0);
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE) << "the first reference still holds the module";
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(module_.DllCanUnloadNow(), S_OK);
}

}  // namespace
