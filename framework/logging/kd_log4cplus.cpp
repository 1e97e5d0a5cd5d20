// kd_log4cplus.cpp - see kd_log4cplus.h.
#include "framework/logging/kd_log4cplus.h"

#include <log4cplus/helpers/loglog.h>
#include <log4cplus/helpers/property.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/spi/factory.h>
#include <log4cplus/config.hxx>

#include <exception>
#include <memory>

#include "framework/logging/kd_rolling_file_appender.h"
#include "platform/executable_path.h"
#include "platform/file_attributes.h"
#include "platform/system_text.h"

namespace kdlog4cplus {

namespace {

// False at load, set at the end of every start-up and never reset. Only the
// module's static set-up writes it before any other thread can reach the
// module, so it needs no lock.
bool initialised = false;

using RollingFileAppenderFactory = log4cplus::spi::FactoryTempl<KDRollingFileAppender, log4cplus::spi::AppenderFactory>;

// The factory this load put into the library's registry, so that unload
// takes back exactly that one: the registry outlives the module, and a
// factory whose code is unmapped must not stay in it. Null when the
// registry kept an earlier factory of the same name (from an earlier
// Initialize of this load, or one that is not ours).
const log4cplus::spi::AppenderFactory* registeredFactory = nullptr;

// Whether an earlier load of the module in this process has de-initialised
// the library. Its thread pool is then gone for good (initialising the
// library again does not bring it back), and an appender with
// "AsyncAppend" would hand its events to a pool that no longer exists.
bool threadPoolEnded = false;

// The registry offers put and get only. Its map and lock are protected
// members for registries that derive from it; member pointers formed inside
// this derived class reach them on the library's own registry. No object of
// this class is ever made.
//
// At unload the module's factory is deleted, but its name stays in the map
// with a null value: the library treats it like an unknown class (and
// deleting null at the library's exit is harmless), and a later load of the
// module learns from it that the library has been de-initialised before.
struct AppenderRegistryAccess : log4cplus::spi::AppenderFactoryRegistry {
    using Registry = log4cplus::spi::AppenderFactoryRegistry;
    using Factory = log4cplus::spi::AppenderFactory;

    // Like put: takes `factory` in under its name unless a live factory has
    // that name, in which case the new one is deleted and false returned.
    // `retired` tells whether the name was held by a retired entry.
    static bool Put(Registry& registry, std::unique_ptr<Factory> factory, bool& retired) {
        auto lock = &AppenderRegistryAccess::mutex;
        auto map = &AppenderRegistryAccess::data;
        log4cplus::thread::MutexGuard guard(registry.*lock);
        auto entry = (registry.*map).find(factory->getTypeName());
        retired = entry != (registry.*map).end() && entry->second == nullptr;
        if (entry == (registry.*map).end()) {
            (registry.*map).emplace(factory->getTypeName(), factory.get());
        } else if (retired) {
            entry->second = factory.get();
        } else {
            return false;
        }
        factory.release();
        return true;
    }

