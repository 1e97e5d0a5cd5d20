// startup_test.cpp - logging start-up and shut-down as a host sees them.
//
// Every case copies the small test host into a folder of its own with the
// case's property files, runs it (it loads and unloads the module) and
// looks at standard output, standard error and the log files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_folder.h"
#include "support/module_under_test.h"

namespace {

using kdtest::CaseFolder;
using kdtest::ChildResult;
using kdtest::LinesWithPrefix;
using kdtest::PropertyFile;

const char kHostReport[] = "kd_log_host: ";

ChildResult RunHost(const CaseFolder& folder, int cycles = 1, const std::string& workingDirectory = "") {
    return folder.Run({kdtest::ModulePath(), std::to_string(cycles)}, workingDirectory);
}

// The host's report of a clean run of `cycles` load/unload cycles: each
// made a reader and left the module unmapped with no extra thread.
void ExpectCleanCycles(const ChildResult& run, int cycles, const std::string& label) {
    EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.err;
    std::vector<std::string> report = LinesWithPrefix(run.err, kHostReport);
    ASSERT_EQ(report.size(), 1u + 3u * cycles) << label << "\n" << run.err;
    const std::string before = report[0].substr(std::string("threads-before ").size());
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string n = "cycle " + std::to_string(cycle);
        EXPECT_EQ(report[3 * cycle - 2], n + " reader ok") << label;
        EXPECT_EQ(report[3 * cycle - 1], n + " after-unload unmapped") << label;
        EXPECT_EQ(report[3 * cycle], n + " threads-after " + before) << label;
    }
}

std::string Announcement(const std::string& file) {
    return "TRACE|kdlog4cplus|log4cplus: Logging configured using " + file + "\n";
}

