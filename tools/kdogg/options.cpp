// options.cpp - see options.h.
#include "options.h"

namespace kdogg {
namespace {

// Turns a command's words into options and operands, and prints the usage and help text from the
// same CommandLine description. ParseArguments walks the words once, resolves each option through
// FindLong or FindShort, stores values under the long name, and checks the operand count at the
// end. The two options here are shared by all commands, so they are searched after the command's
// own list and appended to its help.
const Option kHelp = {"help", 'h', nullptr, "show this help and exit"};
const Option kModule = {"module", 0, "PATH", "load the module from PATH"};

// Matches the whole name, so abbreviations are not accepted. The result points into
// command.options or at a constant here, so it stays valid while the command's list is unchanged.
const Option* FindLong(const CommandLine& command, const std::string& name) {
    for (const Option& option : command.options)
        if (name == option.name) return &option;
    if (name == kHelp.name) return &kHelp;
    if (name == kModule.name) return &kModule;
    return nullptr;
}

const Option* FindShort(const CommandLine& command, char letter) {
    for (const Option& option : command.options)
        if (option.letter == letter) return &option;
    return letter == kHelp.letter ? &kHelp : nullptr;
}

std::string Spelling(const Option& option) { return std::string("--") + option.name; }

}  // namespace

// Returns a reference, so an absent name needs an object that outlives the call: the static empty
// string. A flag that was given also yields an empty string; Has tells the two apart.
const std::string& Arguments::Value(const std::string& name) const {
    static const std::string kNone;
    auto found = values_.find(name);
    return found == values_.end() ? kNone : found->second;
}

bool ParseArguments(const CommandLine& command, const std::vector<std::string>& words, Arguments& out,
                    std::string& error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The size test makes an empty word and a lone "-" operands, and guarantees that word[1]
        // below exists.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            out.operands_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const Option* option = nullptr;
        std::string value;
        bool attached = false;
        if (word[1] == '-') {
            std::size_t equals = word.find('=');
            // For "--json=x" the '=' is at index 6, so the name is the 4 characters from index 2.
            // Without '=' it runs to the end of the word.
            std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            option = FindLong(command, name);
            if (option == nullptr) {
                error = "unknown option '--" + name + "'";
                return false;
            }
            if (equals != std::string::npos) {
                if (option->value == nullptr) {
                    error = "option '" + Spelling(*option) + "' takes no value";
                    return false;
                }
                // Splits at the first '=', so "--module=a=b" gives "a=b". "--module=" gives an
                // empty value that still counts as attached, so the next word is not consumed.
                value = word.substr(equals + 1);
                attached = true;
            }
        } else {
            option = FindShort(command, word[1]);
            if (option == nullptr) {
                error = std::string("unknown option '-") + word[1] + "'";
                return false;
            }
            // Short flags cannot be bundled: the rest of the word is a value, so "-hx" is an
            // error.
            if (word.size() > 2) {
                if (option->value == nullptr) {
                    error = "option '-" + std::string(1, word[1]) + "' takes no value";
                    return false;
                }
                value = word.substr(2);
                attached = true;
            }
        }
        // Returns before the operand count is checked, so --help succeeds without a file. Errors
        // in earlier words have already ended the parse.
        if (option == &kHelp) {
            out.values_[kHelp.name] = std::string();
            return true;
        }
        if (option->value != nullptr && !attached) {
            if (i + 1 >= words.size()) {
                error = "option '" + Spelling(*option) + "' needs " + option->value;
                return false;
            }
            // The next word is taken whatever it looks like, even "--" or another option, and the
            // increment keeps the loop from reading it again.
            value = words[++i];
        }
        // A repeated option keeps its last value.
        out.values_[option->name] = value;
    }
    // Counts what is in `out`, which is not cleared here, so callers pass a fresh Arguments.
    const int count = static_cast<int>(out.operands_.size());
    if (count < command.minOperands) {
        error = command.minOperands == 1 ? "no file given" : "too few operands";
        return false;
    }
    if (command.maxOperands >= 0 && count > command.maxOperands) {
        // With a maximum of 1 and operands "a" and "b", operands_[1] names "b", the first one too
        // many.
        error = command.maxOperands == 0
                    ? std::string(command.name) + " takes no arguments"
                    : "'" + out.operands_[command.maxOperands] + "': " + command.name + " takes " +
                          std::to_string(command.maxOperands) + " file" + (command.maxOperands == 1 ? "" : "s");
        return false;
    }
    return true;
}

void PrintUsage(std::FILE* out, const CommandLine& command) {
    std::fprintf(out, "usage: kdogg %s%s%s\n", command.name, *command.synopsis ? " " : "", command.synopsis);
}

void PrintHelp(std::FILE* out, const CommandLine& command) {
    PrintUsage(out, command);
    std::fprintf(out, "\n%s\n\noptions:\n", command.summary);
    std::vector<const Option*> all;
    for (const Option& option : command.options) all.push_back(&option);
    all.push_back(&kModule);
    all.push_back(&kHelp);
    for (const Option* option : all) {
        // Four spaces take the width of "-h, ", so the long names line up whether or not there is
        // a short form.
        std::string names = option->letter ? std::string("-") + option->letter + ", " : std::string("    ");
        names += Spelling(*option);
        if (option->value) names += std::string(" ") + option->value;
        std::fprintf(out, "  %-22s %s\n", names.c_str(), option->help);
    }
}

}  // namespace kdogg
