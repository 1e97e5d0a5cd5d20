// logging_services_test.cpp - the services under the logging bootstrap on
// Windows (executable path, path split, attributes, environment
// expansion), and the rolling appender of the wide library writing text
// beyond ASCII as UTF-8.
#include <gtest/gtest.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/logging/kd_rolling_file_appender.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/file_attributes.h"
#include "support/temp_dir.h"

namespace {

using kdplatform::SystemString;

TEST(LoggingServices, ExecutablePathIsThisProgram) {
    SystemString path;
    ASSERT_TRUE(kdplatform::GetExecutablePath(path));
    // The length test runs first, so path[1] is read only when that character exists.
    EXPECT_EQ(path.size() > 2 && path[1] == L':', true) << "a drive path";
    kdplatform::PathParts parts = kdplatform::SplitPath(path);
    // The expected name ties this test to the name of the test executable: building it under
    // another name makes this check fail.
    EXPECT_EQ(parts.baseName, L"windows_logging_tests");
    EXPECT_EQ(parts.extension, L".exe");
    // Joining the four parts must give back the input exactly. That holds only if the colon stays
    // with the drive, both outer separators with the directory and the dot with the extension.
    EXPECT_EQ(parts.drive + parts.directory + parts.baseName + parts.extension, path);
}

// The cases pin where each part ends. The extension starts at the last dot of the file name, so
// "my.app.exe" splits into "my.app" and ".exe", while the dot in the folder "dir.d" counts for
// nothing. A share path has no drive, and its server and share names go into the directory.
TEST(LoggingServices, SplitPathAsTheRuntimeSplits) {
    struct Case {
        const wchar_t* path;
        const wchar_t *drive, *directory, *baseName, *extension;
    } cases[] = {
        {L"C:\\Apps\\Studio.exe", L"C:", L"\\Apps\\", L"Studio", L".exe"},
        {L"C:\\Apps\\my.app.exe", L"C:", L"\\Apps\\", L"my.app", L".exe"},
        {L"D:/mixed\\seps/x.y", L"D:", L"/mixed\\seps/", L"x", L".y"},
        {L"\\\\server\\share\\h.exe", L"", L"\\\\server\\share\\", L"h", L".exe"},
        {L"noext", L"", L"", L"noext", L""},
        {L"C:\\dir.d\\", L"C:", L"\\dir.d\\", L"", L""},
        {L"C:\\Gr\u00FC\u00DFe \u266B\\\u65E5\u672C.exe", L"C:", L"\\Gr\u00FC\u00DFe \u266B\\", L"\u65E5\u672C",
         L".exe"},
    };
    for (const Case& c : cases) {
        kdplatform::PathParts parts = kdplatform::SplitPath(c.path);
        EXPECT_EQ(parts.drive, c.drive) << c.path;
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.baseName, c.baseName) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(LoggingServices, FileEntries) {
    kdtest::TempDir dir;
    const std::filesystem::path base = std::filesystem::u8path(dir.path());
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before it is queried.
    std::ofstream(base / L"file.cfg") << "x";
    // The folder carries the same extension as the file, so the answer has to come from the file
    // system and not from the name.
    std::filesystem::create_directory(base / L"folder.cfg");
    EXPECT_EQ(kdplatform::QueryFileEntry((base / L"file.cfg").wstring()), kdplatform::FileEntryKind::Other);
    EXPECT_EQ(kdplatform::QueryFileEntry((base / L"folder.cfg").wstring()), kdplatform::FileEntryKind::Directory);
    EXPECT_EQ(kdplatform::QueryFileEntry((base / L"missing.cfg").wstring()), kdplatform::FileEntryKind::Missing);
    EXPECT_EQ(kdplatform::QueryFileEntry(L""), kdplatform::FileEntryKind::Missing);
}

TEST(LoggingServices, EnvironmentReferences) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"KDT_SET", L"v\u00E4lue"));
    // A null value removes the variable, so the unset case does not depend on the environment the
    // test was started in.
    ASSERT_TRUE(SetEnvironmentVariableW(L"KDT_UNSET", nullptr));
    struct Case {
        const wchar_t* reference;
        bool ok;
        const wchar_t* want;
    } cases[] = {
        {L"%KDT_SET%", true, L"v\u00E4lue"},
        {L"%kdt_set%", true, L"v\u00E4lue"},  // names without regard to case
        {L"%KDT_UNSET%", true, L"%KDT_UNSET%"},
        {L"%%", true, L"%%"},
        {L"KDT_SET", false, L""},
        {L"%A%B%", false, L""},
        {L"%", false, L""},
    };
    for (const Case& c : cases) {
        // The old content shows that the output is replaced in every case: a malformed reference
        // empties it, while an unset variable succeeds and returns the reference unexpanded.
        SystemString expanded = L"previous";
        EXPECT_EQ(kdplatform::ExpandEnvironmentReference(c.reference, expanded), c.ok) << c.reference;
        EXPECT_EQ(expanded, c.want) << c.reference;
    }
    SetEnvironmentVariableW(L"KDT_SET", nullptr);
}

TEST(RollingFileAppender, WritesTextBeyondAsciiAsUtf8) {
    // Declared first and so destroyed last: the library must stay initialized while the logger and
    // the appender exist.
    log4cplus::Initializer initializer;
    kdtest::TempDir dir;
    const std::filesystem::path file = std::filesystem::u8path(dir.path()) / L"wide.log";
    log4cplus::helpers::Properties properties;
    properties.setProperty(L"File", file.wstring());
    log4cplus::SharedAppenderPtr appender(new kdlog4cplus::KDRollingFileAppender(properties));
    // The bar marks the end of each message without bringing line endings into the byte
    // comparison.
    appender->setLayout(std::unique_ptr<log4cplus::Layout>(new log4cplus::PatternLayout(L"%m|")));
    log4cplus::Logger logger = log4cplus::Logger::getInstance(L"kdtest.wide");
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    logger.addAppender(appender);
    LOG4CPLUS_FATAL(logger, L"Gr\u00FC\u00DFe \u266B \U0001F3B5");
    LOG4CPLUS_FATAL(logger, L"after");
    // The library keeps named loggers beyond this scope, so the appender is detached here, then
    // closed before its file is read back.
    logger.removeAllAppenders();
    appender->close();

    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it. The last character is a surrogate pair in UTF-16 and must come out as one
    // four-byte sequence.
    EXPECT_EQ(text,
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x99\xAB \xF0\x9F\x8E\xB5|after|");
}

}  // namespace
