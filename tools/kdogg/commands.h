// commands.h - the host tool's commands. Each command lives in a file of its
// own, with its command line (options, usage, help) beside its code, and is
// listed once in main.cpp's command table.
#ifndef KD_TOOLS_KDOGG_COMMANDS_H
#define KD_TOOLS_KDOGG_COMMANDS_H

#include <functional>
#include <string>
#include <vector>

#include "hostkit/module.h"
#include "options.h"

namespace kdogg {

// What every command gets: the module (loaded unless the command does
// without it), its parsed arguments and its own command line.
struct Context {
    hostkit::Module& module;
    const Arguments& args;
    const CommandLine& line;
};

struct Command {
    CommandLine line;
    int (*run)(Context&);
    bool loadsModule;
};

extern const Command kInfoCommand;
extern const Command kTagsCommand;
extern const Command kDecodeCommand;
extern const Command kRegisterCommand;
extern const Command kUnregisterCommand;
extern const Command kRegistryCommand;

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints "kdogg: <message>" to standard error and returns kExitFailure.
int Fail(const std::string& message);

// Prints "kdogg COMMAND: <message>" and the command's usage to standard
// error and returns kExitUsage.
int UsageError(const CommandLine& line, const std::string& message);

// Opens `path` in a new reader. On failure the reference is empty and
// `reason` says why, as precisely as the tool can tell: what the path names
// (nothing, a folder, a pipe, a device, a file it may not read), a name the
// module cannot be given (not UTF-8), or what the file holds instead of Ogg
// Vorbis (another format, another codec in Ogg, a damaged stream).
hostkit::Ref<IKDBasicAudioReaderW> OpenReader(hostkit::Module& module, const std::string& path, std::string& reason);

// Runs `show` on a reader for each file operand, in order. A file that fails
// to open, or whose `show` gives a reason, gets its message on
// standard error and, with `json`, an object {"file", "error"} of its own
// line on standard output; the others still run. kExitFailure when any
// failed. `show` prints its file's output; in text form a blank line
// separates the files.
int ForEachFile(Context& context, bool json,
                const std::function<std::string(const std::string& path, IKDBasicAudioReaderW* reader)>& show);

// Text of a frame count as time: "m:ss.mmm" (or "h:mm:ss.mmm").
std::string FormatDuration(int64_t frames, uint32_t rate);

// Escapes a UTF-8 text for a JSON string (invalid bytes become U+FFFD).
std::string JsonString(const std::string& utf8);

// Text from a file or a file name, safe to print on a terminal: control
// characters (C0, DEL and C1) and bytes that are not UTF-8 become \xNN;
// everything else is kept as it is.
std::string Printable(const std::string& text);

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& text);

}  // namespace kdogg

#endif
