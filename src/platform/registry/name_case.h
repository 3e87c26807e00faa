// How registry names compare: without regard to letter case, for the 8-bit text that
// the ANSI functions take read as Windows-1252, so that "É" and "é" name one key.
#ifndef IMAGENH_PLATFORM_REGISTRY_NAME_CASE_H
#define IMAGENH_PLATFORM_REGISTRY_NAME_CASE_H

#include <sqlite3.h>

namespace platform::registry {

// The lower-case form of one Windows-1252 character.
unsigned char FoldCase(unsigned char c);

// Makes the NOCASE collation of db, which the hive's name columns use, compare by
// FoldCase; an SQLite result code.
int UseNameCase(sqlite3* db);

} // namespace platform::registry

#endif
