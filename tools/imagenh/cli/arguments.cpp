/*
 * Sorts a list of arguments into option values and operands, guided by a table of option
 * specifications. ParseArguments walks the list and hands each option to ParseLong or ParseShort,
 * which look it up, fetch its value and record it through Store. The index is passed by reference
 * all the way down, so an option that takes the next argument as its value also moves the walk
 * past it. The first error stops parsing and leaves its text in `why`; what was stored before it
 * remains in `parsed`.
 */
#include "arguments.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// The option a long name names: itself, or the one option it is a prefix of.
const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, const std::string& name,
                           std::string& why) {
    std::vector<const OptionSpec*> prefixed;
    for (const OptionSpec& spec : specs) {
        // An exact match wins at once, even when the name is also a prefix of a longer option, so
        // such a name is never ambiguous.
        if (name == spec.longName)
            return &spec;
        if (std::strncmp(spec.longName, name.c_str(), name.size()) == 0)
            prefixed.push_back(&spec);
    }
    if (prefixed.size() == 1)
        return prefixed.front();
    if (prefixed.empty()) {
        why = "unknown option '--" + name + "'";
    } else {
        why = "option '--" + name + "' is ambiguous:";
        for (const OptionSpec* spec : prefixed)
            why += std::string(" --") + spec->longName;
    }
    return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& specs, char name) {
    // A `shortName` of 0 marks an option without a letter and must not match.
    for (const OptionSpec& spec : specs)
        if (spec.shortName && spec.shortName == name)
            return &spec;
    return nullptr;
}

bool Store(const OptionSpec& spec, const std::string& value, ParsedArguments& parsed,
           std::string& why) {
    // Values are keyed by long name, so the short and long spellings of one option count as the
    // same when looking for repeats.
    const std::string name = spec.longName;
    if (parsed.values.count(name)) {
        why = "option --" + name + " given twice";
        return false;
    }
    parsed.values[name] = value;
    return true;
}

// The value of an option that takes one and has none attached: the next argument,
// whatever it looks like.
bool NextValue(const OptionSpec& spec, const std::vector<std::string>& arguments, size_t& i,
               std::string& value, std::string& why) {
    if (i + 1 >= arguments.size()) {
        why = std::string("option --") + spec.longName + " needs a value";
        return false;
    }
    // Advancing the caller's index keeps the value from being parsed again. Even "--" or "-x" is
    // taken as a value here.
    value = arguments[++i];
    return true;
}

bool ParseLong(const std::vector<std::string>& arguments, size_t& i,
               const std::vector<OptionSpec>& specs, ParsedArguments& parsed, std::string& why) {
    const std::string& argument = arguments[i];
    // Only the first '=' separates, so the value may contain more of them.
    const size_t equals = argument.find('=');
    // The length passed to substr leaves out the two dashes: in "--size=10x10" the '=' is at 6, so
    // 4 characters give "size". Without '=' the length is npos, which takes the rest.
    const OptionSpec* spec =
        FindLong(specs, argument.substr(2, equals == std::string::npos ? equals : equals - 2), why);
    if (!spec)
        return false;
    std::string value;
    if (equals != std::string::npos) {
        if (!spec->takesValue) {
            why = std::string("option --") + spec->longName + " takes no value";
            return false;
        }
        // "--size=" stores an empty value and doesn't reach for the next argument.
        value = argument.substr(equals + 1);
    } else if (spec->takesValue && !NextValue(*spec, arguments, i, value, why)) {
        return false;
    }
    return Store(*spec, value, parsed, why);
}

// "-abc" is -a -b -c; the first that takes a value takes the rest ("-j4"), or the next
// argument when nothing is left.
bool ParseShort(const std::vector<std::string>& arguments, size_t& i,
                const std::vector<OptionSpec>& specs, ParsedArguments& parsed, std::string& why) {
    const std::string& argument = arguments[i];
    for (size_t at = 1; at < argument.size(); ++at) {
        const OptionSpec* spec = FindShort(specs, argument[at]);
        if (!spec) {
            why = std::string("unknown option '-") + argument[at] + "'";
            return false;
        }
        if (!spec->takesValue) {
            if (!Store(*spec, "", parsed, why))
                return false;
            continue;
        }
        // In "-qj4" the flag q is stored first, then j takes "4". An empty rest means that the
        // letter was the last one, so the next argument is used.
        std::string value = argument.substr(at + 1);
        if (value.empty() && !NextValue(*spec, arguments, i, value, why))
            return false;
        return Store(*spec, value, parsed, why);
    }
    return true;
}

} // namespace

bool ParseArguments(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs,
                    ParsedArguments& parsed, std::string& why) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // No option is a digit, so a negative number can only be an operand.
        const bool number =
            argument.size() > 1 && argument[0] == '-' && std::isdigit(uint8_t(argument[1]));
        // The size test lets "-" and an empty argument through as operands, and also guards the
        // look at argument[1] further down.
        if (optionsEnded || number || argument.size() < 2 || argument[0] != '-') {
            parsed.operands.push_back(argument);
        } else if (argument == "--") {
            // The marker itself isn't kept, but a second "--" becomes an operand.
            optionsEnded = true;
        } else if (argument[1] == '-' ? !ParseLong(arguments, i, specs, parsed, why)
                                      : !ParseShort(arguments, i, specs, parsed, why)) {
            return false;
        }
    }
    return true;
}
