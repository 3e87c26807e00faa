// The subcommands; each takes the arguments after its name and returns the exit status.
#ifndef IMAGENH_TOOL_COMMANDS_H
#define IMAGENH_TOOL_COMMANDS_H

#include <string>
#include <vector>

int RunScale(const std::vector<std::string>& arguments);
int RunMatch(const std::vector<std::string>& arguments);
int RunProcess(const std::vector<std::string>& arguments);
int RunSettings(const std::vector<std::string>& arguments);
int RunProfiles(const std::vector<std::string>& arguments);

#endif