    // Deletes `factory` if it is the one registered under `name`, leaving
    // the name with a null value.
    static void Retire(Registry& registry, const log4cplus::tstring& name, const Factory* factory) {
        auto lock = &AppenderRegistryAccess::mutex;
        auto map = &AppenderRegistryAccess::data;
        log4cplus::thread::MutexGuard guard(registry.*lock);
        auto entry = (registry.*map).find(name);
        if (entry == (registry.*map).end() || entry->second != factory) return;
        entry->second = nullptr;
        delete factory;
    }
};

void RegisterAppenderFactory() {
    auto factory = std::make_unique<RollingFileAppenderFactory>(kRollingFileAppenderClassName);
    const log4cplus::spi::AppenderFactory* candidate = factory.get();
    bool retired = false;
    if (AppenderRegistryAccess::Put(log4cplus::spi::getAppenderFactoryRegistry(), std::move(factory), retired)) {
        registeredFactory = candidate;
    }
    if (retired) threadPoolEnded = true;
}

void UnregisterAppenderFactory() {
    if (registeredFactory == nullptr) return;
    AppenderRegistryAccess::Retire(log4cplus::spi::getAppenderFactoryRegistry(), kRollingFileAppenderClassName,
                                   registeredFactory);
    registeredFactory = nullptr;
}

// Configures the default hierarchy from a property set. Once the library's thread pool has ended, asynchronous appends
// are turned off (and said so): the events are then written on the logging thread instead of being lost to, or crashing
// in, a missing pool.
void ConfigureFrom(log4cplus::helpers::Properties properties) {
    if (threadPoolEnded) {
        const log4cplus::tstring prefix = LOG4CPLUS_TEXT("log4cplus.appender.");
        const log4cplus::tstring suffix = LOG4CPLUS_TEXT(".AsyncAppend");
        for (const log4cplus::tstring& key : properties.propertyNames()) {
            bool async = false;
            if (key.size() > prefix.size() + suffix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
                key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0 && properties.getBool(async, key) &&
                async) {
                properties.setProperty(key, LOG4CPLUS_TEXT("false"));
                log4cplus::helpers::getLogLog().warn(LOG4CPLUS_TEXT("kdlog4cplus: ") + key +
                                                     LOG4CPLUS_TEXT(" ignored: the library's thread pool ended "
                                                                    "with an earlier unload in this process"));
            }
        }
    }
    log4cplus::PropertyConfigurator configurator(properties, log4cplus::Logger::getDefaultHierarchy(), 0);
    configurator.configure();
}

// The property file as the library's configurator reads it (no option
// flags); a missing or unreadable file gives an empty set.
void ConfigureFromFile(const log4cplus::tstring& file) { ConfigureFrom(log4cplus::helpers::Properties(file, 0)); }

log4cplus::tstring ToLibraryText(const std::basic_string<KDWCHAR>& text) {
    return kdplatform::SystemTextFromWideLenient(text.data(), text.size());
}

log4cplus::Logger BootstrapLogger() { return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("kdlog4cplus")); }

// Start-up runs while the module loads and when framework code first asks
// for a logger: a faulty configuration must not stop either, so whatever
// escapes the library is reported through its diagnostics and dropped.
void InitializeReportingErrors() noexcept {
    try {
        KdLog4CPlus::Initialize();
    } catch (const std::exception& error) {
        try {
            log4cplus::helpers::getLogLog().error(LOG4CPLUS_TEXT("kdlog4cplus: logging start-up failed: ") +
                                                  kdplatform::SystemTextFromUtf8(error.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace

std::array<log4cplus::tstring, 4> ConfigurationCandidates(const log4cplus::tstring* executablePath) {
    std::array<log4cplus::tstring, 4> candidates;
    if (executablePath == nullptr) {
        candidates[3] = LOG4CPLUS_TEXT("log4cplus.cfg");
        return candidates;
    }
    kdplatform::PathParts parts = kdplatform::SplitPath(*executablePath);
    const log4cplus::tstring folder = parts.drive + parts.directory;
    candidates[0] = folder + parts.baseName + LOG4CPLUS_TEXT(".log.cfg.personal");
    candidates[1] = folder + parts.baseName + LOG4CPLUS_TEXT(".log.cfg");
    candidates[2] = folder + LOG4CPLUS_TEXT("log4cplus.cfg.personal");
    candidates[3] = folder + LOG4CPLUS_TEXT("log4cplus.cfg");
    return candidates;
}

EmptyConfigurator::EmptyConfigurator(log4cplus::Hierarchy& hierarchy)
    : log4cplus::PropertyConfigurator(log4cplus::tstring(), hierarchy, 0) {
    // The base has already reduced its (empty) set to the "log4cplus."
    // subset, so these keys go in without the prefix.
    properties.setProperty(LOG4CPLUS_TEXT("rootLogger"), LOG4CPLUS_TEXT("OFF, STDOUT"));
    properties.setProperty(LOG4CPLUS_TEXT("appender.STDOUT"), LOG4CPLUS_TEXT("log4cplus::ConsoleAppender"));
}

EmptyConfigurator::~EmptyConfigurator() = default;

KdLog4CPlus::KdLog4CPlus() {
    if (!initialised) InitializeReportingErrors();
}

KdLog4CPlus::~KdLog4CPlus() {
    try {
        log4cplus::Logger::shutdown();
        // No appender is left to need the factory; take it back while the
        // library is still fully set up. Its name stays behind (see
        // AppenderRegistryAccess).
        UnregisterAppenderFactory();
        log4cplus::threadCleanup();
        // Also stops the library's thread pool, so that no thread is left
        // running once the module is gone.
        log4cplus::deinitialize();
    } catch (...) {
        // Nothing can be reported any more, and unload must go on.
    }
}

void KdLog4CPlus::Initialize() {
    log4cplus::initialize();
    RegisterAppenderFactory();

    log4cplus::tstring executable;
    const bool haveExecutable = kdplatform::GetExecutablePath(executable);
    const std::array<log4cplus::tstring, 4> candidates =
        ConfigurationCandidates(haveExecutable ? &executable : nullptr);

    const log4cplus::tstring* chosen = nullptr;
    for (const log4cplus::tstring& candidate : candidates) {
        if (!candidate.empty() && kdplatform::QueryFileEntry(candidate) == kdplatform::FileEntryKind::Other) {
            chosen = &candidate;
            break;
        }
    }

    if (chosen == nullptr) {
        EmptyConfigurator configurator(log4cplus::Logger::getDefaultHierarchy());
        configurator.configure();
        initialised = true;
        return;
    }

    ConfigureFromFile(*chosen);
    LOG4CPLUS_TRACE_STR(BootstrapLogger(), LOG4CPLUS_TEXT("log4cplus: Logging configured using ") + *chosen);
    initialised = true;
}

void KdLog4CPlus::InitializeWithName(const std::basic_string<KDWCHAR>& file) {
    log4cplus::initialize();
    log4cplus::tstring name;
    if (kdplatform::SystemTextFromWide(file.data(), file.size(), name)) {
        ConfigureFromFile(name);
    } else {
        // An unpaired surrogate names no file: the library sees an empty
        // set, as for any file that cannot be read.
        ConfigureFrom(log4cplus::helpers::Properties());
        name = ToLibraryText(file);
    }
    LOG4CPLUS_TRACE_STR(BootstrapLogger(), LOG4CPLUS_TEXT("kdlog4cplus: Logging configured using \n") + name);
    initialised = true;
}

log4cplus::Logger KdLog4CPlus::GetLogger(const std::basic_string<KDWCHAR>& name) {
    if (!initialised) InitializeReportingErrors();
    return log4cplus::Logger::getInstance(ToLibraryText(name));
}

}  // namespace kdlog4cplus
