// common.cpp - helpers shared by the host tool's commands.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/unicode.h"

namespace kdogg {

// Holds what the commands share: one form for error messages, the opening of a reader with an
// explained failure, and text for durations and JSON. The opener reports through the message
// helper itself, so a command that gets an empty reference just returns the failure code without
// printing again.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kdogg: %s\n", message.c_str());
    return kExitFailure;
}

hostkit::Ref<IKDBasicAudioReaderW> OpenReader(hostkit::Module& module, const std::string& path) {
    HRESULT hr;
    hostkit::Ref<IKDBasicAudioReaderW> reader = module.CreateReader(&hr);
    if (!reader) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        Fail(std::string("the module made no reader (") + code + ")");
        return reader;
    }
    kdplatform::WideString wide = hostkit::WidePath(path);
    if (reader->OpenW(wide.c_str(), 0, 0, 0) == S_OK) return reader;
    // The module only says that it failed; tell the user why it probably did.
    struct stat info;
    // Runs only after OpenW has failed, so stat serves to choose the message and never decides
    // whether a file is accepted.
    if (stat(path.c_str(), &info) != 0)
        Fail("cannot open '" + path + "': " + std::strerror(errno));
    else if (S_ISDIR(info.st_mode))
        Fail("cannot open '" + path + "': it is a directory");
    else
        Fail("cannot open '" + path + "': not an Ogg Vorbis file, or unreadable");
    // Callers test the reference alone, so a reader that opened nothing must be dropped here.
    reader.Reset();
    return reader;
}

std::string FormatDuration(int64_t frames, uint32_t rate) {
    if (rate == 0 || frames < 0) return "?";
    // Multiplying before dividing keeps the milliseconds, and the rest is cut, not rounded.
    // 5000000 frames at 44100 Hz make 113378 ms, shown as "1:53.378".
    int64_t ms = frames * 1000 / rate;
    int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, rest = ms % 1000;
    char text[64];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s), static_cast<long long>(rest));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(m), static_cast<long long>(s),
                      static_cast<long long>(rest));
    return text;
}

std::string JsonString(const std::string& utf8) {
    // Decoding and encoding again replaces invalid bytes first, so the loop below can copy
    // everything from 0x80 up unchanged.
    kdplatform::WideString wide = kdplatform::DecodeUtf8(utf8.data(), utf8.size());
    std::string clean = kdplatform::EncodeUtf8Lenient(wide.data(), wide.size());
    std::string out = "\"";
    for (unsigned char c : clean) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace kdogg
