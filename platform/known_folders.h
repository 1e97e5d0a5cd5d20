// known_folders.h - the known-folder identifiers (FOLDERID_*) that the
// system documents as the equivalents of the CSIDL values.
//
// Portable data: the same on every build. The special-folder resolver
// falls back to the known-folder lookup with these identifiers when the
// folder of a CSIDL value comes back empty.
#ifndef KD_PLATFORM_KNOWN_FOLDERS_H
#define KD_PLATFORM_KNOWN_FOLDERS_H

#include "kd_ogg_reader/com_base.h"

namespace kdplatform {

// The highest CSIDL value with a documented known-folder equivalent.
constexpr int kLastMappedCsidl = 0x3D;

// The identifier for a CSIDL value 0x00 to 0x3D, or null: 0x0C, 0x0F,
// 0x32 to 0x34, 0x3C and every value outside that range have none.
const GUID* KnownFolderIdForCsidl(int csidl);

}  // namespace kdplatform

#endif
