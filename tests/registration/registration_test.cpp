// registration_test.cpp - DllRegisterServer and DllUnregisterServer as a
// host calls them, and the walk over a registration table with its
// rollback.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "component/registration.h"
#include "platform/registry.h"
#include "platform/unicode.h"
#include "registration_fixture.h"
#include "support/module_under_test.h"

namespace {

using kdplatform::RegistryStatus;
using kdtest::DumpTree;
using kdtest::kClassKey;
using kdtest::KeyDump;
using kdtest::kServerKey;
using kdtest::SzValue;

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Keys of another program.
RegistryStatus PutForeignKey(const WideString& path) {
    kdplatform::RegistryKey key;
    RegistryStatus status = key.Create(path.c_str());
    if (status == RegistryStatus::kOk) status = key.SetStringValue(W("Owner"), W("another program"), 32);
    return status;
}

class Registration : public kdtest::RegistryTest {
protected:
    hostkit::Module& module = kdtest::SharedModule();
    const WideString modulePath = kdtest::Wide(kdtest::RegisteredPathOf(kdtest::ModulePath()));
};

TEST_F(Registration, RegisteringTwiceLeavesTheSameTwoKeysAndValues) {
    std::vector<KeyDump> want = {{W("CLSID"), {}}};
    for (const KeyDump& key : kdtest::FullRegistration(modulePath)) want.push_back(key);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(module.DllRegisterServer(), S_OK) << "round " << round;
        // Exactly these keys and values: the texts with their terminators,
        // (characters + 1) * 2 bytes, and nothing else.
        EXPECT_EQ(DumpTree(W("CLSID")), want) << "round " << round;
    }
    // The class is found whatever the case of the names asked for.
    kdplatform::RegistryValue value;
    ASSERT_EQ(kdplatform::QueryClassesValue(W("clsid\\{27715d07-9dff-4FD1-ad54-2387acf4f0d5}\\inprocserver32"), nullptr,
                                            value),
              RegistryStatus::kOk);
    EXPECT_EQ(value, SzValue(W(""), modulePath));
}

TEST_F(Registration, UnregisteringRemovesBothKeysOnce) {
    EXPECT_EQ(module.DllUnregisterServer(), S_FALSE) << "nothing registered";
    EXPECT_FALSE(Exists(storeFile)) << "unregistering made a store";

    ASSERT_EQ(module.DllRegisterServer(), S_OK);
    EXPECT_EQ(module.DllUnregisterServer(), S_OK);
    EXPECT_TRUE(DumpTree(kClassKey).empty());
    // CLSID is shared with other classes and stays.
    EXPECT_EQ(DumpTree(W("CLSID")), (std::vector<KeyDump>{{W("CLSID"), {}}}));
    EXPECT_EQ(module.DllUnregisterServer(), S_FALSE);
}

TEST_F(Registration, SubkeyOfAnotherProgramKeepsTheClassKey) {
    ASSERT_EQ(module.DllRegisterServer(), S_OK);
    // Written with other case: still below the module's class key.
    ASSERT_EQ(PutForeignKey(W("clsid\\{27715d07-9dff-4fd1-ad54-2387acf4f0d5}\\Other")), RegistryStatus::kOk);
    EXPECT_EQ(module.DllUnregisterServer(), S_FALSE);
    kdplatform::RegistryValue owner = SzValue(W("Owner"), W("another program"));
    owner.data.resize(32);
    std::vector<KeyDump> want = {{kClassKey, {SzValue(W(""), W("KALDO Ogg Reader"))}},
                                 {WideString(kClassKey) + W("\\Other"), {owner}}};
    EXPECT_EQ(DumpTree(kClassKey), want) << "InprocServer32 goes, the class key and the other subkey stay";
}

// Stores that cannot be used: SELFREG_E_CLASS, and the file as it was.
TEST_F(Registration, UnusableStoreGivesSelfregErrorAndLeavesTheFileAlone) {
    std::filesystem::create_directories(dir.File("folder.db"));
    struct Case {
        const char* label;
        std::string file;
    } cases[] = {
        {"file in a missing folder", dir.File("missing/registry.db")},
        {"a folder", dir.File("folder.db")},
        {"not a database", dir.Write("text.db", std::string(4096, 'x'))},
    };
    for (const Case& c : cases) {
        kdtest::ScopedEnv env("KD_REGISTRY_FILE", c.file.c_str());
        bool existed = Exists(c.file);
        std::vector<unsigned char> before = kdtest::FileContents(c.file);
        EXPECT_EQ(module.DllRegisterServer(), SELFREG_E_CLASS) << c.label;
        EXPECT_EQ(module.DllUnregisterServer(), S_FALSE) << c.label;
        EXPECT_EQ(Exists(c.file), existed) << c.label;
        EXPECT_EQ(kdtest::FileContents(c.file), before) << c.label;
    }
    EXPECT_FALSE(Exists(dir.File("missing"))) << "a folder was made for an explicitly named store";
}

