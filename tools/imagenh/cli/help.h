// The help texts of the tool and its subcommands (docs/imagenh.1 says the same).
#ifndef IMAGENH_TOOL_HELP_H
#define IMAGENH_TOOL_HELP_H

#include <string>

// The help of a subcommand, or of the tool for an empty or unknown name.
const char* HelpText(const std::string& command);
// Prints the help on standard output; returns 0.
int PrintHelp(const std::string& command);
// Prints "imagenh COMMAND: WHY" and a pointer to --help on standard error; returns 2.
int UsageError(const std::string& command, const std::string& why);

#endif
