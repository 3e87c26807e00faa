// imagenh: a scanner driver's pipeline on image files.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/help.h"
#include "cli/standard_streams.h"
#include "commands/commands.h"
#include "io/temporary_file.h"

#ifndef IMAGENH_VERSION
#define IMAGENH_VERSION "unknown"
#endif

namespace {

int RunCommand(int argc, char** argv) {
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

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Pages and their lines of bands go to mappings of their own, given back as each page
    // is freed. Left to itself, glibc raises this threshold when the first such block is
    // freed and keeps the next page's in its heap after it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    HoldStandardDescriptors();
    RemoveTemporaryFilesOnSignals();
    int status;
    try {
        status = RunCommand(argc, argv);
    } catch (const std::bad_alloc&) {
        // The jobs catch their own; this is what a command's own work ran out of.
        Console::Error("", "not enough memory");
        status = kExitFailure;
    }
    return CloseStandardOutput(status);
}
