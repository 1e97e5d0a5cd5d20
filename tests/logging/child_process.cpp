// child_process.cpp - see child_process.h.
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"

// Runs a program as a child process and collects its exit code and both output streams. The
// streams go to files in a temporary folder that are read after the child has ended, so a child
// that writes a lot cannot block on a full pipe. The environment and argument arrays are built in
// the parent, used by the child after fork, and stay owned by the parent's local strings.
extern char** environ;

namespace kdtest {

namespace {

// An entry without "=" gives the whole entry, since find then returns npos.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, const std::string& workingDirectory) {
    ChildResult result;
    TempDir capture;
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are made.
    std::vector<std::string> env = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        bool overridden = false;
        // Names are compared whole: "A=1" replaces an inherited "A=2" but leaves "AB=2" alone.
        for (const std::string& mine : environment) overridden = overridden || NameOf(mine) == NameOf(inherited);
        if (!overridden) env.push_back(inherited);
    }
    std::vector<char*> envp;
    // The pointers refer into the strings of `env`, so `env` must not grow or change from here on.
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The captures are opened and attached before chdir. A relative `program` is resolved by
        // execve against the new directory.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workingDirectory.c_str()) != 0) {
            // _exit skips the exit handlers and stdio buffers copied from the test process. 126
            // marks a failed setup, 127 a failed execve.
            _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal leaves exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    auto bytes = ReadFileBytes(outPath);
    result.out.assign(bytes.begin(), bytes.end());
    bytes = ReadFileBytes(errPath);
    result.err.assign(bytes.begin(), bytes.end());
    return result;
}

void CopyExecutable(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << "copy " << from << " to " << to << ": " << error.message();
    std::filesystem::permissions(to, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    ASSERT_FALSE(error) << to << ": " << error.message();
}

std::vector<std::string> LinesWithPrefix(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // With prefix "p: ", the line "p: a" gives "a"; a line shorter than the prefix does not
        // match.
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

}  // namespace kdtest
