// SQLite's own verdict on a stand-in hive file ("ok" when sound), for the suites that
// check a hive after saves were killed or raced. Stand-in only: suites that include it
// link SQLite.
#ifndef IMAGENH_TEST_HIVE_INTEGRITY_H
#define IMAGENH_TEST_HIVE_INTEGRITY_H

#include <sqlite3.h>

#include <string>

inline std::string HiveIntegrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return verdict;
}

#endif
