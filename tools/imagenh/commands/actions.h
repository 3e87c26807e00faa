// The commands made of actions ("imagenh settings list KEY", "imagenh profiles show
// FILE"): one parse of the options, one check of each action's operands and options,
// one set of usage messages.
#ifndef IMAGENH_TOOL_ACTIONS_H
#define IMAGENH_TOOL_ACTIONS_H

#include <functional>
#include <string>
#include <vector>

#include "cli/arguments.h"

struct Action {
    const char* name;
    size_t least, most; // operands after the action's name
    const char* form;   // those operands for the usage message, e.g. "KEY NAME"
    // The operands after the action's name; returns the exit status.
    std::function<int(const ParsedArguments& parsed, const std::vector<std::string>& operands)> run;
};

// An option that goes with some actions only.
struct ActionOption {
    const char* option;
    std::vector<std::string> actions;
};

// Parses arguments with options (--help and --quiet are added), then runs the action
// that the first operand names.
int RunActions(const char* command, const std::vector<std::string>& arguments,
               std::vector<OptionSpec> options, const std::vector<ActionOption>& limited,
               const std::vector<Action>& actions);

#endif
