/*
 * Runs a command whose first operand names an action, driven by the table of actions that the
 * caller passes. The checks go from general to particular: options, --help, the action's name, its
 * number of operands, then options that belong to other actions. The first one that fails ends in
 * UsageError, so an action's `run` starts only with operands and options that fit it.
 */
#include "commands/actions.h"

#include <algorithm>

#include "cli/console.h"
#include "cli/help.h"

namespace {

// Counted(1, 1) gives "1 argument", (0, 1) "0 or 1 argument" and (1, 3) "1 to 3 arguments": the
// noun follows the larger number.
std::string Counted(size_t least, size_t most) {
    std::string count = std::to_string(least);
    if (most != least)
        count += most == least + 1 ? " or " + std::to_string(most) : " to " + std::to_string(most);
    return count + (most == 1 ? " argument" : " arguments");
}

// "list, get or set".
std::string Names(const std::vector<Action>& actions) {
    std::string names;
    for (size_t i = 0; i < actions.size(); ++i)
        names += (i == 0                    ? ""
                  : i + 1 == actions.size() ? " or "
                                            : ", ") +
                 std::string(actions[i].name);
    return names;
}

} // namespace

int RunActions(const char* command, const std::vector<std::string>& arguments,
               std::vector<OptionSpec> options, const std::vector<ActionOption>& limited,
               const std::vector<Action>& actions) {
    // `options` is the caller's list taken by value, so these additions stay local.
    options.push_back({"help", 'h', false});
    options.push_back({"quiet", 'q', false});
    ParsedArguments parsed;
    std::string why;
    if (!ParseArguments(arguments, options, parsed, why))
        return UsageError(command, why);
    if (parsed.Has("help"))
        return PrintHelp(command);
    Console::Configure(parsed.Has("quiet"));
    const std::vector<std::string>& operands = parsed.operands;
    std::string name = operands.empty() ? "" : operands[0];
    auto action = std::find_if(actions.begin(), actions.end(),
                               [&](const Action& known) { return name == known.name; });
    if (action == actions.end())
        return UsageError(command, name.empty() ? "needs " + Names(actions)
                                                : "unknown action '" + name + "'");
    // Cannot wrap below zero: without operands the name is empty and has matched no action above.
    // This relies on no action having an empty name.
    size_t count = operands.size() - 1;
    if (count < action->least || count > action->most)
        return UsageError(command, name + " takes " + Counted(action->least, action->most) +
                                       "; usage: imagenh " + command + " " + name + " " +
                                       action->form);
    // An option that `limited` does not mention is accepted with any action.
    for (const ActionOption& option : limited) {
        const std::vector<std::string>& with = option.actions;
        if (parsed.Has(option.option) && std::find(with.begin(), with.end(), name) == with.end()) {
            std::string list;
            for (size_t i = 0; i < with.size(); ++i)
                list += (i == 0 ? "" : i + 1 == with.size() ? " or " : ", ") + with[i];
            return UsageError(command, "--" + std::string(option.option) + " goes with " + list);
        }
    }
    return action->run(parsed, std::vector<std::string>(operands.begin() + 1, operands.end()));
}
