// module_unload_test.cpp - the module's symbol table, and dlclose that really
// unloads it so that the next dlopen starts afresh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/module_under_test.h"
#include "support/temp_dir.h"

namespace {

// Names and binding of every symbol the module defines in its dynamic table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path, std::string* bindings) {
    std::set<std::string> names;
    std::string command = "nm -D --defined-only '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[512];
        if (std::sscanf(line, "%63s %7s %511s", address, type, name) == 3) {
            names.insert(name);
            *bindings += std::string(type) + " " + name + "\n";
        }
    }
    pclose(pipe);
    return names;
}

TEST(ModuleSymbols, ExportsExactlyTheEntryPoints) {
    std::string bindings;
    std::set<std::string> names = DefinedDynamicSymbols(kdtest::ModulePath(), &bindings);
    std::set<std::string> want = {"DllGetClassObject", "DllCanUnloadNow", "KDSetHost"};
    if (names.count("DllRegisterServer")) want.insert({"DllRegisterServer", "DllUnregisterServer"});
    EXPECT_EQ(names, want) << bindings;
    // Every one a plain global text symbol: no weak and no GNU-unique ones.
    for (const std::string& name : want) EXPECT_NE(bindings.find("T " + name), std::string::npos) << name;
}

TEST(ModuleUnload, DlcloseUnmapsAndReloadStartsAfresh) {
    const std::string path = kdtest::ModulePath();
    for (int round = 0; round < 3; ++round) {
        hostkit::Module module;
        ASSERT_TRUE(module.Load(path)) << "round " << round;
        // Fresh state: a lock taken in the previous round is gone.
        void* p = nullptr;
        ASSERT_EQ(module.DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, &p), S_OK);
        auto* factory = static_cast<IClassFactory*>(p);
        EXPECT_EQ(factory->AddRef(), 2u) << "round " << round;
        factory->Release();
        factory->LockServer(1);  // left locked on purpose
        factory->Release();
        EXPECT_EQ(module.DllCanUnloadNow(), S_FALSE);

        // A reader that decoded something, so the decoder and the fault
        // guard have run before the unload.
        kdtest::TempDir dir;
        std::string file = dir.Ogg("a.ogg", {oggsynth::Link{}});
        hostkit::Ref<IKDBasicAudioReaderW> reader = module.CreateReader();
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->OpenW(kdtest::Wide(file).c_str(), 0, 0, 0), S_OK);
        char buffer[4096];
        EXPECT_EQ(reader->Read(0, buffer, sizeof buffer), S_OK);
        reader.Reset();

        module.Unload();
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "round " << round << ": the module is still mapped after dlclose";
    }
}

}  // namespace
