/*
 * Queries the colour system for its directory and joins paths after a length check.
 */
#include "icm/color_paths.h"

void GetColorDirectory(char (&directory)[MAX_PATH]) {
    directory[0] = '\0';
    DWORD size = MAX_PATH;
    if (!GetColorDirectoryA(nullptr, directory, &size))
        directory[0] = '\0';
}

bool JoinColorPath(char* path, const char* directory, const char* name) {
    // With MAX_PATH at 260, lengths 200 and 58 just fit: 259 characters plus the null.
    if (lstrlenA(directory) + 1 + lstrlenA(name) > MAX_PATH - 1)
        return false;
    wsprintfA(path, "%s\\%s", directory, name);
    return true;
}
