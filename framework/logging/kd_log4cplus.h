// kd_log4cplus.h - the logging bootstrap: configures log4cplus once per load
// of the module and de-initialises it at unload.
//
// At start-up the bootstrap registers the framework's rolling file appender
// with the library, then configures the library from the first property
// file found beside the host's executable:
//   <exe dir>/<exe base name>.log.cfg.personal
//   <exe dir>/<exe base name>.log.cfg
//   <exe dir>/log4cplus.cfg.personal
//   <exe dir>/log4cplus.cfg
// (the base name is the executable's file name without its last
// extension). With none of them, a silent default is installed: the root
// logger OFF with a console appender. When the logger "kdlog4cplus" is
// enabled for TRACE, one event names the file used.
//
// The module holds one static KdLog4CPlus: its construction starts logging
// (once), its destruction shuts the library down and takes back everything
// the module handed to it. Framework code gets loggers through GetLogger.
#ifndef KD_FRAMEWORK_LOGGING_KD_LOG4CPLUS_H
#define KD_FRAMEWORK_LOGGING_KD_LOG4CPLUS_H

#include <log4cplus/configurator.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/logger.h>
#include <log4cplus/tstring.h>

#include <array>
#include <string>

#include "kd_ogg_reader/com_base.h"

namespace kdlog4cplus {

class KdLog4CPlus {
public:
    // Runs Initialize unless start-up has already run in this load.
    KdLog4CPlus();
    // Shuts the library's default hierarchy down (closing every appender),
    // takes back the appender factory, releases the calling thread's logging
    // data and destroys the library's default context. Start-up does not
    // run again in this load: logging after this is not supported.
    virtual ~KdLog4CPlus();

    KdLog4CPlus(const KdLog4CPlus&) = delete;
    KdLog4CPlus& operator=(const KdLog4CPlus&) = delete;

    // The full start-up: registers the appender factory (a second
    // registration keeps the first) and configures from the first candidate
    // file, or installs the silent default. Configures again on top of the
    // current configuration when called a second time. Errors in a file
    // are reported through the library's internal diagnostics.
    static void Initialize();

    // Configures from exactly `file`, on top of the current configuration.
    // A missing or unreadable file leaves the configuration as it is.
    static void InitializeWithName(const std::basic_string<KDWCHAR>& file);

    // The library's logger called `name` (created when new), after start-up
    // has run.
    static log4cplus::Logger GetLogger(const std::basic_string<KDWCHAR>& name);
};

// The silent default: the root logger OFF, with one console appender
// "STDOUT" on standard output. Nothing is logged unless a logger is later
// given a level of its own.
class EmptyConfigurator : public log4cplus::PropertyConfigurator {
public:
    explicit EmptyConfigurator(log4cplus::Hierarchy& hierarchy);
    ~EmptyConfigurator() override;
};

// The candidate configuration files, in the order they are tried, for an
// executable at `executablePath` (null when its path is unknown: then the
// only candidate is "log4cplus.cfg" in the current directory, and the
// others are empty).
std::array<log4cplus::tstring, 4> ConfigurationCandidates(const log4cplus::tstring* executablePath);

}  // namespace kdlog4cplus

#endif
