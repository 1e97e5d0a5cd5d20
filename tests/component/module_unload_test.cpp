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
    std::set<std::string> want = {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
                                  "KDSetHost"};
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
        kdtest::ExerciseFreshModule(module, round);
        module.Unload();
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "round " << round << ": the module is still mapped after dlclose";
    }
}

}  // namespace
