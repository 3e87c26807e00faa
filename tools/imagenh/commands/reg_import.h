// imagenh settings import: a .reg file applied all or nothing.
//
// The whole file is read, parsed and checked first; then every edit runs in one registry
// transaction over both hives, committed at the end, so a failure or a kill part-way
// leaves both hives as they were. The two hives commit one after the other, the machine
// hive first: a kill between the two commits, or a user hive whose commit fails, leaves
// the machine hive's part in and the user hive's part out.
#ifndef IMAGENH_TOOL_REG_IMPORT_H
#define IMAGENH_TOOL_REG_IMPORT_H

#include <string>

struct ImportOptions {
    bool force = false;  // may delete the device tree or a key above it
    bool dryRun = false; // lists what the import would create, change and delete, and rolls back
};

int ImportRegFile(const std::string& source, const ImportOptions& options);

#endif
