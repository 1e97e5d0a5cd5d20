// process_checks.cpp (Windows) - the C runtime's open file descriptors.
//
// The module opens its files with the same C runtime (msvcrt.dll) as the
// tests, so its descriptor table shows the module's open files. The
// process's handle count would say more, but Wine answers it with 0.
#include <io.h>
#include <stdlib.h>

#include "support/process_checks.h"

namespace kdtest {
namespace {

// The runtime reports an unused descriptor to this handler, which lets the
// call return its error instead of ending the process.
void IgnoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

}  // namespace

bool IsWindowsBuild() { return true; }

int OpenDescriptorCount() {
    _invalid_parameter_handler previous = _set_invalid_parameter_handler(IgnoreInvalidParameter);
    int count = 0;
    for (int fd = 0; fd < 2048; ++fd) count += _get_osfhandle(fd) != -1;
    _set_invalid_parameter_handler(previous);
    return count;
}

int RunTool(std::vector<std::string>, bool) { return 127; }

bool HaveTool(const char*, const char*) { return false; }

}  // namespace kdtest
