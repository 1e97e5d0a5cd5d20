// process_checks.cpp (POSIX) - the entries of /proc/self/fd.
#include <dirent.h>

#include "support/process_checks.h"

namespace kdtest {

bool IsWindowsBuild() { return false; }

int OpenDescriptorCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

}  // namespace kdtest
