// version_note.cpp - the module's version in its ELF file, where a user or a
// host finds it without loading the module: a packaging-metadata note (owner
// "FDO", a JSON description), which `readelf -n kd_ogg_reader.so` prints
// and which survives stripping. kdogg --version reads it.
//
// The Windows DLL carries the same facts in its VERSIONINFO resource
// (version.rc.in).
#include <cstdint>

#ifndef KD_PROJECT_VERSION
#error "KD_PROJECT_VERSION must be defined by the build"
#endif

namespace {

#define KD_PACKAGE_NOTE_JSON "{\"name\":\"kd_ogg_reader\",\"version\":\"" KD_PROJECT_VERSION "\"}"

// An ELF note: the sizes and type, then the owner's name and the
// description, each padded to four bytes.
struct PackageNote {
    uint32_t nameBytes;
    uint32_t descriptionBytes;
    uint32_t type;
    char name[4];
    char description[(sizeof(KD_PACKAGE_NOTE_JSON) + 3) / 4 * 4];
};

// `used`: nothing refers to it, and it must stay; a section named .note*
// becomes a note section, loaded with the module's other notes.
__attribute__((section(".note.package"), used, aligned(4)))
const PackageNote kPackageNote = {4, sizeof(KD_PACKAGE_NOTE_JSON), 0xcafe1a7e, "FDO", KD_PACKAGE_NOTE_JSON};

}  // namespace
