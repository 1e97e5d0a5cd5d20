// module_info.h - the module's own identity and file name.
//
// Self-registration writes where the module lies, so that a host can load
// it again later: the file of the module this code is linked into.
#ifndef KD_PLATFORM_MODULE_INFO_H
#define KD_PLATFORM_MODULE_INFO_H

#include <string>

#include "platform/unicode.h"

namespace kdplatform {

// Identifies a loaded module: its load address on Linux, its instance
// handle on Windows.
using ModuleHandle = const void*;

// The module that this code is part of. Stable while it stays loaded.
ModuleHandle ThisModule();

// The absolute path of the file that `module` was loaded from, complete
// whatever its length. Empty when `module` is not this module or its path
// could not be found.
WideString ModuleFileName(ModuleHandle module);

}  // namespace kdplatform

#endif
