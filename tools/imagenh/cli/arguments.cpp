#include "arguments.h"

#include <cctype>
#include <cstdint>

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, const std::string& name) {
    for (const OptionSpec& spec : specs)
        if (name == spec.longName)
            return &spec;
    return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& specs, char name) {
    for (const OptionSpec& spec : specs)
        if (spec.shortName && spec.shortName == name)
            return &spec;
    return nullptr;
}

} // namespace

bool ParseArguments(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs,
                    ParsedArguments& parsed, std::string& why) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A negative number is a value, not an option.
        bool number =
            argument.size() > 1 && argument[0] == '-' && std::isdigit(uint8_t(argument[1]));
        if (optionsEnded || number || argument == "-" || argument.empty() || argument[0] != '-') {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* spec;
        std::string value;
        bool inlineValue = false;
        if (argument[1] == '-') {
            size_t equals = argument.find('=');
            spec = FindLong(specs,
                            argument.substr(2, equals == std::string::npos ? equals : equals - 2));
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
                inlineValue = true;
            }
        } else {
            spec = FindShort(specs, argument[1]);
            if (argument.size() > 2) {
                value = argument.substr(2);
                inlineValue = true;
            }
        }
        if (!spec) {
            why = "unknown option '" + argument + "'";
            return false;
        }
        std::string name = spec->longName;
        if (spec->takesValue && !inlineValue) {
            if (i + 1 >= arguments.size()) {
                why = "option --" + name + " needs a value";
                return false;
            }
            value = arguments[++i];
        } else if (!spec->takesValue && inlineValue) {
            why = "option --" + name + " takes no value";
            return false;
        }
        if (parsed.values.count(name)) {
            why = "option --" + name + " given twice";
            return false;
        }
        parsed.values[name] = value;
    }
    return true;
}
