// Command-line parsing shared by the subcommands: GNU-style long options ("--size 10x10" or
// "--size=10x10"), single-letter ones ("-o DIR"), "--" to end options, "-" as an operand.
#ifndef IMAGENH_TOOL_ARGUMENTS_H
#define IMAGENH_TOOL_ARGUMENTS_H

#include <map>
#include <string>
#include <vector>

struct OptionSpec {
    const char* longName; // without the dashes
    char shortName;       // 0 when none
    bool takesValue;
};

struct ParsedArguments {
    std::map<std::string, std::string> values; // by long name; a flag maps to ""
    std::vector<std::string> operands;

    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Value(const std::string& name) const {
        auto found = values.find(name);
        return found == values.end() ? "" : found->second;
    }
};

// False with `why` for an unknown option, a missing value or an option given twice.
bool ParseArguments(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs,
                    ParsedArguments& parsed, std::string& why);

// Exit statuses of the tool.
enum ExitStatus { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

#endif
