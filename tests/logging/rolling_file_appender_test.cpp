// rolling_file_appender_test.cpp - the rewrite of "File" and what the
// library's rolling file appender receives, in-process.
#include <gtest/gtest.h>
#include <log4cplus/helpers/property.h>
#include <stdlib.h>
#include <log4cplus/config.hxx>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "framework/logging/kd_rolling_file_appender.h"
#include "support/temp_dir.h"

namespace {

using kdlog4cplus::ExpandFileName;

// Sets environment variables for one test and removes them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> entries) {
        for (const auto& entry : entries) {
            setenv(entry.first, entry.second.c_str(), 1);
            names_.push_back(entry.first);
        }
    }
    ~ScopedEnvironment() {
        for (const char* name : names_) unsetenv(name);
    }

private:
    std::vector<const char*> names_;
};

std::string Repeat(const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

TEST(FileNameRewriteTest, ReplacesReferencesLeftToRightFromTheStart) {
    const std::string longValue(1000, 'v');
    ScopedEnvironment env{{"KDT_TEMP", "/t"},
                          {"KDT_A", "x"},
                          {"KDT_B", "y"},
                          {"KDT_EMPTY", ""},
                          {"KDT_REF", "%KDT_A%/"},
                          {"KDT_HALF", "50%"},
                          {"KDT_SELF", "%KDT_SELF%"},
                          {"KDT_LOOP", "%KDT_LOOP%x"},
                          {"KDT_LONG", longValue},
                          {"KDT_UTF8", "Müller/日誌"}};
    unsetenv("KDT_NOSUCHVAR");
    struct Case {
        std::string value;
        std::string want;
    };
    const Case cases[] = {
        {"", ""},
        {"plain.log", "plain.log"},
        {"%KDT_TEMP%/host.log", "/t/host.log"},
        {"/logs/%KDT_NOSUCHVAR%/a.log", "/logs//a.log"},  // undefined gives nothing
        {"/logs/100%.log", "/logs/100"},                  // unmatched "%" ends the name
        {"%", ""},
        {"a%%b.log", "ab.log"},  // empty name
        {"%KDT_A%%KDT_B%", "xy"},
        {"%KDT_A%%", "x"},
        {"%KDT_A%/%KDT_B%/%KDT_A%.log", "x/y/x.log"},
        {"/%KDT_EMPTY%/a", "//a"},
        {"%kdt_a%", ""},                                      // names are matched with case
        {"%KDT_REF%z", "x/z"},                                // a reference brought in is expanded too
        {"%KDT_HALF%rest.log", "50"},                         // and so is a lone "%" brought in
        {"a%KDT_SELF%b", "ab"},                               // a value equal to its reference reads as undefined
        {"%KDT_LOOP%", "%KDT_LOOP%" + std::string(64, 'x')},  // stops after 64 replacements
        {"/%KDT_LONG%/a.log", "/" + longValue + "/a.log"},    // long values are not cut
        {"%KDT_UTF8%.log", "Müller/日誌.log"},
        {"%KDT_A=B%", ""},
        // References that bring in no "%" are never cut short.
        {Repeat("%KDT_A%", 100) + ".log", std::string(100, 'x') + ".log"},
        {Repeat("%%", 80) + "a" + Repeat("%KDT_NOSUCHVAR%", 80) + ".log", "a.log"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ExpandFileName(cases[i].value), cases[i].want) << "case " << i << ": " << cases[i].value;
    }
}

// Reads back what the library's appender was built with.
class InspectedAppender : public kdlog4cplus::KDRollingFileAppender {
public:
    using KDRollingFileAppender::KDRollingFileAppender;
    const log4cplus::tstring& FileName() const { return filename; }
    const log4cplus::tstring& LockFileName() const { return lockFileName; }
    long MaxFileSize() const { return maxFileSize; }
    int MaxBackupIndex() const { return maxBackupIndex; }
};

// What the library's diagnostics write (to standard error) while it lives.
class CapturedDiagnostics {
public:
    CapturedDiagnostics() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CapturedDiagnostics() { std::cerr.rdbuf(previous_); }
    std::string Text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

class RollingFileAppenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { log4cplus::initialize(); }
    kdtest::TempDir dir_;
};

TEST_F(RollingFileAppenderTest, LibraryOpensTheRewrittenNameAndTheCallerKeepsItsSet) {
    ScopedEnvironment env{{"KDT_DIR", dir_.path()}, {"KDT_NAME", "host"}};
    log4cplus::helpers::Properties properties;
    properties.setProperty("File", "%KDT_DIR%/%KDT_NAME%.log");
    properties.setProperty("UseLockFile", "true");
    properties.setProperty("LockFile", dir_.File("%KDT_NAME%.lock"));
    properties.setProperty("MaxBackupIndex", "3");

    log4cplus::helpers::SharedObjectPtr<InspectedAppender> appender(new InspectedAppender(properties));
    EXPECT_EQ(appender->FileName(), dir_.File("host.log"));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("host.log")));
    // Only "File" is expanded.
    EXPECT_EQ(appender->LockFileName(), dir_.File("%KDT_NAME%.lock"));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("%KDT_NAME%.lock")));
    EXPECT_EQ(properties.getProperty("File"), "%KDT_DIR%/%KDT_NAME%.log");
    EXPECT_EQ(properties.size(), 4u);
    appender->close();
}

