// process_checks.cpp (POSIX) - the entries of /proc/self/fd, and programs
// started with posix_spawn.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process_checks.h"

// Counts this process's descriptors through /proc and runs external programs without a shell.
// RunTool folds a failed spawn and an abnormal end into exit codes, and HaveTool relies on the
// first of these, 127, to tell that a program is absent.
extern char** environ;

namespace kdtest {

bool IsWindowsBuild() { return false; }

int OpenDescriptorCount() {
    // Includes ".", ".." and the descriptor opendir itself holds, so compare two counts rather
    // than read one as exact.
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

int RunTool(std::vector<std::string> args, bool quiet) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 127;
    int status = 0;
    // A program killed by a signal has no exit status and ends up here.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 126;
    return WEXITSTATUS(status);
}

bool HaveTool(const char* name, const char* versionOption) { return RunTool({name, versionOption}, true) != 127; }

}  // namespace kdtest
