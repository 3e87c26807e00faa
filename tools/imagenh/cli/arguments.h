// Command-line parsing shared by the subcommands, as getopt_long parses: long options
// ("--size 10x10", "--size=10x10") shortened to any prefix that names one option,
// single-letter ones bundled and with attached values ("-qv", "-j4", "-qj 4"), options and
// operands in any order, "--" to end options, "-" as an operand. Beyond getopt_long: a
// negative number ("-1") is an operand, as no option is a digit, and an option given twice
// is refused.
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

// False with `why` for an unknown or ambiguous option, a missing or unwanted value, or an
// option given twice.
bool ParseArguments(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs,
                    ParsedArguments& parsed, std::string& why);

// Exit statuses of the tool.
enum ExitStatus { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

#endif
