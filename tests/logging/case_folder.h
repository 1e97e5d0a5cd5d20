// case_folder.h - a folder with a copy of a helper program, the property
// files of one case and a "logs" folder for what the case's appenders write.
#ifndef KD_TESTS_LOGGING_CASE_FOLDER_H
#define KD_TESTS_LOGGING_CASE_FOLDER_H

#include <string>
#include <vector>

#include "child_process.h"
#include "support/temp_dir.h"

namespace kdtest {

// A property file whose root logger has `rootLevel` and one appender of the
// framework's class writing "level|logger|message" lines to
// %KD_TEST_LOGDIR%/<logName>.log; `bootstrapLevel`, when given, is the
// level of the logger "kdlog4cplus". `extra` lines are appended as they are.
std::string PropertyFile(const std::string& logName, const std::string& rootLevel = "TRACE",
                         const std::string& bootstrapLevel = "", const std::string& extra = "");

class CaseFolder {
public:
    // Copies `program` into the folder as `executableName`.
    CaseFolder(const std::string& program, const std::string& executableName);

    const std::string& path() const { return dir_.path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    std::string Write(const std::string& name, const std::string& text) const { return dir_.Write(name, text); }
    void MakeDirectory(const std::string& name) const;

    // Runs the copy in the folder (or in `workingDirectory`), with
    // KD_TEST_LOGDIR naming the logs folder.
    ChildResult Run(const std::vector<std::string>& args, const std::string& workingDirectory = "") const;

    // Names of the files in the logs folder, sorted.
    std::vector<std::string> Logs() const;
    // The content of one log ("" when it does not exist).
    std::string Log(const std::string& name) const;

private:
    TempDir dir_;
    std::string executable_;
};

}  // namespace kdtest

#endif
