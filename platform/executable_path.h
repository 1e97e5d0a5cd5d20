// executable_path.h - where the running process's executable lives, and the
// split of a path into drive, directory, base name and extension.
//
// The logging bootstrap looks for its configuration beside the host's
// executable and names the candidates after it. Texts are system text
// (system_text.h): UTF-8 on Linux, where bytes that are not UTF-8 pass
// through as they are, so a path read here still names the same file;
// UTF-16 on Windows.
#ifndef KD_PLATFORM_EXECUTABLE_PATH_H
#define KD_PLATFORM_EXECUTABLE_PATH_H

#include "platform/system_text.h"

namespace kdplatform {

// Full path of the executable of the running process (the host, not the
// module). Returns false when the system cannot tell, leaving `path` empty.
bool GetExecutablePath(SystemString& path);

// The parts of a path: drive + directory + baseName + extension gives the
// path back. The directory keeps its trailing separator; the extension
// keeps its dot and is the last one only ("my.app.exe" gives base name
// "my.app" and extension ".exe").
struct PathParts {
    SystemString drive;  // always empty where the system has no drives
    SystemString directory;
    SystemString baseName;
    SystemString extension;
};

PathParts SplitPath(const SystemString& path);

}  // namespace kdplatform

#endif
