// A prepared SQL statement whose values are only ever bound, never spliced into the text.
// Statements are kept per connection between uses, so that a registry call does not
// compile its SQL again; ForgetStatements finalizes a connection's before it closes.
#ifndef IMAGENH_PLATFORM_REGISTRY_STATEMENT_H
#define IMAGENH_PLATFORM_REGISTRY_STATEMENT_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace platform::registry {

// A kept statement of db for sql, or one newly prepared; *result is SQLite's result.
sqlite3_stmt* TakeStatement(sqlite3* db, const std::string& sql, int* result);
// Keeps a statement, reset, for the next use of sql on db.
void KeepStatement(sqlite3* db, const std::string& sql, sqlite3_stmt* statement);
void ForgetStatements(sqlite3* db);

class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) : db_(db), sql_(sql) {
        statement_ = TakeStatement(db, sql_, &result_);
    }
    ~Statement() {
        if (statement_)
            KeepStatement(db_, sql_, statement_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int64_t number) {
        if (result_ == SQLITE_OK)
            result_ = sqlite3_bind_int64(statement_, ++bound_, number);
        return *this;
    }
    Statement& Bind(const std::string& text) {
        if (result_ == SQLITE_OK)
            result_ = sqlite3_bind_text(statement_, ++bound_, text.data(),
                                        static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // A blob, never SQL null: empty data stays an empty value.
    Statement& BindBytes(const void* bytes, size_t size) {
        if (result_ == SQLITE_OK)
            result_ = size
                          ? sqlite3_bind_blob64(statement_, ++bound_, bytes, size, SQLITE_TRANSIENT)
                          : sqlite3_bind_zeroblob(statement_, ++bound_, 0);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        if (result_ != SQLITE_OK && result_ != SQLITE_ROW)
            return result_;
        result_ = sqlite3_step(statement_);
        return result_;
    }

    int64_t Number(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }
    const void* Bytes(int column) const { return sqlite3_column_blob(statement_, column); }
    size_t Size(int column) const {
        return static_cast<size_t>(sqlite3_column_bytes(statement_, column));
    }

  private:
    sqlite3* db_;
    std::string sql_;
    sqlite3_stmt* statement_ = nullptr;
    int result_ = SQLITE_OK;
    int bound_ = 0;
};

} // namespace platform::registry

#endif
