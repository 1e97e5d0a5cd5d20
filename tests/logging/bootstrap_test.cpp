// bootstrap_test.cpp - the bootstrap's operations that the module's exports
// cannot reach, driven through a probe program that links the logging
// library and is copied, as "Probe", into a folder of its own per case.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "case_folder.h"
#include "framework/logging/kd_log4cplus.h"

namespace {

using kdtest::CaseFolder;
using kdtest::ChildResult;
using kdtest::LinesWithPrefix;
using kdtest::PropertyFile;

std::vector<std::string> ProbeReport(const ChildResult& run) { return LinesWithPrefix(run.err, "kd_log_probe: "); }

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string StartupAnnouncement(const std::string& file) {
    return "TRACE|kdlog4cplus|log4cplus: Logging configured using " + file + "\n";
}

// A second Initialize keeps the first factory (the registry drops the new
// one) and applies the file again on top of the current configuration.
TEST(LoggingBootstrapTest, InitializeTwiceKeepsOneFactoryAndConfiguresAgain) {
    CaseFolder folder(KD_LOG_PROBE_PATH, "Probe");
    folder.Write("Probe.log.cfg", PropertyFile("run", "TRACE", "", "log4cplus.appender.FILE.Append=true\n"));
    ChildResult run = folder.Run({"init", "factories", "init", "factories"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string one = "factories 1 kdlog4cplus::KDRollingFileAppender";
    EXPECT_EQ(ProbeReport(run), (std::vector<std::string>{one, one}));
    const std::string announcement = StartupAnnouncement(folder.File("Probe.log.cfg"));
    EXPECT_EQ(folder.Log("run.log"), announcement + announcement);
}

// Start-up runs once per load, whichever comes first: a KdLog4CPlus object
// or GetLogger. Later objects and loggers find it done.
TEST(LoggingBootstrapTest, StartupRunsOnceWhateverStartsIt) {
    struct Case {
        std::vector<std::string> commands;
        std::vector<std::string> report;
    };
    const Case cases[] = {
        {{"logger", "kd.test"}, {"logger kd.test"}},
        {{"construct"}, {}},
        {{"construct", "construct"}, {}},
        {{"logger", "a", "logger", "b.c", "construct"}, {"logger a", "logger b.c"}},
        {{"construct", "logger", "Ünïcode"}, {"logger Ünïcode"}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& command : c.commands) label += command + " ";
        CaseFolder folder(KD_LOG_PROBE_PATH, "Probe");
        folder.Write("Probe.log.cfg", PropertyFile("run", "TRACE", "", "log4cplus.appender.FILE.Append=true\n"));
        ChildResult run = folder.Run(c.commands);
        EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.err;
        EXPECT_EQ(ProbeReport(run), c.report) << label;
        EXPECT_EQ(folder.Log("run.log"), StartupAnnouncement(folder.File("Probe.log.cfg"))) << label;
    }
}

// InitializeWithName configures from exactly the named file, announces it
// with its own text, and counts as start-up even when the file is missing:
// GetLogger then does not go looking for the files beside the executable.
// It does not register the framework's appender (start-up has always done
// that within the module), so the named file uses one of the library's.
TEST(LoggingBootstrapTest, InitializeWithNameUsesOnlyThatFile) {
    struct Case {
        const char* label;
        bool exists;
    };
    const Case cases[] = {{"existing file", true}, {"missing file", false}};
    for (const Case& c : cases) {
        CaseFolder folder(KD_LOG_PROBE_PATH, "Probe");
        folder.Write("Probe.log.cfg", PropertyFile("startup"));
        const std::string named = folder.File("elsewhere.properties");
        if (c.exists) {
            folder.Write("elsewhere.properties",
                         "log4cplus.rootLogger=TRACE, NAMED\n"
                         "log4cplus.appender.NAMED=log4cplus::FileAppender\n"
                         "log4cplus.appender.NAMED.File=${KD_TEST_LOGDIR}/named.log\n"
                         "log4cplus.appender.NAMED.layout=log4cplus::PatternLayout\n"
                         "log4cplus.appender.NAMED.layout.ConversionPattern=%p|%c|%m%n\n");
        }
        ChildResult run = folder.Run({"init-name", named, "logger", "x", "root"});
        EXPECT_EQ(run.exitCode, 0) << c.label << "\n" << run.err;
        EXPECT_EQ(folder.Log("startup.log"), "") << c.label;
        if (c.exists) {
            EXPECT_EQ(folder.Logs(), std::vector<std::string>{"named.log"}) << c.label;
            EXPECT_EQ(folder.Log("named.log"),
                      "TRACE|kdlog4cplus|kdlog4cplus: Logging configured using \n" + named + "\n")
                << c.label;
            EXPECT_EQ(ProbeReport(run), (std::vector<std::string>{"logger x", "root TRACE NAMED:other"})) << c.label;
        } else {
            // The library's own unconfigured state stays: no appender.
            EXPECT_TRUE(folder.Logs().empty()) << c.label;
            EXPECT_EQ(ProbeReport(run), (std::vector<std::string>{"logger x", "root DEBUG"})) << c.label;
        }
    }
}

// InitializeWithName on top of a configuration: a missing file changes
// nothing, an existing one is applied over what is there.
TEST(LoggingBootstrapTest, InitializeWithNameConfiguresOnTop) {
    CaseFolder folder(KD_LOG_PROBE_PATH, "Probe");
    folder.Write("Probe.log.cfg", PropertyFile("startup"));
    folder.Write("second.properties", PropertyFile("second", "INFO"));
    ChildResult run = folder.Run({"init", "init-name", folder.File("missing.properties"), "root", "init-name",
                                  folder.File("second.properties"), "root"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ProbeReport(run), (std::vector<std::string>{"root TRACE FILE:other", "root INFO FILE:other"}));
    const std::string startup = folder.Log("startup.log");
    EXPECT_EQ(Count(startup, "Logging configured using"), 2) << startup;
    EXPECT_NE(startup.find("kdlog4cplus: Logging configured using \n" + folder.File("missing.properties")),
              std::string::npos)
        << startup;
    EXPECT_EQ(folder.Log("second.log"), "") << "INFO hides the TRACE announcement";
}

// Without a file the root logger is OFF with one console appender STDOUT:
// even a FATAL event reaches nothing.
TEST(LoggingBootstrapTest, SilentDefaultIsRootOffWithConsoleAppender) {
    CaseFolder folder(KD_LOG_PROBE_PATH, "Probe");
    ChildResult run = folder.Run({"init", "root", "log", "any.logger", "not to be seen"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ProbeReport(run), std::vector<std::string>{"root OFF STDOUT:console"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("not to be seen"), std::string::npos) << run.err;
}

// Destroying the bootstrap closes every appender (what was logged is in
// the file) and takes the factory back: its name stays registered with no
// factory behind it.
TEST(LoggingBootstrapTest, DestructionClosesTheAppenders) {
    CaseFolder folder(KD_LOG_PROBE_PATH, "Probe");
    folder.Write("Probe.log.cfg", PropertyFile("run", "TRACE", "", "log4cplus.appender.FILE.ImmediateFlush=false\n"));
    ChildResult run = folder.Run({"construct", "log", "a", "before", "factories", "destroy", "factories"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ProbeReport(run),
              (std::vector<std::string>{"factories 1 kdlog4cplus::KDRollingFileAppender", "factories 1 -"}));
    EXPECT_EQ(folder.Log("run.log"), StartupAnnouncement(folder.File("Probe.log.cfg")) + "FATAL|a|before\n");
}

// The candidates in the order they are tried; without an executable path
// only "log4cplus.cfg" in the current directory is left.
TEST(ConfigurationCandidatesTest, FollowTheExecutable) {
    struct Case {
        const char* executable;  // null: the path is unknown
        std::array<std::string, 4> want;
    };
    // Folders and names longer than the fixed parts a split into buffers
    // would allow are kept whole.
    const std::string deep = "/" + std::string(1100, 'd') + "/";
    const std::string longName = std::string(1100, 'n');
    const std::string deepExecutable = deep + longName + ".exe";
    const Case cases[] = {
        {deepExecutable.c_str(),
         {deep + longName + ".log.cfg.personal", deep + longName + ".log.cfg", deep + "log4cplus.cfg.personal",
          deep + "log4cplus.cfg"}},
        {"/opt/Apps/Studio.exe",
         {"/opt/Apps/Studio.log.cfg.personal", "/opt/Apps/Studio.log.cfg", "/opt/Apps/log4cplus.cfg.personal",
          "/opt/Apps/log4cplus.cfg"}},
        {"/opt/my.app.exe",
         {"/opt/my.app.log.cfg.personal", "/opt/my.app.log.cfg", "/opt/log4cplus.cfg.personal", "/opt/log4cplus.cfg"}},
        {"/usr/bin/kaldo",
         {"/usr/bin/kaldo.log.cfg.personal", "/usr/bin/kaldo.log.cfg", "/usr/bin/log4cplus.cfg.personal",
          "/usr/bin/log4cplus.cfg"}},
        {nullptr, {"", "", "", "log4cplus.cfg"}},
    };
    for (const Case& c : cases) {
        const std::string executable = c.executable ? c.executable : "";
        std::array<std::string, 4> got = kdlog4cplus::ConfigurationCandidates(c.executable ? &executable : nullptr);
        EXPECT_EQ(got, c.want) << (c.executable ? c.executable : "(no executable path)");
    }
}

}  // namespace
