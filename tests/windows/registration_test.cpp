// registration_test.cpp - self-registration in the real registry below
// HKEY_CLASSES_ROOT (the Wine prefix's), through the DLL's exports, and the
// registry layer's shared rules on the system registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "component/registration.h"
#include "platform/registry.h"
#include "support/module_under_test.h"

namespace {

using kdplatform::RegistryKey;
using kdplatform::RegistryStatus;
using kdplatform::RegistryValue;

const WideString kClassKey = L"CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}";
const WideString kServerKey = kClassKey + L"\\InprocServer32";

// The REG_SZ bytes of `text` with its terminating zero, as registration
// writes them.
std::vector<unsigned char> SzBytes(const WideString& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    return std::vector<unsigned char>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

bool KeyExists(const WideString& path) {
    kdplatform::RegistryKeyListing listing;
    return kdplatform::ListClassesKey(path.c_str(), listing) == RegistryStatus::kOk;
}

// The full path of the DLL as the system loaded it.
WideString LoadedModulePath() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(static_cast<HMODULE>(kdtest::SharedModule().Handle()), path, MAX_PATH * 4);
    return WideString(path, n);
}

// A key of the test's own below the classes root, removed afterwards.
class ScratchKey {
public:
    ScratchKey() {
        std::random_device seed;
        path_ = L"KdTest-" + std::to_wstring(seed()) + std::to_wstring(seed());
    }
    ~ScratchKey() {
        for (const wchar_t* sub : {L"\\a\\b", L"\\a", L""}) kdplatform::DeleteClassesKey((path_ + sub).c_str());
    }
    const WideString& path() const { return path_; }

private:
    WideString path_;
};

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        kdtest::SharedModule().DllUnregisterServer();  // from an earlier run
        ASSERT_FALSE(KeyExists(kClassKey));
    }
    void TearDown() override {
        kdplatform::DeleteClassesKey((kClassKey + L"\\Other").c_str());
        kdtest::SharedModule().DllUnregisterServer();
    }
};

TEST_F(RegistrationTest, WritesTheTwoValuesAndRemovesThem) {
    hostkit::Module& module = kdtest::SharedModule();
    ASSERT_EQ(module.DllRegisterServer(), S_OK);
    RegistryValue name, server;
    ASSERT_EQ(kdplatform::QueryClassesValue(kClassKey.c_str(), nullptr, name), RegistryStatus::kOk);
    EXPECT_EQ(name.type, kdplatform::kRegistryStringType);
    EXPECT_EQ(name.data, SzBytes(L"KALDO Ogg Reader"));
    ASSERT_EQ(kdplatform::QueryClassesValue(kServerKey.c_str(), nullptr, server), RegistryStatus::kOk);
    const WideString path = LoadedModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(server.data, SzBytes(path)) << "the module's full path, up to its last character and the terminator";

    // Exactly the table: one value each, no other subkey.
    kdplatform::RegistryKeyListing listing;
    ASSERT_EQ(kdplatform::ListClassesKey(kClassKey.c_str(), listing), RegistryStatus::kOk);
    EXPECT_EQ(listing.path, kClassKey);  // the key names as written, "4fd1" included
    EXPECT_EQ(listing.subkeys, std::vector<WideString>{L"InprocServer32"});
    EXPECT_EQ(listing.values.size(), 1u);

    // Twice is fine and changes nothing.
    ASSERT_EQ(module.DllRegisterServer(), S_OK);
    ASSERT_EQ(kdplatform::QueryClassesValue(kServerKey.c_str(), nullptr, server), RegistryStatus::kOk);
    EXPECT_EQ(server.data, SzBytes(path));

    EXPECT_EQ(module.DllUnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(kServerKey));
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_EQ(module.DllUnregisterServer(), S_FALSE) << "nothing left to remove";
}

