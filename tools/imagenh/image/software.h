// The name the writers give as the files' Software: the tool and its version.
#ifndef IMAGENH_TOOL_SOFTWARE_H
#define IMAGENH_TOOL_SOFTWARE_H

#include <string>

std::string SoftwareName();

#endif
