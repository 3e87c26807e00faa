// The registry's keys and values as rows of a hive database. Names compare without
// regard to ASCII case (the columns' collation) and keep the case they were made with;
// rows enumerate in the order they were made.
#ifndef IMAGENH_PLATFORM_REGISTRY_KEY_QUERIES_H
#define IMAGENH_PLATFORM_REGISTRY_KEY_QUERIES_H

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

namespace platform::registry {

struct ValueRow {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct KeyRow {
    int64_t id = 0;
    std::string name;
    std::string keyClass;
};

// Each returns ERROR_SUCCESS or a registry error code.
LONG KeyExists(sqlite3* db, int64_t key);
LONG FindChild(sqlite3* db, int64_t parent, const std::string& name, int64_t* child);
LONG CreateChild(sqlite3* db, int64_t parent, const std::string& name, const std::string& keyClass,
                 int64_t* child);
LONG ChildAt(sqlite3* db, int64_t parent, DWORD index, KeyRow* row);
LONG DeleteChildless(sqlite3* db, int64_t key);
LONG ValueAt(sqlite3* db, int64_t key, DWORD index, ValueRow* row);
LONG FindValue(sqlite3* db, int64_t key, const std::string& name, ValueRow* row);
// Replaces a value's type and data in its place, or adds it at the end.
LONG StoreValue(sqlite3* db, int64_t key, const std::string& name, DWORD type, const BYTE* data,
                DWORD size);
LONG DeleteValue(sqlite3* db, int64_t key, const std::string& name);

} // namespace platform::registry

#endif
