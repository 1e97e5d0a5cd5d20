// commands.h - the host tool's commands. Each command lives in a file of its
// own and is listed once in main.cpp's command table.
#ifndef KD_TOOLS_KDOGG_COMMANDS_H
#define KD_TOOLS_KDOGG_COMMANDS_H

#include <string>
#include <vector>

#include "hostkit/module.h"

namespace kdogg {

// What every command gets: the module (loaded unless the command does
// without it) and its own arguments (the
// words after the command name, global options removed).
struct Context {
    hostkit::Module& module;
    std::vector<std::string> args;
};

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunInfo(Context& context);
int RunDecode(Context& context);
int RunTags(Context& context);
int RunRegister(Context& context);
int RunUnregister(Context& context);
int RunRegistry(Context& context);

// Prints "kdogg: <message>" to standard error and returns kExitFailure.
int Fail(const std::string& message);

// Opens `path` in a new reader, or explains on standard error why not
// (missing file, directory, not Ogg Vorbis) and returns an empty reference.
hostkit::Ref<IKDBasicAudioReaderW> OpenReader(hostkit::Module& module, const std::string& path);

// Text of a frame count as time: "m:ss.mmm" (or "h:mm:ss.mmm").
std::string FormatDuration(int64_t frames, uint32_t rate);

// Escapes a UTF-8 text for a JSON string (invalid bytes become U+FFFD).
std::string JsonString(const std::string& utf8);

}  // namespace kdogg

#endif
