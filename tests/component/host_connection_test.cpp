// host_connection_test.cpp - KDSetHost with a counting fake host, and the
// release of the held interface at unload.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/module_under_test.h"

namespace {

// A host object that counts what the module does to it.
class FakeHost final : public IKDHost {
public:
    // The defaults make a host that cooperates. With `givesInterface` false, QueryInterface
    // refuses every id, and `queryItemResult` is what each QueryItem call answers.
    explicit FakeHost(bool givesInterface = true, HRESULT queryItemResult = S_OK)
        : givesInterface_(givesInterface), queryItemResult_(queryItemResult) {}

    // Follows COM's rule for both outcomes: a granted interface carries a new reference that the
    // caller must release, and a refusal clears the result and adds none.
    HRESULT KD_STDCALL QueryInterface(REFIID iid, void** result) override {
        ++queries;
        if (result == nullptr) return E_POINTER;
        if (givesInterface_ && (iid == IID_IKDHost || iid == IID_IUnknown)) {
            *result = static_cast<IKDHost*>(this);
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG KD_STDCALL AddRef() override {
        ++addRefs;
        return static_cast<ULONG>(++references);
    }
    // Only counts and never deletes, as the tests keep their hosts on the stack. One Release too
    // many therefore shows up as a wrong number.
    ULONG KD_STDCALL Release() override {
        ++releases;
        return static_cast<ULONG>(--references);
    }
    HRESULT KD_STDCALL QueryItem(uint32_t item, uint32_t* kind, void* buffer, uint32_t* size, uint32_t flags) override {
        // A null pointer is recorded as 0xFFFFFFFF, so that a missing argument cannot pass for an
        // expected value such as kind 1 or size 260.
        Call call{item, kind ? *kind : 0xFFFFFFFFu, size ? *size : 0xFFFFFFFFu, flags, true};
        if (buffer != nullptr && size != nullptr) {
            const auto* bytes = static_cast<const unsigned char*>(buffer);
            // Has to look at the buffer before the memset below overwrites it. One non-zero byte
            // makes the flag false for good.
            for (uint32_t i = 0; i < *size; ++i) call.bufferZeroed = call.bufferZeroed && bytes[i] == 0;
            std::memset(buffer, 'x', *size);  // the module must not care what we leave
        }
        calls.push_back(call);
        return queryItemResult_;
    }

    struct Call {
        uint32_t item, kind, size, flags;
        // Also true when no buffer or no size was passed, so it says something only together with
        // a check of `size`.
        bool bufferZeroed;
    };
    int references = 1;  // the test's own
    int addRefs = 0, releases = 0, queries = 0;
    std::vector<Call> calls;

private:
    bool givesInterface_;
    HRESULT queryItemResult_;
};

class HostConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.Load(kdtest::ModulePath())); }
    // Outlives the hosts, which are locals of the test bodies. The tests therefore call Unload
    // themselves while the host still exists, because unloading calls its Release.
    hostkit::Module module_;
};

TEST_F(HostConnectionTest, TakesTheInterfaceAndAsksOneQuestion) {
    FakeHost host;
    EXPECT_EQ(module_.KDSetHost(&host), S_OK);
    EXPECT_EQ(host.references, 2);
    // Stops the test when there is no call, since calls[0] is read next.
    ASSERT_EQ(host.calls.size(), 1u);
    const FakeHost::Call& call = host.calls[0];
    EXPECT_EQ(call.item, 42u);
    EXPECT_EQ(call.kind, 1u);
    EXPECT_EQ(call.size, 260u);
    EXPECT_EQ(call.flags, 0u);
    EXPECT_TRUE(call.bufferZeroed);
    module_.Unload();
    EXPECT_EQ(host.references, 1) << "released exactly once at unload";
    // One release with the count back at 1 means that the module added exactly one reference in
    // all: 1 + 1 - 1 = 1.
    EXPECT_EQ(host.releases, 1);
}

// Each case loads the module afresh (no fixture holds it), so that unloading
// really unloads and releases.
TEST(HostConnection, AnswersOfKDSetHost) {
    struct Case {
        const char* name;
        bool givesInterface;
        HRESULT queryItem;
        HRESULT want;
        int wantReferences;  // held by the module afterwards, plus the test's own
    } cases[] = {
        {"gives the interface", true, S_OK, S_OK, 2},
        {"QueryItem fails: still S_OK", true, E_FAIL, S_OK, 2},
        {"no interface: the host's answer", false, S_OK, E_NOINTERFACE, 1},
    };
    for (const Case& c : cases) {
        hostkit::Module module;
        ASSERT_TRUE(module.Load(kdtest::ModulePath()));
        FakeHost host(c.givesInterface, c.queryItem);
        EXPECT_EQ(module.KDSetHost(&host), c.want) << c.name;
        EXPECT_EQ(host.references, c.wantReferences) << c.name;
        // A host that refuses the interface is not asked anything, while a failing QueryItem still
        // counts as the one question.
        EXPECT_EQ(host.calls.size(), c.givesInterface ? 1u : 0u) << c.name;
        // `host` is declared after `module` and so destroyed before it, which is why the unload
        // cannot be left to the end of the scope.
        module.Unload();
        EXPECT_EQ(host.references, 1) << c.name << ": nothing held after unload";
    }
}

TEST_F(HostConnectionTest, SecondHandOverReleasesTheFirstBeforeTakingAnew) {
    FakeHost host;
    ASSERT_EQ(module_.KDSetHost(&host), S_OK);
    ASSERT_EQ(module_.KDSetHost(&host), S_OK);
    // Handing over the same host again swaps one reference for another: 1 + 1 - 1 + 1 = 2, with a
    // second question asked.
    EXPECT_EQ(host.releases, 1);
    EXPECT_EQ(host.references, 2);
    EXPECT_EQ(host.calls.size(), 2u);

    FakeHost other;
    ASSERT_EQ(module_.KDSetHost(&other), S_OK);
    EXPECT_EQ(host.references, 1) << "the old host is let go";
    EXPECT_EQ(other.references, 2);

    // A failed hand-over leaves no interface: the old one is already gone.
    FakeHost refusing(false);
    EXPECT_EQ(module_.KDSetHost(&refusing), E_NOINTERFACE);
    EXPECT_EQ(other.references, 1);
    module_.Unload();
    // The refused hand-over had already released this host, so unloading must not release it
    // again, which would give 0.
    EXPECT_EQ(other.references, 1);
    EXPECT_EQ(refusing.references, 1);
}

TEST_F(HostConnectionTest, NullHostKeepsTheHeldInterface) {
    FakeHost host;
    ASSERT_EQ(module_.KDSetHost(&host), S_OK);
    // Unlike a host that refuses the interface, a null one is turned down before the held
    // interface is touched, so the count stays at 2 until the unload.
    EXPECT_EQ(module_.KDSetHost(nullptr), E_POINTER);
    EXPECT_EQ(host.references, 2);
    module_.Unload();
    EXPECT_EQ(host.references, 1);
}

}  // namespace
