// loader.cpp (POSIX) - dlopen, /proc/self/exe for the program, and the
// module's version from the notes of its ELF file.
#include "loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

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

std::string LoadedFile(void* module) {
    Dl_info info;
    void* symbol = dlsym(module, "DllGetClassObject");
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return std::string();
    char* real = realpath(info.dli_fname, nullptr);
    if (real == nullptr) return info.dli_fname;
    std::string path = real;
    std::free(real);
    return path;
}

namespace {

// The packaging-metadata note of the ELF files of Linux distributions: owner
// "FDO", its description a JSON object.
constexpr uint32_t kPackageNoteType = 0xcafe1a7e;

// The text of "key":"..." in a flat JSON object, without escapes (the
// module writes plain text there).
std::string JsonText(const std::string& json, const std::string& key) {
    const std::string marker = "\"" + key + "\":\"";
    std::size_t at = json.find(marker);
    if (at == std::string::npos) return std::string();
    at += marker.size();
    std::size_t end = json.find('"', at);
    return end == std::string::npos ? std::string() : json.substr(at, end - at);
}

// The metadata note's description among the notes of one PT_NOTE segment.
std::string PackageNote(const std::vector<char>& notes, std::size_t align) {
    auto padded = [align](std::size_t n) { return (n + align - 1) / align * align; };
    for (std::size_t at = 0; at + sizeof(Elf64_Nhdr) <= notes.size();) {
        Elf64_Nhdr note;
        std::memcpy(&note, notes.data() + at, sizeof note);
        const std::size_t name = at + sizeof note, desc = name + padded(note.n_namesz);
        const std::size_t next = desc + padded(note.n_descsz);
        if (next > notes.size() || next <= at) break;
        if (note.n_type == kPackageNoteType && note.n_namesz == 4 && std::memcmp(notes.data() + name, "FDO", 4) == 0)
            return std::string(notes.data() + desc, strnlen(notes.data() + desc, note.n_descsz));
        at = next;
    }
    return std::string();
}

}  // namespace

std::string FileVersion(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header;
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr))
        return std::string();
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
        if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return std::string();
        if (segment.p_type != PT_NOTE || segment.p_filesz > (1u << 20)) continue;
        std::vector<char> notes(segment.p_filesz);
        file.seekg(static_cast<std::streamoff>(segment.p_offset));
        if (!file.read(notes.data(), static_cast<std::streamsize>(notes.size()))) return std::string();
        std::string json = PackageNote(notes, segment.p_align == 8 ? 8 : 4);
        if (!json.empty()) return JsonText(json, "version");
    }
    return std::string();
}

}  // namespace loader
}  // namespace hostkit
