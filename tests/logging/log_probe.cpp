// log_probe.cpp - drives the logging bootstrap directly, for what the
// module's exports cannot reach (a second Initialize, InitializeWithName,
// GetLogger, the registry and the root logger).
//
//   kd_log_probe COMMAND...
//
// Commands run in order:
//   init                 KdLog4CPlus::Initialize()
//   init-name FILE       KdLog4CPlus::InitializeWithName(FILE)
//   construct | destroy  make or destroy a KdLog4CPlus object
//   logger NAME          KdLog4CPlus::GetLogger(NAME)
//   log NAME MESSAGE     a FATAL event on the logger NAME
//   factories            how many factories carry the appender's name
//   root                 the root logger's level and appenders
// Answers go to standard error, prefixed "kd_log_probe: ". Like the host,
// the probe is copied into a folder with the files of its case.
#include <log4cplus/consoleappender.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/spi/factory.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/logging/kd_log4cplus.h"
#include "framework/logging/kd_rolling_file_appender.h"
#include "platform/unicode.h"

namespace {

void Report(const std::string& line) { std::fprintf(stderr, "kd_log_probe: %s\n", line.c_str()); }

kdplatform::WideString Wide(const std::string& text) { return kdplatform::DecodeUtf8(text.data(), text.size()); }

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<kdlog4cplus::KdLog4CPlus> instance;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        auto operand = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (command == "init") {
            kdlog4cplus::KdLog4CPlus::Initialize();
        } else if (command == "init-name") {
            kdlog4cplus::KdLog4CPlus::InitializeWithName(Wide(operand()));
        } else if (command == "construct") {
            instance = std::make_unique<kdlog4cplus::KdLog4CPlus>();
        } else if (command == "destroy") {
            instance.reset();
        } else if (command == "logger") {
            const std::string name = operand();
            log4cplus::Logger logger = kdlog4cplus::KdLog4CPlus::GetLogger(Wide(name));
            Report("logger " + logger.getName());
        } else if (command == "log") {
            const std::string name = operand();
            const std::string message = operand();
            log4cplus::Logger::getInstance(name).log(log4cplus::FATAL_LOG_LEVEL, message);
        } else if (command == "factories") {
            auto& registry = log4cplus::spi::getAppenderFactoryRegistry();
            auto names = registry.getAllNames();
            const std::string name = kdlog4cplus::kRollingFileAppenderClassName;
            long count = std::count(names.begin(), names.end(), name);
            log4cplus::spi::AppenderFactory* factory = registry.get(name);
            Report("factories " + std::to_string(count) + " " + (factory ? factory->getTypeName() : "-"));
        } else if (command == "root") {
            log4cplus::Logger root = log4cplus::Logger::getRoot();
            std::string line = "root " + log4cplus::getLogLevelManager().toString(root.getLogLevel());
            for (auto& appender : root.getAllAppenders()) {
                const bool console = dynamic_cast<log4cplus::ConsoleAppender*>(appender.get()) != nullptr;
                line += " " + appender->getName() + (console ? ":console" : ":other");
            }
            Report(line);
        } else {
            Report("unknown command " + command);
            return 2;
        }
    }
    return 0;
}
