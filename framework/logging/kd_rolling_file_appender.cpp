// kd_rolling_file_appender.cpp - see kd_rolling_file_appender.h.
#include "framework/logging/kd_rolling_file_appender.h"

#include <log4cplus/helpers/stringhelper.h>

#include <cstdlib>
#include <type_traits>

#include "platform/environment.h"
#include "platform/system_text.h"

namespace kdlog4cplus {

// Texts cross into the library as they are: log4cplus is built for the
// system's own text (UTF-8 in 8-bit strings on Linux, UTF-16 on Windows),
// the platform layer's form too.
static_assert(std::is_same<log4cplus::tchar, kdplatform::SystemChar>::value,
              "log4cplus is expected in the build for the system's text");

const log4cplus::tchar kRollingFileAppenderClassName[] = LOG4CPLUS_TEXT("kdlog4cplus::KDRollingFileAppender");

namespace {

const log4cplus::tchar kFileKey[] = LOG4CPLUS_TEXT("File");

const log4cplus::tchar kMaxFileSizeKey[] = LOG4CPLUS_TEXT("MaxFileSize");

// The smallest size limit the library's rolling file appender accepts.
constexpr long kMinimumMaxFileSize = 204800;

// A value that contains its own reference (A=%A%x) would grow for ever:
// after this many replacements that bring in a "%" the name is kept as it
// stands. Replacements without one always end (each removes two "%"), so
// they are not counted: any number of plain references is expanded.
constexpr int kMaxReplacementsWithPercent = 64;

// The library raises a size limit below its minimum to the minimum, and
// says so through its diagnostics; here the raise is silent. The value is
// read as the library reads it (leading number, optional "KB" or "MB"), and
// a small one goes in as the minimum itself, which the library takes as it
// is. An empty value is the library's default, left alone.
void RaiseSmallMaxFileSize(log4cplus::helpers::Properties& properties) {
    const log4cplus::tstring value = log4cplus::helpers::toUpper(properties.getProperty(kMaxFileSizeKey));
    if (value.empty()) return;
    long long size = std::atoi(LOG4CPLUS_TSTRING_TO_STRING(value).c_str());
    const std::size_t length = value.size();
    if (size != 0 && length > 2 && value.compare(length - 2, 2, LOG4CPLUS_TEXT("MB")) == 0) {
        size *= 1024 * 1024;
    } else if (size != 0 && length > 2 && value.compare(length - 2, 2, LOG4CPLUS_TEXT("KB")) == 0) {
        size *= 1024;
    }
    if (size < kMinimumMaxFileSize) {
        properties.setProperty(kMaxFileSizeKey, log4cplus::helpers::convertIntegerToString(kMinimumMaxFileSize));
    }
}

// The set the base is built from: the caller's with "File" rewritten and a
// small "MaxFileSize" raised.
log4cplus::helpers::Properties PreparedCopy(const log4cplus::helpers::Properties& properties) {
    log4cplus::helpers::Properties copy(properties);
    // getProperty gives an empty text for a missing key, and the key is
    // stored either way.
    copy.setProperty(kFileKey, ExpandFileName(copy.getProperty(kFileKey)));
    RaiseSmallMaxFileSize(copy);
    return copy;
}

}  // namespace

log4cplus::tstring ExpandEnvironmentText(const log4cplus::tstring& text) {
    log4cplus::tstring expanded;
    if (!kdplatform::ExpandEnvironmentReference(text, expanded) || expanded == text) return log4cplus::tstring();
    return expanded;
}

log4cplus::tstring ExpandFileName(const log4cplus::tstring& value) {
    log4cplus::tstring text = value;
    for (int replacements = 0; replacements < kMaxReplacementsWithPercent;) {
        std::size_t open = text.find('%');
        if (open == log4cplus::tstring::npos) break;
        std::size_t close = text.find('%', open + 1);
        if (close == log4cplus::tstring::npos) {
            text.erase(open);  // an unmatched "%" ends the name
            break;
        }
        log4cplus::tstring replacement = ExpandEnvironmentText(text.substr(open, close - open + 1));
        if (replacement.find('%') != log4cplus::tstring::npos) ++replacements;
        text.replace(open, close - open + 1, replacement);
    }
    return text;
}

// The copy is a temporary of the base's initialiser: it is gone once the
// base has read it.
KDRollingFileAppender::KDRollingFileAppender(const log4cplus::helpers::Properties& properties)
    : log4cplus::RollingFileAppender(PreparedCopy(properties)) {
    // Unless the configuration names a locale, the file is UTF-8. The wide
    // build's default locale converts nothing beyond ASCII: such an event
    // would put the stream into a failed state. Nothing has been written
    // yet, so the converter may still change.
    if (properties.exists(LOG4CPLUS_TEXT("Locale"))) return;
    const std::locale utf8 = kdplatform::Utf8FileLocale(getloc());
    if (utf8 != getloc()) imbue(utf8);
}

}  // namespace kdlog4cplus
