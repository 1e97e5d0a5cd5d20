// module_info.cpp (POSIX) - the module's load address and absolute path.
//
// dladdr on an address inside the module gives its load address and the
// name that the dynamic loader opened it by. When the host named the module
// by an absolute path (or the loader found it in an absolute folder), that
// name is kept exactly as it stands, as the system records the name of a
// loaded module: a host that loads through a stable symbolic link finds the
// same link in the registry. A relative name, such as the one dlopen gets
// from "./plugins/kd_ogg_reader.so", means something only against the
// working directory of the moment, which the host may change at any time
// afterwards. So the path is made absolute while the module is being
// loaded: static set-up runs inside dlopen, in the directory that the
// loader resolved the name in. realpath allocates the result, so no buffer
// limits its length.
//
// Reading /proc/self/maps at registration time instead would also survive a
// change of directory, but it escapes some characters of file names
// ambiguously, marks a replaced file with " (deleted)" and needs /proc.
//
// File names on Linux are bytes; they are taken as UTF-8, and bytes that
// are not UTF-8 become U+FFFD in the UTF-16 result.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>

#include "platform/module_info.h"
#include "platform/unicode.h"

namespace kdplatform {
namespace {

struct LoadRecord {
    ModuleHandle base = nullptr;
    std::string path;  // absolute, UTF-8 bytes; empty when not found
};

// An address inside this module, for dladdr.
const char g_anchor = 0;

std::string AbsoluteName(const char* name) {
    if (name == nullptr || *name == 0) return std::string();
    if (name[0] == '/') return name;
    if (char* resolved = realpath(name, nullptr)) {
        std::string path = resolved;
        free(resolved);
        return path;
    }
    // The file has gone since it was loaded, or its path is longer than the
    // system resolves in one call: the joined form still names it. getcwd
    // with no buffer allocates as much as the directory needs.
    char* directory = getcwd(nullptr, 0);
    if (directory == nullptr) return std::string();
    std::string path = std::string(directory) + "/" + name;
    free(directory);
    return path;
}

LoadRecord Identify() {
    LoadRecord record;
    try {
        Dl_info info;
        if (dladdr(&g_anchor, &info) != 0) {
            record.base = info.dli_fbase;
            record.path = AbsoluteName(info.dli_fname);
        }
    } catch (const std::bad_alloc&) {
        record.path.clear();
    }
    return record;
}

const LoadRecord& Record() {
    static const LoadRecord record = Identify();
    return record;
}

// Takes the record during load, before any change of directory.
struct IdentifyAtLoad {
    IdentifyAtLoad() { Record(); }
} g_identifyAtLoad;

}  // namespace

ModuleHandle ThisModule() { return Record().base; }

std::u16string ModuleFileName(ModuleHandle module) {
    const LoadRecord& record = Record();
    if (module == nullptr || module != record.base) return std::u16string();
    return DecodeUtf8(record.path.data(), record.path.size());
}

}  // namespace kdplatform