TEST_F(RegistrationTest, AForeignSubkeyKeepsTheClassKey) {
    hostkit::Module& module = kdtest::SharedModule();
    ASSERT_EQ(module.DllRegisterServer(), S_OK);
    RegistryKey other;
    ASSERT_EQ(other.Create((kClassKey + L"\\Other").c_str()), RegistryStatus::kOk);
    other.Close();
    EXPECT_EQ(module.DllUnregisterServer(), S_FALSE);
    EXPECT_FALSE(KeyExists(kServerKey)) << "the server key goes first";
    EXPECT_TRUE(KeyExists(kClassKey));
}

TEST(RegistrationRollback, AFailedRowRemovesWhatWasWritten) {
    ScratchKey scratch;
    const WideString first = scratch.path() + L"\\a";
    const WideString bad = scratch.path() + L"\\\\empty name";
    const kdcomponent::RegistrationRow rows[] = {
        {first.c_str(), nullptr, L"written first"},
        {bad.c_str(), nullptr, L"never written"},
    };
    EXPECT_EQ(kdcomponent::RegisterRows(rows, 2, L"C:\\x.dll"), SELFREG_E_CLASS);
    EXPECT_FALSE(KeyExists(first));
}

TEST(RegistryLayer, SharedRulesHoldOnTheSystemRegistry) {
    ScratchKey scratch;
    const WideString a = scratch.path() + L"\\a", b = a + L"\\b";
    RegistryKey key;
    ASSERT_EQ(key.Create(b.c_str()), RegistryStatus::kOk);
    const WideString text = L"Caf\u00E9 \u266B \U0001F3B5";
    ASSERT_EQ(key.SetStringValue(L"Value", text.c_str(), static_cast<uint32_t>((text.size() + 1) * 2)),
              RegistryStatus::kOk);
    key.Close();

    // Names compare without regard to case and keep the case they were
    // written with.
    RegistryValue value;
    const WideString upper = scratch.path() + L"\\A\\B";
    ASSERT_EQ(kdplatform::QueryClassesValue(upper.c_str(), L"VALUE", value), RegistryStatus::kOk);
    EXPECT_EQ(value.name, L"VALUE");
    EXPECT_EQ(value.data, SzBytes(text));
    kdplatform::RegistryKeyListing listing;
    ASSERT_EQ(kdplatform::ListClassesKey(upper.c_str(), listing), RegistryStatus::kOk);
    EXPECT_EQ(listing.path, b);
    ASSERT_EQ(listing.values.size(), 1u);
    EXPECT_EQ(listing.values[0].name, L"Value");

    // A key with subkeys is not deleted; a missing one is not found.
    EXPECT_EQ(kdplatform::DeleteClassesKey(a.c_str()), RegistryStatus::kHasSubkeys);
    EXPECT_TRUE(KeyExists(b));
    EXPECT_EQ(kdplatform::DeleteClassesKey((a + L"\\missing").c_str()), RegistryStatus::kNotFound);
    EXPECT_EQ(kdplatform::QueryClassesValue(b.c_str(), L"missing", value), RegistryStatus::kNotFound);

    // An open key stays bound to its key: deleted meanwhile, it takes no
    // value, even when a key of that name has been made again.
    RegistryKey held;
    ASSERT_EQ(held.Create(b.c_str()), RegistryStatus::kOk);
    ASSERT_EQ(kdplatform::DeleteClassesKey(b.c_str()), RegistryStatus::kOk);
    RegistryKey again;
    ASSERT_EQ(again.Create(b.c_str()), RegistryStatus::kOk);
    EXPECT_EQ(held.SetStringValue(nullptr, L"x", 4), RegistryStatus::kKeyDeleted);

    // Malformed paths and names are refused before the system sees them.
    const KDWCHAR unpaired[] = {L'A', 0xD800, L'B', 0};
    const WideString tooLong(256, L'n');
    for (const KDWCHAR* path :
         {static_cast<const KDWCHAR*>(nullptr), L"", L"a\\\\b", L"\\a", L"a\\", unpaired, tooLong.c_str()}) {
        RegistryKey bad;
        EXPECT_EQ(bad.Create(path), RegistryStatus::kInvalidArgument);
        EXPECT_FALSE(bad.IsOpen());
    }
}

}  // namespace
