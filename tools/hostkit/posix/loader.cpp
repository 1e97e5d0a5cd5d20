// loader.cpp (POSIX) - dlopen, and /proc/self/exe for the program.
#include "loader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace hostkit {
namespace loader {

// Wraps dynamic loading for the host tool: a module is opened, its exports are looked up by name,
// and the program's folder helps to find it.
const char kModuleFileName[] = "kd_ogg_reader.so";

void* Open(const std::string& path, std::string& error) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) error = dlerror();
    return module;
}

void* FindExport(void* module, const char* name) { return dlsym(module, name); }

void Close(void* module) { dlclose(module); }

std::string ProgramFolder() {
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return std::string();
    exe.resize(static_cast<std::size_t>(n));
    // The trailing slash stays: "/opt/bin/kdogg" gives "/opt/bin/", ready for a file name to be
    // appended.
    return exe.substr(0, exe.rfind('/') + 1);
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace loader
}  // namespace hostkit
