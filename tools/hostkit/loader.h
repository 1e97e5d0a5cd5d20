// loader.h - the system's part of loading a module: open it, find an
// export, close it, and where the running program lives. Paths are UTF-8.
#ifndef KD_TOOLS_HOSTKIT_LOADER_H
#define KD_TOOLS_HOSTKIT_LOADER_H

#include <string>

namespace hostkit {
namespace loader {

// The module's file name on this system: kd_ogg_reader.so or .dll.
extern const char kModuleFileName[];

// Loads the module at `path` with every reference bound now and its
// symbols kept to itself; null on failure, with the system's reason in
// `error`.
void* Open(const std::string& path, std::string& error);
void* FindExport(void* module, const char* name);
void Close(void* module);

// The folder of the running program, with its trailing separator; empty
// when the system cannot tell.
std::string ProgramFolder();

bool FileExists(const std::string& path);

// The absolute path of the file that a loaded module was mapped from;
// empty when the system cannot tell.
std::string LoadedFile(void* module);

// The version that a module file records about itself: on Linux the
// "version" of its packaging-metadata ELF note (owner "FDO", as
// `readelf -n` shows it), on Windows the ProductVersion of its VERSIONINFO
// resource. Empty when the file records none or cannot be read.
std::string FileVersion(const std::string& path);

}  // namespace loader
}  // namespace hostkit

#endif
