// kdogg - the host tool: drives the kd_ogg_reader module through its exports
// and interface tables only, as any host would.
//
//   kdogg [--module PATH] COMMAND [OPTIONS] [--] [FILE...]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "system.h"

namespace {

// Turns the command line into the run of one command. Options before the command are handled
// first, then the command's name is looked up in this table, and the words after it are parsed
// against that command's own description. The module is loaded last, and only for a command that
// asks for it, so help and usage errors work without one. The command's return value becomes the
// exit status. The table also feeds the printed overview, so a command missing here can be neither
// run nor seen.
const kdogg::Command* const kCommands[] = {
    &kdogg::kInfoCommand,     &kdogg::kTagsCommand,       &kdogg::kDecodeCommand,
    &kdogg::kRegisterCommand, &kdogg::kUnregisterCommand, &kdogg::kRegistryCommand,
};

void PrintOverview(FILE* out) {
    std::fprintf(out,
                 "usage: kdogg [--module PATH] COMMAND [OPTIONS] [--] [FILE...]\n"
                 "       kdogg --version | --help\n\ncommands:\n");
    for (const kdogg::Command* command : kCommands) {
        std::string line = command->line.name;
        // A command with an empty synopsis is listed by its name alone, without a trailing blank.
        if (*command->line.synopsis != '\0') line += std::string(" ") + command->line.synopsis;
        std::fprintf(out, "  %s\n", line.c_str());
    }
    std::fprintf(out,
                 "\n'kdogg COMMAND --help' describes a command and its options.\n"
                 "\nThe module is found at --module PATH, $KDOGG_MODULE, beside kdogg, or in\n" KD_PLUGINDIR_FROM_BINDIR
                 " below kdogg's folder. The registry is the\n"
                 "file $KD_REGISTRY_FILE, else $XDG_CONFIG_HOME/kaldo/registry.db, else\n"
                 "~/.config/kaldo/registry.db.\n"
                 "\nExit status: 0 on success, 1 when a file or the module fails, 2 on a usage\n"
                 "error; an interrupted decode ends as the signal does (130 for Ctrl-C).\n");
}

// For errors met before a command is known; after that, kdogg::UsageError shows the usage of the
// command itself.
int GlobalUsageError(const std::string& message) {
    std::fprintf(stderr, "kdogg: %s\n", message.c_str());
    std::fprintf(stderr,
                 "usage: kdogg [--module PATH] COMMAND [OPTIONS] [--] [FILE...]\n"
                 "Try 'kdogg --help' for the commands.\n");
    return kdogg::kExitUsage;
}

// An empty `given` means that no path was named, and the default search decides. The failure is
// reported here, so callers only return their exit code.
bool LoadModule(hostkit::Module& module, const std::string& given) {
    const std::string path = given.empty() ? hostkit::DefaultModulePath() : given;
    std::string error;
    if (module.Load(path, &error)) return true;
    kdogg::Fail("cannot load the module: " + error);
    return false;
}

// The tool's version, then the loaded module's, read from its file.
int PrintVersion(const std::string& modulePath) {
    std::printf("kdogg %s\n", KD_PROJECT_VERSION);
    // Sends the tool's own version out before the module is tried, so that it comes ahead of a
    // load error on standard error even when standard output is buffered.
    std::fflush(stdout);
    hostkit::Module module;
    if (!LoadModule(module, modulePath)) return kdogg::kExitFailure;
    std::string version = module.Version();
    // A module without a recorded version still counts as success; the file shown tells which
    // module was found.
    std::printf("kd_ogg_reader %s (%s)\n", version.empty() ? "(no version recorded)" : version.c_str(),
                kdogg::Printable(module.File()).c_str());
    return kdogg::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = kdogg::sys::Arguments(argc, argv);
    std::string modulePath;
    // Index of the word being looked at; after the loop it stands on the command. A lone "-" also
    // ends the loop, as it is too short for an option.
    std::size_t at = 0;
    // Global options, up to the command.
    for (; at < words.size() && words[at].size() > 1 && words[at][0] == '-'; ++at) {
        const std::string& word = words[at];
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (word == "--module" || word.rfind("--module=", 0) == 0) {
            // "--module" has 8 characters, so a longer word holds its value from position 9:
            // "--module=x.dll" gives "x.dll". A bare "--module=" gives an empty path and so the
            // default search.
            if (word.size() > 8)
                modulePath = word.substr(9);
            else if (at + 1 < words.size())
                modulePath = words[++at];
            else
                return GlobalUsageError("option '--module' needs PATH");
        } else if (word == "--version") {
            // Acts at once, so a --module has to stand before --version to have an effect.
            return PrintVersion(modulePath);
        } else if (word == "--help" || word == "-h") {
            PrintOverview(stdout);
            return kdogg::kExitOk;
        } else if (word == "--") {
            // Steps over the "--" itself, so that the next word is taken as the command even if it
            // begins with a dash.
            ++at;
            break;
        } else {
            return GlobalUsageError("unknown option '" + kdogg::Printable(word) + "'");
        }
    }
    if (at >= words.size()) return GlobalUsageError("no command given");
    const kdogg::Command* command = nullptr;
    for (const kdogg::Command* candidate : kCommands)
        if (words[at] == candidate->line.name) command = candidate;
    if (command == nullptr) return GlobalUsageError("unknown command '" + kdogg::Printable(words[at]) + "'");

    kdogg::Arguments args;
    std::string error;
    // Starts one past the command's name, so the parser sees only what follows it.
    if (!kdogg::ParseArguments(command->line, std::vector<std::string>(words.begin() + at + 1, words.end()), args,
                               error))
        return kdogg::UsageError(command->line, error);
    // Checked before the module is loaded, so help works where no module can be found.
    if (args.Has("help")) {
        kdogg::PrintHelp(stdout, command->line);
        return kdogg::kExitOk;
    }
    // A path given after the command replaces one given before it.
    if (args.Has("module")) modulePath = args.Value("module");
    hostkit::Module module;
    // A command that does without the module still gets the object, but unloaded.
    if (command->loadsModule && !LoadModule(module, modulePath)) return kdogg::kExitFailure;
    // The context holds only references; `module`, `args` and the static command line all live
    // until `run` has returned.
    kdogg::Context context{module, args, command->line};
    return command->run(context);
}