// A store that cannot be written (a read-only file, or a process that may
// not grow any file): SELFREG_E_CLASS, and what the store held is all
// still there, an earlier registration of the module from another place
// included.
TEST_F(Registration, UnwritableStoreGivesSelfregErrorAndChangesNothing) {
    enum class Block { kFileSizeLimit, kReadOnlyFile };
    struct Case {
        const char* label;
        bool registeredBefore;
        Block block;
    } cases[] = {
        {"nothing registered, no file may grow", false, Block::kFileSizeLimit},
        {"registered from elsewhere, no file may grow", true, Block::kFileSizeLimit},
        {"registered from elsewhere, read-only file", true, Block::kReadOnlyFile},
    };
    for (const Case& c : cases) {
        kdtest::TempDir run;
        std::string file = run.File("registry.db");
        kdtest::ScopedEnv env("KD_REGISTRY_FILE", file.c_str());
        ASSERT_EQ(PutForeignKey(W("CLSID\\{00000000-1111-2222-3333-444444444444}")), RegistryStatus::kOk);
        if (c.registeredBefore) {
            const WideString old = W("/old/place/kd_ogg_reader.so");
            const kdcomponent::RegistrationRow rows[] = {{kClassKey, nullptr, W("KALDO Ogg Reader")},
                                                         {kServerKey, nullptr, nullptr}};
            ASSERT_EQ(kdcomponent::RegisterRows(rows, 2, old), S_OK);
        }
        std::vector<KeyDump> before = DumpTree(W("CLSID"));

        kdtest::Child::Options options;
        if (c.block == Block::kFileSizeLimit) options.fileSizeLimit = 0;
        if (c.block == Block::kReadOnlyFile) {
            // The folder stays open to everyone: only the file is read-only.
            ASSERT_EQ(chmod(file.c_str(), 0444), 0);
            ASSERT_EQ(chmod(run.path().c_str(), 0777), 0);
            options.dropRoot = true;
        }
        kdtest::Child child({"register", kdtest::ModulePath(), "1"}, options);
        std::string output = child.ReadAll();
        ASSERT_EQ(child.Wait(), 0) << c.label << ": " << output;
        EXPECT_EQ(kdtest::ParseResults(output), (std::map<HRESULT, long>{{SELFREG_E_CLASS, 1}})) << c.label;
        EXPECT_EQ(kdtest::IntegrityCheck(file), "ok") << c.label;
        EXPECT_EQ(DumpTree(W("CLSID")), before) << c.label;
    }
}

// The walk itself, on tables of the test's own. Row 2 of the module's
// table cannot be made to fail alone through the exports.
TEST_F(Registration, RollbackRemovesTheKeyOfEveryRowLastRowFirst) {
    using kdcomponent::RegistrationRow;
    const WideString path = W("/opt/kaldo/plugins/kd_ogg_reader.so");
    struct Case {
        const char* label;
        std::vector<RegistrationRow> rows;
        std::vector<const KDWCHAR*> before;  // keys that exist beforehand
        HRESULT want;
        std::vector<KeyDump> after;  // below "T"
    } cases[] = {
        {"every row written, in order",
         {{W("T\\P"), nullptr, W("p")}, {W("T\\P\\Q"), nullptr, nullptr}, {W("T\\R"), W("Named"), W("r")}},
         {},
         S_OK,
         {{W("T"), {}},
          {W("T\\P"), {SzValue(W(""), W("p"))}},
          {W("T\\P\\Q"), {SzValue(W(""), path)}},
          {W("T\\R"), {SzValue(W("Named"), W("r"))}}}},
        // Deleting from the last row makes the subkey go before its parent.
        {"the last row fails",
         {{W("T\\P"), nullptr, W("p")}, {W("T\\P\\Q"), nullptr, nullptr}, {W("T\\\\bad"), nullptr, W("x")}},
         {},
         SELFREG_E_CLASS,
         {{W("T"), {}}}},
        // Rows not reached are deleted too, as the rollback covers all rows.
        {"the first row fails",
         {{W("T\\\\bad"), nullptr, W("x")}, {W("T\\Z"), nullptr, W("z")}},
         {W("T\\Z")},
         SELFREG_E_CLASS,
         {{W("T"), {}}}},
        {"a key that cannot be deleted stays",
         {{W("T\\P"), nullptr, W("p")}, {W("T\\\\bad"), nullptr, W("x")}},
         {W("T\\P\\Foreign")},
         SELFREG_E_CLASS,
         {{W("T"), {}}, {W("T\\P"), {SzValue(W(""), W("p"))}}, {W("T\\P\\Foreign"), {}}}},
    };
    for (const Case& c : cases) {
        kdtest::TempDir run;
        std::string file = run.File("registry.db");
        kdtest::ScopedEnv env("KD_REGISTRY_FILE", file.c_str());
        for (const KDWCHAR* key : c.before) {
            kdplatform::RegistryKey made;
            ASSERT_EQ(made.Create(key), RegistryStatus::kOk) << c.label;
        }
        EXPECT_EQ(kdcomponent::RegisterRows(c.rows.data(), c.rows.size(), path), c.want) << c.label;
        EXPECT_EQ(DumpTree(W("T")), c.after) << c.label;
    }
}

