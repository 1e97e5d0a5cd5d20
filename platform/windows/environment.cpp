// environment.cpp (Windows) - ExpandEnvironmentStringsW.
#include "platform/environment.h"

#include <windows.h>

namespace kdplatform {

bool ExpandEnvironmentReference(const SystemString& reference, SystemString& expanded) {
    expanded.clear();
    if (reference.size() < 2 || reference.front() != L'%' || reference.back() != L'%') return false;
    if (reference.find(L'%', 1) != reference.size() - 1) return false;
    // The first call measures (terminator included); a variable may change
    // between the two calls, so measure again until the text fits.
    SystemString buffer(reference.size() + 1, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD needed = ExpandEnvironmentStringsW(reference.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
        if (needed == 0) break;
        if (needed <= buffer.size()) {
            buffer.resize(needed - 1);
            expanded.swap(buffer);
            return true;
        }
        buffer.assign(needed, L'\0');
    }
    // The system could not expand it: the reference stands as it is, as for
    // an undefined variable.
    expanded = reference;
    return true;
}

}  // namespace kdplatform
