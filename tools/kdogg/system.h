// system.h - what the host tool asks of the operating system, in its own
// terms: its arguments as UTF-8, what a path names, the first bytes of a
// file, and an output that never leaves a half-written file behind.
//
// posix/system.cpp and windows/system.cpp implement it; nothing else in the
// tool includes a system header.
#ifndef KD_TOOLS_KDOGG_SYSTEM_H
#define KD_TOOLS_KDOGG_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kdogg {
namespace sys {

// The program's arguments after its name, as UTF-8 (on Windows read from
// the wide command line, so that any file name survives).
std::vector<std::string> Arguments(int argc, char** argv);

// What a path names, as far as reading it as a file goes.
enum class PathKind {
    kFile,      // a regular file (or one the system cannot classify further)
    kMissing,   // nothing there, or a folder on the way is missing
    kNoAccess,  // the system refuses to look
    kDirectory,
    kPipe,    // a pipe or socket: cannot be positioned
    kDevice,  // a character device
};

// Classifies `path`, following links. `reason` gets the system's text for
// kMissing and kNoAccess.
PathKind Inspect(const std::string& path, std::string& reason);

// Reads up to `limit` bytes from the start of a file. False with the
// system's reason when it cannot be opened or read.
bool ReadStart(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason);

bool StdoutIsTerminal();
bool StderrIsTerminal();

// Where decode writes: standard output, a device or pipe named by the user
// (written in place), or a file, written under a temporary name in the
// target's folder and renamed over the target only by Commit. Until then
// the target is untouched; an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C,
// Ctrl-Break or closing the console on Windows) removes the temporary file
// and ends the process as the signal would.
class Output {
public:
    virtual ~Output() = default;
    // False with the system's reason.
    virtual bool Write(const void* data, std::size_t bytes, std::string& reason) = 0;
    // Makes the written data the target. False with the reason, the
    // temporary file removed.
    virtual bool Commit(std::string& reason) = 0;
    // True when the output is standard output.
    virtual bool IsStandardOutput() const = 0;
};

// Opens the output for `target` ("-" is standard output). Refuses, with a
// reason and a null result, a target that is a folder or the file `input`
// itself (compared by identity, so that a link or another name of the input
// is refused too). An output that is neither committed nor still alive when
// the process ends leaves no temporary file.
std::unique_ptr<Output> OpenOutput(const std::string& target, const std::string& input, std::string& reason);

}  // namespace sys
}  // namespace kdogg

#endif
