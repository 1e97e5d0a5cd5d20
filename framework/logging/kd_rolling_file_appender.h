// kd_rolling_file_appender.h - the framework's rolling file appender.
//
// The library's rolling file appender, except that %NAME% references in its
// "File" property are replaced by environment variables before the library
// sees the property, so that a configuration can put its log under a
// per-user or per-machine folder. Configurations select it by the class
// name in kRollingFileAppenderClassName.
#ifndef KD_FRAMEWORK_LOGGING_KD_ROLLING_FILE_APPENDER_H
#define KD_FRAMEWORK_LOGGING_KD_ROLLING_FILE_APPENDER_H

#include <log4cplus/fileappender.h>
#include <log4cplus/helpers/property.h>
#include <log4cplus/tstring.h>

namespace kdlog4cplus {

// The class name under which the appender's factory is registered.
extern const log4cplus::tchar kRollingFileAppenderClassName[];

class KDRollingFileAppender : public log4cplus::RollingFileAppender {
public:
    // Builds the base from a copy of `properties` whose "File" is rewritten
    // by ExpandFileName (present, and empty, even when it was missing) and
    // whose "MaxFileSize", when below the library's minimum, is raised to it
    // without a diagnostic. The caller's set is not changed. Without a
    // "Locale" property the file is written in UTF-8. Everything else is the
    // base's.
    explicit KDRollingFileAppender(const log4cplus::helpers::Properties& properties);
};

// The system's expansion of `text`, or empty when the expansion fails or
// leaves the text as it was (which is how an undefined variable shows).
log4cplus::tstring ExpandEnvironmentText(const log4cplus::tstring& text);

// The rewrite of a "File" value. Scanning from the start each time, the
// first "%NAME%" is replaced by ExpandEnvironmentText of it, until no "%"
// is left; a "%" without a partner ends the name there. So "%%" and
// undefined variables give nothing, and "%" brought in by a value is
// expanded like one written in the configuration.
log4cplus::tstring ExpandFileName(const log4cplus::tstring& value);

}  // namespace kdlog4cplus

#endif
