// case_folder.cpp - see case_folder.h.
#include "case_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kdtest {

// Builds the inputs of a logging case, runs a copied helper on them and reads back what it logged.
// The text made here is meant to be written beside the copy, and its %KD_TEST_LOGDIR% stays
// literal until the child, started with that variable set, expands it. Runs and readers share the
// "logs" folder, so logs are read after a run has returned.
std::string PropertyFile(const std::string& logName, const std::string& rootLevel, const std::string& bootstrapLevel,
                         const std::string& extra) {
    std::string text = "log4cplus.rootLogger=" + rootLevel + ", FILE\n";
    if (!bootstrapLevel.empty()) text += "log4cplus.logger.kdlog4cplus=" + bootstrapLevel + "\n";
    text +=
        "log4cplus.appender.FILE=kdlog4cplus::KDRollingFileAppender\n"
        "log4cplus.appender.FILE.File=%KD_TEST_LOGDIR%/" +
        logName +
        ".log\n"
        "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
        "log4cplus.appender.FILE.layout.ConversionPattern=%p|%c|%m%n\n";
    return text + extra;
}

CaseFolder::CaseFolder(const std::string& program, const std::string& executableName)
    : executable_(dir_.File(executableName)) {
    // `executable_` was built from `dir_`, which is declared before it and so is constructed
    // first; swapping the two members would break this.
    CopyExecutable(program, executable_);
    MakeDirectory("logs");
}

void CaseFolder::MakeDirectory(const std::string& name) const {
    std::error_code error;
    std::filesystem::create_directories(File(name), error);
    EXPECT_FALSE(error) << File(name);
}

ChildResult CaseFolder::Run(const std::vector<std::string>& args, const std::string& workingDirectory) const {
    return RunChild(executable_, args, {"KD_TEST_LOGDIR=" + File("logs")},
                    workingDirectory.empty() ? path() : workingDirectory);
}

std::vector<std::string> CaseFolder::Logs() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(File("logs"), error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string CaseFolder::Log(const std::string& name) const {
    auto bytes = ReadFileBytes(File("logs/" + name));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace kdtest
