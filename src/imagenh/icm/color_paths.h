// Paths in the colour directory. A path buffer is MAX_PATH bytes; a joined path that
// would not fit is refused, never cut, since a cut path names another file.
#ifndef IMAGENH_ICM_COLOR_PATHS_H
#define IMAGENH_ICM_COLOR_PATHS_H

#include "win32.h"

// The colour directory as the colour system reports it; empty when it cannot.
void GetColorDirectory(char (&directory)[MAX_PATH]);

// Writes directory, "\" and name into path (MAX_PATH bytes). False, path untouched,
// when the result would be longer than MAX_PATH - 1 characters.
bool JoinColorPath(char* path, const char* directory, const char* name);

#endif
