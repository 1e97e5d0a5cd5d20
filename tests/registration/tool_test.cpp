// tool_test.cpp - "kdogg register", "unregister" and "registry": what a
// user sees of the registration.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "registration_fixture.h"
#include "support/module_under_test.h"

namespace {

// The exit code of -1 covers both a pipe that could not be opened and a child that did not exit
// normally. The tests here expect 0, 1 or 2, so neither case can pass for a real result.
struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// The line goes through the shell: quotes keep each path one word, while the arguments stay
// unquoted so that "registry extra" arrives as two words. The redirection is needed because popen
// in "r" mode captures only standard output.
ToolRun Kdogg(const std::string& arguments) {
    std::string command =
        "'" + std::string(KD_KDOGG) + "' --module '" + kdtest::ModulePath() + "' " + arguments + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // Called after the read loop has hit end of file. The result is a wait status rather than an
    // exit code, so it has to be unpacked with WEXITSTATUS.
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Tool : public kdtest::RegistryTest {};

TEST_F(Tool, RegisterShowAndUnregister) {
    const std::string server =
        "HKEY_CLASSES_ROOT\\CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}\\InprocServer32\n"
        "    (Default)    REG_SZ    " +
        kdtest::RegisteredPathOf(kdtest::ModulePath()) + "\n";
    // The steps depend on their order, since each one sees the registry the previous one left. The
    // same "unregister" gives 1 with S_FALSE before the registration and 0 after it, and the later
    // "registry" finds nothing again.
    struct Step {
        const char* arguments;
        int exitCode;
        std::vector<std::string> shows;
    } steps[] = {
        {"registry", 1, {"Registry: '" + storeFile + "'", "nothing registered"}},
        {"unregister", 1, {"S_FALSE"}},
        {"register", 0, {"registered (S_OK)"}},
        {"registry",
         0,
         {"HKEY_CLASSES_ROOT\\CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}\n"
          "    (Default)    REG_SZ    KALDO Ogg Reader\n",
          server}},
        {"unregister", 0, {"unregistered (S_OK)"}},
        {"registry", 1, {"nothing registered"}},
        {"registry extra", 2, {"takes no arguments"}},
    };
    for (const Step& step : steps) {
        ToolRun run = Kdogg(step.arguments);
        EXPECT_EQ(run.exitCode, step.exitCode) << step.arguments << ":\n" << run.output;
        for (const std::string& text : step.shows)
            EXPECT_NE(run.output.find(text), std::string::npos) << step.arguments << ":\n" << run.output;
    }
}

TEST_F(Tool, FailedRegistrationIsExplained) {
    // The test never creates the "missing" directory, so the tool has no place to write its file.
    // The override must be set before Kdogg runs, because the child inherits the environment at
    // its start.
    std::string file = dir.File("missing/registry.db");
    kdtest::ScopedEnv env("KD_REGISTRY_FILE", file.c_str());
    ToolRun run = Kdogg("register");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("SELFREG_E_CLASS"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(file), std::string::npos) << run.output;
}

}  // namespace
