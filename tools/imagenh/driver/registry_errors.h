// Registry result codes in the user's words.
#ifndef IMAGENH_TOOL_REGISTRY_ERRORS_H
#define IMAGENH_TOOL_REGISTRY_ERRORS_H

#include <string>

#include "win32.h"

// Words for the codes the registry gives, such as "not found"; the rarer ones keep their
// number after the words for whoever looks into them, "the registry hive is damaged or
// is not a database (error 1015)"; any other code is "registry error N".
std::string RegistryErrorText(LSTATUS status);

#endif