// Which of the files beside the executable configures logging. Every
// property file writes to a log named after itself, so the one log that
// appears tells which file was read, and its content is the announcement.
TEST(LoggingStartupTest, FirstExistingCandidateBesideTheExecutableWins) {
    struct Case {
        const char* label;
        const char* executable;
        std::vector<std::string> files;         // property files beside the executable
        std::vector<std::string> directories;   // folders beside it
        std::vector<std::string> workingFiles;  // property files in the current directory
        const char* winner;                     // "" when none is used
    };
    const Case cases[] = {
        {"only the generic file", "Studio.exe", {"log4cplus.cfg"}, {}, {}, "log4cplus.cfg"},
        {"named after the executable beats the generic personal file",
         "Studio.exe",
         {"Studio.log.cfg", "log4cplus.cfg.personal"},
         {},
         {},
         "Studio.log.cfg"},
        {"personal replaces its companion",
         "Studio.exe",
         {"Studio.log.cfg.personal", "Studio.log.cfg"},
         {},
         {},
         "Studio.log.cfg.personal"},
        {"generic personal replaces the generic file",
         "Studio.exe",
         {"log4cplus.cfg.personal", "log4cplus.cfg"},
         {},
         {},
         "log4cplus.cfg.personal"},
        {"all four",
         "Studio.exe",
         {"Studio.log.cfg.personal", "Studio.log.cfg", "log4cplus.cfg.personal", "log4cplus.cfg"},
         {},
         {},
         "Studio.log.cfg.personal"},
        {"a directory is skipped", "Studio.exe", {"Studio.log.cfg"}, {"Studio.log.cfg.personal"}, {}, "Studio.log.cfg"},
        {"directories are skipped down to the generic file",
         "Studio.exe",
         {"log4cplus.cfg"},
         {"Studio.log.cfg.personal", "Studio.log.cfg", "log4cplus.cfg.personal"},
         {},
         "log4cplus.cfg"},
        {"only the last extension is dropped",
         "my.app.exe",
         {"my.app.log.cfg", "my.log.cfg"},
         {},
         {},
         "my.app.log.cfg"},
        {"an executable without extension", "studio", {"studio.log.cfg", "log4cplus.cfg"}, {}, {}, "studio.log.cfg"},
        {"names are matched with case", "Studio.exe", {"studio.log.cfg", "LOG4CPLUS.cfg"}, {}, {}, ""},
        {"another executable's file is not read", "Studio.exe", {"Other.log.cfg"}, {}, {}, ""},
        {"the current directory is not searched", "Studio.exe", {}, {}, {"log4cplus.cfg"}, ""},
        {"no file at all", "Studio.exe", {}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        CaseFolder folder(KD_LOG_HOST_PATH, c.executable);
        for (const std::string& name : c.files) folder.Write(name, PropertyFile(name));
        for (const std::string& name : c.directories) folder.MakeDirectory(name);
        folder.MakeDirectory("cwd");
        for (const std::string& name : c.workingFiles) folder.Write("cwd/" + name, PropertyFile("cwd-" + name));

        ChildResult run = RunHost(folder, 1, folder.File("cwd"));
        ExpectCleanCycles(run, 1, c.label);
        EXPECT_EQ(run.out, "") << c.label;
        const std::string winner = c.winner;
        if (winner.empty()) {
            EXPECT_TRUE(folder.Logs().empty()) << c.label;
            EXPECT_TRUE(LinesWithPrefix(run.err, "log4cplus").empty()) << c.label << "\n" << run.err;
        } else {
            EXPECT_EQ(folder.Logs(), std::vector<std::string>{winner + ".log"}) << c.label;
            EXPECT_EQ(folder.Log(winner + ".log"), Announcement(folder.File(winner))) << c.label;
        }
    }
}

// The announcement is one TRACE event on "kdlog4cplus": it appears only when
// that logger, by its own level or the root's, is enabled for TRACE.
TEST(LoggingStartupTest, AnnouncementOnlyWhenBootstrapLoggerTraces) {
    struct Case {
        const char* rootLevel;
        const char* bootstrapLevel;  // "" for no entry
        bool announced;
    };
    const Case cases[] = {
        {"TRACE", "", true}, {"DEBUG", "", false}, {"OFF", "TRACE", true}, {"TRACE", "DEBUG", false}, {"ALL", "", true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string("root ") + c.rootLevel + ", kdlog4cplus '" + c.bootstrapLevel + "'";
        CaseFolder folder(KD_LOG_HOST_PATH, "Studio.exe");
        folder.Write("Studio.log.cfg", PropertyFile("run", c.rootLevel, c.bootstrapLevel));
        ChildResult run = RunHost(folder);
        ExpectCleanCycles(run, 1, label);
        EXPECT_EQ(folder.Log("run.log"), c.announced ? Announcement(folder.File("Studio.log.cfg")) : "") << label;
    }
}

// The event is made by the library's logging macro, which records where
// in the bootstrap it was written.
TEST(LoggingStartupTest, AnnouncementCarriesItsSourceLocation) {
    CaseFolder folder(KD_LOG_HOST_PATH, "Studio.exe");
    folder.Write("Studio.log.cfg",
                 PropertyFile("run", "TRACE", "", "log4cplus.appender.FILE.layout.ConversionPattern=%b|%L|%M%n\n"));
    ChildResult run = RunHost(folder);
    ExpectCleanCycles(run, 1, "source location");
    const std::string log = folder.Log("run.log");
    EXPECT_EQ(log.rfind("kd_log4cplus.cpp|", 0), 0u) << log;
    EXPECT_NE(log.find("Initialize"), std::string::npos) << log;
    EXPECT_EQ(log.find("|0|"), std::string::npos) << log;
}

// The announcement can go to standard output when a file asks for it; the
// silent default (no file) writes nothing there although it has a console
// appender.
TEST(LoggingStartupTest, StandardOutputOnlyWhenConfigured) {
    CaseFolder configured(KD_LOG_HOST_PATH, "Studio.exe");
    configured.Write("log4cplus.cfg",
                     "log4cplus.rootLogger=TRACE, OUT\n"
                     "log4cplus.appender.OUT=log4cplus::ConsoleAppender\n"
                     "log4cplus.appender.OUT.layout=log4cplus::PatternLayout\n"
                     "log4cplus.appender.OUT.layout.ConversionPattern=%m%n\n");
    ChildResult run = RunHost(configured);
    ExpectCleanCycles(run, 1, "console");
    EXPECT_EQ(run.out, "log4cplus: Logging configured using " + configured.File("log4cplus.cfg") + "\n");

    CaseFolder silent(KD_LOG_HOST_PATH, "Studio.exe");
    run = RunHost(silent);
    ExpectCleanCycles(run, 1, "silent");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(LinesWithPrefix(run.err, kHostReport).size(), 4u);
    EXPECT_EQ(run.err.find("log4cplus"), std::string::npos) << run.err;
}

// A faulty configuration is reported by the library's diagnostics and
// never keeps the module from loading and working.
TEST(LoggingStartupTest, FaultyConfigurationDoesNotStopTheModule) {
    struct Case {
        const char* label;
        std::string text;
    };
    static const char kJunk[] = "\x00\xff\xfe=\n=\n\n[section]\n%%%\n";
    const Case cases[] = {
        {"unregistered appender class",
         "log4cplus.rootLogger=TRACE, A\nlog4cplus.appender.A=nowhere::NoSuchAppender\n"},
        {"log folder missing", PropertyFile("missing-folder/run")},
        {"no File property",
         "log4cplus.rootLogger=TRACE, A\nlog4cplus.appender.A=kdlog4cplus::KDRollingFileAppender\n"},
        {"unmatched percent leaves an empty name",
         "log4cplus.rootLogger=TRACE, A\nlog4cplus.appender.A=kdlog4cplus::KDRollingFileAppender\n"
         "log4cplus.appender.A.File=%KD_TEST_LOGDIR\n"},
        {"unknown layout", PropertyFile("run", "TRACE", "", "log4cplus.appender.FILE.layout=nowhere::Layout\n")},
        {"bad values",
         PropertyFile("run", "NOSUCHLEVEL", "",
                      "log4cplus.appender.FILE.MaxFileSize=lots\nlog4cplus.appender.FILE.MaxBackupIndex=-3\n")},
        {"not a property file", std::string(kJunk, sizeof kJunk - 1)},
    };
    for (const Case& c : cases) {
        CaseFolder folder(KD_LOG_HOST_PATH, "Studio.exe");
        folder.Write("Studio.log.cfg", c.text);
        ChildResult run = RunHost(folder);
        ExpectCleanCycles(run, 1, c.label);
    }
}

// After dlclose nothing of the module is left: no thread (the library's
// thread pool and an asynchronous appender's queue thread included), no
// mapping, no appender factory in the library's registry. A later load
// starts afresh: it configures again (KD_TEST_CYCLE puts each cycle's log in
// a new file) and works.
TEST(LoggingUnloadTest, UnloadLeavesNothingAndReloadConfiguresAgain) {
    struct Case {
        const char* label;
        std::string text;
    };
    const std::string rolling =
        "log4cplus.appender.FILE=kdlog4cplus::KDRollingFileAppender\n"
        "log4cplus.appender.FILE.File=%KD_TEST_LOGDIR%/run-%KD_TEST_CYCLE%.log\n"
        "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
        "log4cplus.appender.FILE.layout.ConversionPattern=%p|%c|%m%n\n";
    const Case cases[] = {
        {"rolling file appender", "log4cplus.rootLogger=TRACE, FILE\n" + rolling},
        {"asynchronous appends",
         "log4cplus.rootLogger=TRACE, FILE\n" + rolling + "log4cplus.appender.FILE.AsyncAppend=true\n"},
        {"asynchronous appender",
         "log4cplus.rootLogger=TRACE, ASYNC\n"
         "log4cplus.appender.ASYNC=log4cplus::AsyncAppender\n"
         "log4cplus.appender.ASYNC.Appender=kdlog4cplus::KDRollingFileAppender\n"
         "log4cplus.appender.ASYNC.Appender.File=%KD_TEST_LOGDIR%/run-%KD_TEST_CYCLE%.log\n"
         "log4cplus.appender.ASYNC.Appender.layout=log4cplus::PatternLayout\n"
         "log4cplus.appender.ASYNC.Appender.layout.ConversionPattern=%p|%c|%m%n\n"},
    };
    const int cycles = 3;
    for (const Case& c : cases) {
        CaseFolder folder(KD_LOG_HOST_PATH, "Studio.exe");
        folder.Write("Studio.log.cfg", c.text);
        ChildResult run = RunHost(folder, cycles);
        ExpectCleanCycles(run, cycles, c.label);
        EXPECT_EQ(folder.Logs(), (std::vector<std::string>{"run-1.log", "run-2.log", "run-3.log"})) << c.label;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            const std::string log = "run-" + std::to_string(cycle) + ".log";
            EXPECT_EQ(folder.Log(log), Announcement(folder.File("Studio.log.cfg"))) << c.label << ": " << log;
        }
    }
}

}  // namespace
