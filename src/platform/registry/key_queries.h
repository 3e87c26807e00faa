// The registry's keys and values as rows of a hive database. Names compare without
// regard to case (the columns' collation, name_case.h) and keep the case they were made
// with; rows enumerate in the order they were made.
#ifndef IMAGENH_PLATFORM_REGISTRY_KEY_QUERIES_H
#define IMAGENH_PLATFORM_REGISTRY_KEY_QUERIES_H

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

namespace platform::registry {

struct ValueRow {
    int64_t id = 0;
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct KeyRow {
    int64_t id = 0;
    std::string name;
    std::string keyClass;
};

// Where an enumeration stopped: the row at index has this id. version tells whether the
// hive may have changed since (0: nothing to go on).
struct EnumerationCursor {
    uint64_t version = 0;
    DWORD index = 0;
    int64_t id = 0;
};

// Each returns ERROR_SUCCESS or a registry error code. The enumerations start from the
// cursor when it is current (version) and stands at or just before index, so that
// listing n rows in order costs n steps rather than n * n; they leave it at the row found.
LONG KeyExists(sqlite3* db, int64_t key);
LONG FindChild(sqlite3* db, int64_t parent, const std::string& name, int64_t* child);
LONG CreateChild(sqlite3* db, int64_t parent, const std::string& name, const std::string& keyClass,
                 int64_t* child);
LONG ChildAt(sqlite3* db, int64_t parent, DWORD index, uint64_t version, EnumerationCursor& cursor,
             KeyRow* row);
LONG DeleteChildless(sqlite3* db, int64_t key);
LONG ValueAt(sqlite3* db, int64_t key, DWORD index, uint64_t version, EnumerationCursor& cursor,
             ValueRow* row);
LONG FindValue(sqlite3* db, int64_t key, const std::string& name, ValueRow* row);
// Replaces a value's type and data in its place, or adds it at the end.
LONG StoreValue(sqlite3* db, int64_t key, const std::string& name, DWORD type, const BYTE* data,
                DWORD size);
LONG DeleteValue(sqlite3* db, int64_t key, const std::string& name);

} // namespace platform::registry

#endif
