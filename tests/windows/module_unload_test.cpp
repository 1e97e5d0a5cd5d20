// module_unload_test.cpp - the DLL as the system loads and frees it: freeing
// really unloads it (nothing pins it: no thread left running, no reference
// taken by a library), a later load starts afresh, and the logging
// bootstrap configures itself from a file beside the host's executable.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/module_under_test.h"
#include "support/temp_dir.h"

namespace {

bool ModuleIsMapped() { return GetModuleHandleW(L"kd_ogg_reader.dll") != nullptr; }

// Loads the DLL, uses it and frees it again.
void LoadUseAndFree(int round) {
    hostkit::Module module;
    ASSERT_TRUE(module.Load(kdtest::ModulePath())) << "round " << round;
    kdtest::ExerciseFreshModule(module, round);
    module.Unload();
}

TEST(ModuleUnload, FreeLibraryUnmapsAndReloadStartsAfresh) {
    ASSERT_FALSE(ModuleIsMapped());
    for (int round = 0; round < 3; ++round) {
        LoadUseAndFree(round);
        EXPECT_FALSE(ModuleIsMapped()) << "round " << round << ": the DLL is still mapped after FreeLibrary";
    }
}

// The executable's path, and its folder and base name, as the bootstrap
// sees them.
std::filesystem::path ExecutablePath() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(path, n));
}

class LoggingBootstrap : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(config_, ignored);
        SetEnvironmentVariableW(L"KD_TEST_LOG_DIR", nullptr);
    }
    std::filesystem::path config_;
};

TEST_F(LoggingBootstrap, ConfiguresFromTheFileNamedAfterTheExecutable) {
    kdtest::TempDir dir;
    // A log folder beyond ASCII, named through an environment variable in
    // the configuration: the rolling appender expands it and writes there.
    const std::filesystem::path logDir = std::filesystem::u8path(dir.path()) / L"l\u00F6g \u266B";
    std::filesystem::create_directory(logDir);
    ASSERT_TRUE(SetEnvironmentVariableW(L"KD_TEST_LOG_DIR", logDir.wstring().c_str()));

    const std::filesystem::path exe = ExecutablePath();
    config_ = exe.parent_path() / (exe.stem().wstring() + L".log.cfg");
    {
        std::ofstream out(config_, std::ios::binary);
        out << "log4cplus.rootLogger=OFF\n"
               "log4cplus.logger.kdlog4cplus=TRACE, FILE\n"
               "log4cplus.appender.FILE=kdlog4cplus::KDRollingFileAppender\n"
               "log4cplus.appender.FILE.File=%KD_TEST_LOG_DIR%\\\\boot.log\n"
               "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
               "log4cplus.appender.FILE.layout.ConversionPattern=%m%n\n";
    }
    LoadUseAndFree(0);
    EXPECT_FALSE(ModuleIsMapped());

    std::ifstream in(logDir / L"boot.log", std::ios::binary);
    ASSERT_TRUE(in.good()) << "no log file in " << logDir.u8string();
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Logging configured using " + config_.u8string()), std::string::npos) << log;
}

}  // namespace