TEST_F(Registration, UnregisteringTriesEveryRow) {
    using kdcomponent::RegistrationRow;
    const RegistrationRow rows[] = {{W("T\\P"), nullptr, W("p")}, {W("T\\Missing"), nullptr, W("q")}};
    kdplatform::RegistryKey key;
    ASSERT_EQ(key.Create(W("T\\P")), RegistryStatus::kOk);
    // The last row's key is missing; the first row's is still deleted.
    EXPECT_EQ(kdcomponent::UnregisterRows(rows, 2), S_FALSE);
    EXPECT_EQ(DumpTree(W("T")), (std::vector<KeyDump>{{W("T"), {}}}));
}

// Changes the working directory for a scope.
class ScopedDirectory {
public:
    explicit ScopedDirectory(const std::string& to) : from_(std::filesystem::current_path()) {
        std::filesystem::current_path(to);
    }
    ~ScopedDirectory() { std::filesystem::current_path(from_); }

private:
    std::filesystem::path from_;
};

// The registered path is the module's absolute path, complete to its last
// character, however the host named it; and after the registration calls
// dlclose still unloads the module.
TEST_F(Registration, ServerPathIsTheLoadedModulesAbsolutePath) {
    enum class Load { kAbsolute, kRelativeThenChangeDirectory, kThroughALink };
    std::string deep = "deep";
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(100, static_cast<char>('a' + i));
    struct Case {
        const char* label;
        std::string folder;  // below the test's folder
        Load load;
    } cases[] = {
        {"a path of more than 600 characters", deep, Load::kAbsolute},
        {"characters beyond ASCII", "\xC3\x84rger \xE2\x99\xAB plugins", Load::kAbsolute},
        {"a relative path, then another working directory", "relative", Load::kRelativeThenChangeDirectory},
        {"a symbolic link", "linked", Load::kThroughALink},
    };
    for (const Case& c : cases) {
        std::string folder = dir.File(c.folder);
        std::filesystem::create_directories(folder);
        std::string copy = folder + "/kd_ogg_reader.so";
        std::filesystem::copy_file(kdtest::ModulePath(), copy);
        std::string loadAs = copy, want = copy;
        if (c.load == Load::kThroughALink) {
            loadAs = dir.File("link-" + std::to_string(&c - cases) + ".so");
            std::filesystem::create_symlink(copy, loadAs);
            want = loadAs;  // the name the host used, as the system keeps it
        }
        if (c.load == Load::kRelativeThenChangeDirectory) want = kdtest::RealPath(copy);
        ASSERT_GT(want.size(), 0u) << c.label;

        hostkit::Module copyModule;
        std::string error;
        if (c.load == Load::kRelativeThenChangeDirectory) {
            ScopedDirectory into(folder);
            ASSERT_TRUE(copyModule.Load("./kd_ogg_reader.so", &error)) << c.label << ": " << error;
        } else {
            ASSERT_TRUE(copyModule.Load(loadAs, &error)) << c.label << ": " << error;
        }
        ScopedDirectory elsewhere("/");
        ASSERT_EQ(copyModule.DllRegisterServer(), S_OK) << c.label;
        kdplatform::RegistryValue value;
        ASSERT_EQ(kdplatform::QueryClassesValue(kServerKey, nullptr, value), RegistryStatus::kOk) << c.label;
        EXPECT_EQ(value, SzValue(W(""), kdtest::Wide(want))) << c.label;
        EXPECT_EQ(copyModule.DllUnregisterServer(), S_OK) << c.label;

        copyModule.Unload();
        EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
            << c.label << ": the module is still mapped after dlclose";
    }
}

}  // namespace
