// kdogg - the host tool: drives the kd_ogg_reader module through its exports
// and interface tables only, as any host would.
//
//   kdogg [--module PATH] COMMAND [ARGS]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// Splits the command line into global options and words, picks the command by the first word,
// loads the module if that command needs it, and runs it. One table feeds both the lookup and the
// usage text, so a new row makes a command callable and listed at once. The command's return value
// becomes the exit code of the program.
struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(kdogg::Context&);
    // Rows that leave this out get the module loaded. Only "registry" turns it off, so it must not
    // rely on the module's exports.
    bool loadsModule = true;
};

constexpr Command kCommands[] = {
    {"info", "info FILE [--json]            the stream's format, length, bit rate and description",
     kdogg::RunInfo},
    {"decode", "decode FILE -o OUT.wav [--start FRAME] [--frames N]   decode to a WAV file", kdogg::RunDecode},
    {"tags", "tags FILE [--json]            album, artist, title and every other comment", kdogg::RunTags},
    {"register", "register                      register the module's class in the registry", kdogg::RunRegister},
    {"unregister", "unregister                    remove the module's class from the registry",
     kdogg::RunUnregister},
    {"registry", "registry                      show what the registry holds for the module's class",
     kdogg::RunRegistry, false},
};

int Usage(FILE* out, int code) {
    std::fprintf(out, "usage: kdogg [--module PATH] COMMAND [ARGS]\n       kdogg --version\n\ncommands:\n");
    for (const Command& command : kCommands) std::fprintf(out, "  %s\n", command.synopsis);
    std::fprintf(out,
                 "\nThe module is found at --module PATH, $KDOGG_MODULE, beside kdogg, or in\n"
                 "../lib/kaldo/plugins below kdogg's folder. The registry is the file\n"
                 "$KD_REGISTRY_FILE, else $XDG_CONFIG_HOME/kaldo/registry.db, else\n"
                 "~/.config/kaldo/registry.db.\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modulePath;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // Accepted at any position, even after the command, and the last one wins. Without a path
        // after it, the word falls through and is kept like any other.
        if (word == "--module" && i + 1 < argc) {
            modulePath = argv[++i];
        } else if (word == "--version" && words.empty()) {
            std::printf("kdogg %s\n", KD_PROJECT_VERSION);
            return kdogg::kExitOk;
        } else if ((word == "--help" || word == "-h") && words.empty()) {
            return Usage(stdout, kdogg::kExitOk);
        } else {
            words.push_back(word);
        }
    }
    // A missing command is an error, so the help goes to standard error with code 2, whereas
    // --help prints it to standard output with code 0.
    if (words.empty()) return Usage(stderr, kdogg::kExitUsage);
    const Command* command = nullptr;
    for (const Command& candidate : kCommands)
        if (words[0] == candidate.name) command = &candidate;
    if (command == nullptr) {
        std::fprintf(stderr, "kdogg: unknown command '%s'\n", words[0].c_str());
        return Usage(stderr, kdogg::kExitUsage);
    }
    // Declared before the context, which only refers to it, so it outlives the whole run of the
    // command.
    hostkit::Module module;
    if (command->loadsModule) {
        if (modulePath.empty()) modulePath = hostkit::DefaultModulePath();
        std::string error;
        if (!module.Load(modulePath, &error)) return kdogg::Fail("cannot load the module: " + error);
    }
    // The command's name is dropped: "--module x.so info a.ogg --json" leaves "a.ogg" and "--json"
    // as arguments.
    kdogg::Context context{module, std::vector<std::string>(words.begin() + 1, words.end())};
    return command->run(context);
}
