// concurrency_test.cpp - the registry store under processes that register
// and unregister at the same time, and under a process killed at a random
// moment of its registration work.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "host_protocol.h"
#include "registration_fixture.h"
#include "support/module_under_test.h"

namespace {

using kdtest::DumpTree;
using kdtest::kClassKey;
using kdtest::KeyDump;
using kdtest::kServerKey;
using kdtest::SzValue;

constexpr int kProcesses = 8;

// Runs kProcesses children, started at once; `argsOf(i)` gives child i's
// arguments. Returns each child's output; fails the test for a child that
// does not exit cleanly.
std::vector<std::string> RunAtOnce(const std::function<std::vector<std::string>(int)>& argsOf) {
    kdtest::StartGate gate;
    kdtest::Child::Options options;
    options.startFd = gate.ReadEnd();
    std::vector<std::unique_ptr<kdtest::Child>> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(std::make_unique<kdtest::Child>(argsOf(i), options));
        EXPECT_EQ(children.back()->ReadLine(), "ready") << "child " << i;
    }
    gate.Open();
    std::vector<std::string> outputs;
    for (int i = 0; i < kProcesses; ++i) {
        outputs.push_back(children[i]->ReadAll());
        EXPECT_EQ(children[i]->Wait(), 0) << "child " << i << ": " << outputs.back();
    }
    return outputs;
}

// A registration state that whole calls can leave: the class key (with or
// without its value) alone, both keys, or nothing; every value present is
// exactly what the module writes; nothing else.
::testing::AssertionResult IsWholeCallState(const std::vector<KeyDump>& keys, const WideString& modulePath) {
    std::vector<kdplatform::RegistryValue> none;
    std::vector<kdplatform::RegistryValue> classValue = {SzValue(W(""), W("KALDO Ogg Reader"))};
    std::vector<kdplatform::RegistryValue> serverValue = {SzValue(W(""), modulePath)};
    if (keys.empty()) return ::testing::AssertionSuccess();
    if (!(keys[0].path == kClassKey && (keys[0].values == none || keys[0].values == classValue)))
        return ::testing::AssertionFailure() << "class key: " << ::testing::PrintToString(keys);
    if (keys.size() == 1) return ::testing::AssertionSuccess();
    if (keys.size() == 2 && keys[1].path == kServerKey && (keys[1].values == none || keys[1].values == serverValue))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "keys: " << ::testing::PrintToString(keys);
}

class Concurrency : public kdtest::RegistryTest {
protected:
    const WideString modulePath = kdtest::Wide(kdtest::RegisteredPathOf(kdtest::ModulePath()));
};

TEST_F(Concurrency, ProcessesRegisteringAtOnceAllSucceed) {
    constexpr long kRounds = 15;
    std::vector<std::string> outputs = RunAtOnce([](int) {
        return std::vector<std::string>{"register", kdtest::ModulePath(), std::to_string(kRounds)};
    });
    for (int i = 0; i < kProcesses; ++i)
        EXPECT_EQ(kdtest::ParseResults(outputs[i]), (std::map<HRESULT, long>{{S_OK, kRounds}}))
            << "child " << i << " waited for the others instead of failing";
    EXPECT_EQ(kdtest::IntegrityCheck(storeFile), "ok");
    EXPECT_EQ(DumpTree(kClassKey), kdtest::FullRegistration(modulePath));
}

TEST_F(Concurrency, ProcessesRegisteringAndUnregisteringLeaveBothKeysOrNone) {
    std::vector<std::string> outputs = RunAtOnce([](int i) {
        return std::vector<std::string>{i % 2 == 0 ? "register" : "unregister", kdtest::ModulePath(), "15"};
    });
    for (int i = 0; i < kProcesses; ++i) {
        // A registration fails when an unregistration deletes its key
        // between creating and setting it; an unregistration reports
        // S_FALSE when a key was missing. Nothing else is to be seen.
        for (const auto& [hr, count] : kdtest::ParseResults(outputs[i])) {
            bool expected = i % 2 == 0 ? (hr == S_OK || hr == SELFREG_E_CLASS) : (hr == S_OK || hr == S_FALSE);
            EXPECT_TRUE(expected) << "child " << i << ": " << count << " times " << std::hex << hr;
        }
    }
    EXPECT_EQ(kdtest::IntegrityCheck(storeFile), "ok");
    std::vector<KeyDump> keys = DumpTree(kClassKey);
    EXPECT_TRUE(keys.empty() || keys.size() == 2) << ::testing::PrintToString(keys);
    EXPECT_TRUE(IsWholeCallState(keys, modulePath));
    if (keys.size() == 2) {
        EXPECT_EQ(keys[1].values, (std::vector<kdplatform::RegistryValue>{SzValue(W(""), modulePath)}));
    }
    // The store goes on working.
    ASSERT_EQ(kdtest::SharedModule().DllRegisterServer(), S_OK);
    EXPECT_EQ(DumpTree(kClassKey), kdtest::FullRegistration(modulePath));
    EXPECT_EQ(kdtest::SharedModule().DllUnregisterServer(), S_OK);
}

TEST_F(Concurrency, PlatformCallsFromManyProcessesLoseNothing) {
    constexpr long kKeys = 25;
    std::vector<std::string> outputs = RunAtOnce([](int i) {
        return std::vector<std::string>{"keys", "P" + std::to_string(i), std::to_string(kKeys)};
    });
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_NE(outputs[i].find("keys " + std::to_string(kKeys) + "\n"), std::string::npos)
            << "child " << i << ": " << outputs[i];
        std::vector<KeyDump> keys = DumpTree(kdtest::Wide("P" + std::to_string(i)));
        EXPECT_EQ(keys.size(), static_cast<std::size_t>(kKeys + 1)) << "child " << i;
        for (std::size_t k = 1; k < keys.size(); ++k) {
            EXPECT_EQ(keys[k].values.size(), 1u) << "child " << i << ", key " << k;
        }
    }
    EXPECT_EQ(kdtest::IntegrityCheck(storeFile), "ok");
}

// SIGKILL at random moments of a process that registers and unregisters
// without end: the store always opens, is sound, and holds what whole
// calls leave.
TEST_F(Concurrency, KilledRegistrationLeavesAUsableStore) {
    constexpr int kRuns = 40;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    int hotJournals = 0;
    for (int run = 0; run < kRuns; ++run) {
        kdtest::Child child({"cycle", kdtest::ModulePath(), "0"});
        ASSERT_EQ(child.ReadLine(), "ready") << "run " << run;
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        child.Kill();
        EXPECT_EQ(child.Wait(), 128 + SIGKILL) << "run " << run;
        struct stat journal;
        if (stat((storeFile + "-journal").c_str(), &journal) == 0 && journal.st_size > 0) ++hotJournals;

        std::vector<KeyDump> keys = DumpTree(kClassKey);
        EXPECT_TRUE(IsWholeCallState(keys, modulePath)) << "run " << run;
        EXPECT_EQ(kdtest::IntegrityCheck(storeFile), "ok") << "run " << run;
    }
    // Not a condition of correctness, but of this test meaning something.
    RecordProperty("killed_inside_a_transaction", hotJournals);
    EXPECT_GT(hotJournals, 0) << "no kill landed inside a transaction";
    ASSERT_EQ(kdtest::SharedModule().DllRegisterServer(), S_OK);
    EXPECT_EQ(DumpTree(kClassKey), kdtest::FullRegistration(modulePath));
    EXPECT_EQ(kdtest::SharedModule().DllUnregisterServer(), S_OK);
    EXPECT_TRUE(DumpTree(kClassKey).empty());
}

}  // namespace
