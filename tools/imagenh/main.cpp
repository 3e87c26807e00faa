// imagenh: a scanner driver's pipeline on image files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/help.h"
#include "commands/commands.h"

#ifndef IMAGENH_VERSION
#define IMAGENH_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 1 ? 2 : 1), argv + argc);
    std::string command = argc > 1 ? argv[1] : "";
    static const struct {
        const char* name;
        int (*run)(const std::vector<std::string>&);
    } commands[] = {{"scale", RunScale},
                    {"match", RunMatch},
                    {"process", RunProcess},
                    {"settings", RunSettings},
                    {"profiles", RunProfiles}};
    for (const auto& entry : commands)
        if (command == entry.name)
            return entry.run(arguments);
    if (command == "--help" || command == "-h" || command == "help")
        return PrintHelp(arguments.empty() ? "" : arguments[0]);
    if (command == "--version") {
        std::printf("imagenh %s\n", IMAGENH_VERSION);
        return 0;
    }
    return UsageError("",
                      command.empty() ? "no command given" : "unknown command '" + command + "'");
}
