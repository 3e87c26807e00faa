#include "registry/statement.h"

#include <map>

namespace platform::registry {

namespace {

// Statements not in use, per connection and SQL text. The registry's lock guards them.
std::map<sqlite3*, std::map<std::string, sqlite3_stmt*>>& Kept() {
    static std::map<sqlite3*, std::map<std::string, sqlite3_stmt*>> kept;
    return kept;
}

} // namespace

sqlite3_stmt* TakeStatement(sqlite3* db, const std::string& sql, int* result) {
    auto connection = Kept().find(db);
    if (connection != Kept().end()) {
        auto found = connection->second.find(sql);
        if (found != connection->second.end()) {
            sqlite3_stmt* statement = found->second;
            connection->second.erase(found);
            *result = SQLITE_OK;
            return statement;
        }
    }
    sqlite3_stmt* statement = nullptr;
    *result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    return statement;
}

void KeepStatement(sqlite3* db, const std::string& sql, sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // A second statement of the same text, in use at the same time, is not kept.
    if (!Kept()[db].emplace(sql, statement).second)
        sqlite3_finalize(statement);
}

void ForgetStatements(sqlite3* db) {
    auto connection = Kept().find(db);
    if (connection == Kept().end())
        return;
    for (auto& entry : connection->second)
        sqlite3_finalize(entry.second);
    Kept().erase(connection);
}

} // namespace platform::registry
