// child_process.h - running a helper program in a folder of its own.
//
// Logging is configured from files beside the running executable, so the
// logging tests copy a helper into a fresh folder with the files of a case
// and run it there as a child process.
#ifndef KD_TESTS_LOGGING_CHILD_PROCESS_H
#define KD_TESTS_LOGGING_CHILD_PROCESS_H

#include <string>
#include <vector>

namespace kdtest {

struct ChildResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs `program` with `args` in `workingDirectory`, with the test's
// environment plus `environment` ("NAME=value" entries, which win), and
// waits for it.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, const std::string& workingDirectory);

// Copies the executable `from` to `to`, keeping it executable.
void CopyExecutable(const std::string& from, const std::string& to);

// Lines of `text` that start with `prefix`, with the prefix removed.
std::vector<std::string> LinesWithPrefix(const std::string& text, const std::string& prefix);

}  // namespace kdtest

#endif
