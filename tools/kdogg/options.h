// options.h - the host tool's command line: GNU-style options (--name VALUE,
// --name=VALUE, -x VALUE, -xVALUE, flags), "--" to end them, and each
// command's usage and help printed from the one description that the
// parser reads too.
#ifndef KD_TOOLS_KDOGG_OPTIONS_H
#define KD_TOOLS_KDOGG_OPTIONS_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kdogg {

struct Option {
    const char* name;   // the long name, without "--"
    char letter;        // the short form, or 0
    const char* value;  // what its value is called ("FILE"), or null for a flag
    const char* help;
};

// A command as the user sees it: its name, operands, options and help.
struct CommandLine {
    const char* name;
    const char* synopsis;  // what follows the name in the usage: "[--json] FILE..."
    const char* summary;   // one sentence for the help and the command list
    std::vector<Option> options;
    int minOperands = 0;
    int maxOperands = 0;  // -1: no limit
};

// The options and operands given to a command. Values are UTF-8 text as
// typed; a flag given is present with an empty value.
class Arguments {
public:
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    const std::string& Value(const std::string& name) const;
    const std::vector<std::string>& Operands() const { return operands_; }

private:
    friend bool ParseArguments(const CommandLine&, const std::vector<std::string>&, Arguments&, std::string&);
    std::map<std::string, std::string> values_;
    std::vector<std::string> operands_;
};

// Reads a command's words (those after its name). Besides the command's own
// options every command takes --help (-h) and the global --module PATH.
// A word after "--", or "-" alone, is an operand. False with a one-line
// message on a usage error; --help, once seen, ends the parse successfully.
bool ParseArguments(const CommandLine& command, const std::vector<std::string>& words, Arguments& out,
                    std::string& error);

// "usage: kdogg NAME SYNOPSIS", and the command's help: usage, summary and
// every option.
void PrintUsage(std::FILE* out, const CommandLine& command);
void PrintHelp(std::FILE* out, const CommandLine& command);

}  // namespace kdogg

#endif
