// imagenh: a scanner driver's pipeline on image files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/help.h"
#include "commands/commands.h"

#ifndef IMAGENH_VERSION
#define IMAGENH_VERSION "unknown"
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Pages and their lines of bands go to mappings of their own, given back as each page
    // is freed. Left to itself, glibc raises this threshold when the first such block is
    // freed and keeps the next page's in its heap after it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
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