// The size limit is read as the library reads it; one below 204800 bytes
// (one that does not parse included) is raised to 204800 without a word,
// and the caller's set keeps what it said.
TEST_F(RollingFileAppenderTest, SmallSizeLimitIsRaisedSilently) {
    struct Case {
        const char* maxFileSize;  // null: no property
        long want;
    };
    const Case cases[] = {
        {nullptr, 10485760}, {"", 10485760},      {"1000", 204800},  {"lots", 204800},  {"0", 204800},
        {"-5", 204800},      {"KB", 204800},      {"100KB", 204800}, {"199kb", 204800}, {"204799", 204800},
        {"200KB", 204800},   {"204801", 204801},  {"300KB", 307200}, {"1MB", 1048576},  {"5mb", 5242880},
        {"300000x", 300000}, {" 250000", 250000}, {"1GB", 204800},
    };
    for (const Case& c : cases) {
        const std::string label = c.maxFileSize ? std::string("'") + c.maxFileSize + "'" : "(none)";
        log4cplus::helpers::Properties properties;
        properties.setProperty("File", dir_.File("size.log"));
        if (c.maxFileSize) properties.setProperty("MaxFileSize", c.maxFileSize);
        log4cplus::helpers::SharedObjectPtr<InspectedAppender> appender;
        std::string diagnostics;
        {
            CapturedDiagnostics capture;
            appender = new InspectedAppender(properties);
            diagnostics = capture.Text();
        }
        EXPECT_EQ(appender->MaxFileSize(), c.want) << label;
        EXPECT_EQ(appender->MaxBackupIndex(), 1) << label;
        EXPECT_EQ(diagnostics, "") << label;
        EXPECT_EQ(properties.exists("MaxFileSize"), c.maxFileSize != nullptr) << label;
        if (c.maxFileSize) {
            EXPECT_EQ(properties.getProperty("MaxFileSize"), c.maxFileSize) << label;
        }
        appender->close();
    }
}

TEST_F(RollingFileAppenderTest, MissingFileGivesAnEmptyNameWithoutThrowing) {
    log4cplus::helpers::Properties properties;
    properties.setProperty("MaxFileSize", "1MB");
    log4cplus::helpers::SharedObjectPtr<InspectedAppender> appender;
    ASSERT_NO_THROW(appender = new InspectedAppender(properties));
    EXPECT_EQ(appender->FileName(), "");
    EXPECT_FALSE(properties.exists("File"));
    appender->close();
}

}  // namespace
