#include "registry/hive.h"

#include "registry/statement.h"

#include <sys/stat.h>

namespace platform::registry {

namespace {

// Other processes may hold the write lock for a whole save; wait rather than fail.
constexpr int kBusyTimeoutMilliseconds = 60000;

constexpr const char* kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, class TEXT NOT NULL DEFAULT '',"
    " UNIQUE(parent, name));"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, name));"
    "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'Software');";

int Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

} // namespace

LONG StatusOf(int result) {
    switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

Hive& HiveOf(HiveKind kind) {
    static Hive machine(HiveKind::Machine);
    static Hive user(HiveKind::User);
    return kind == HiveKind::Machine ? machine : user;
}

bool Hive::FileExists() const {
    struct stat status;
    return stat(HivePath(kind_).c_str(), &status) == 0;
}

LONG Hive::Enter(OpenKey& key, Intent intent, sqlite3** db) {
    *db = nullptr;
    bool write = intent == Intent::Create;
    if (!write && (intent == Intent::Modify || (!key.predefined && ChangesHive(key.access))))
        write = transaction_ == Transaction::Write || FileExists();
    LONG status = ERROR_SUCCESS;
    if (write && transaction_ == Transaction::Read)
        status = End();
    if (status == ERROR_SUCCESS && transaction_ == Transaction::None)
        status = write ? BeginWrite() : BeginRead();
    if (status != ERROR_SUCCESS)
        return status;
    Join(key, write);
    *db = db_;
    return ERROR_SUCCESS;
}

void Hive::Join(OpenKey& key, bool asWriter) {
    if (key.transaction != generation_) {
        if (key.writes && abandoned_.count(key.transaction))
            key.broken = true;
        key.transaction = generation_;
        key.writes = false;
        ++members_;
    }
    if (asWriter && !key.writes) {
        key.writes = true;
        ++writers_;
    }
}

LONG Hive::Leave(OpenKey& key) {
    if (transaction_ == Transaction::None || key.transaction != generation_)
        return ERROR_SUCCESS;
    bool wasWriter = key.writes;
    --members_;
    if (wasWriter)
        --writers_;
    key.transaction = 0;
    key.writes = false;
    if (members_ == 0 || (transaction_ == Transaction::Write && wasWriter && writers_ == 0))
        return End();
    return ERROR_SUCCESS;
}

LONG Hive::Flush() {
    return transaction_ == Transaction::Write ? End() : ERROR_SUCCESS;
}

void Hive::Abandon() {
    if (transaction_ != Transaction::Write)
        return;
    Execute(db_, "ROLLBACK");
    abandoned_.insert(generation_);
    transaction_ = Transaction::None;
    members_ = writers_ = 0;
}

void Hive::HandleClosed() {
    if (--handles_ == 0 && transaction_ == Transaction::None)
        Disconnect();
}

LONG Hive::End() {
    int result = Execute(db_, "COMMIT");
    if (result != SQLITE_OK) {
        Execute(db_, "ROLLBACK");
        if (transaction_ == Transaction::Write)
            abandoned_.insert(generation_);
    }
    transaction_ = Transaction::None;
    members_ = writers_ = 0;
    if (handles_ == 0)
        Disconnect();
    return StatusOf(result);
}

LONG Hive::BeginRead() {
    LONG status = ConnectForReading();
    if (status != ERROR_SUCCESS)
        return status;
    bool empty = false;
    status = StatusOf(Execute(db_, "BEGIN"));
    if (status == ERROR_SUCCESS && inFile_)
        status = CheckFile(&empty);
    if (status == ERROR_SUCCESS && empty) {
        // A file without tables yet holds no keys: read it as a missing hive.
        Execute(db_, "ROLLBACK");
        Disconnect();
        status = OpenEmpty();
        if (status == ERROR_SUCCESS)
            status = StatusOf(Execute(db_, "BEGIN"));
    }
    if (status != ERROR_SUCCESS) {
        Execute(db_, "ROLLBACK");
        Disconnect();
        return status;
    }
    transaction_ = Transaction::Read;
    ++generation_;
    return ERROR_SUCCESS;
}

LONG Hive::BeginWrite() {
    if (!inFile_)
        Disconnect();
    LONG status = db_ ? ERROR_SUCCESS : OpenFile(true);
    if (status != ERROR_SUCCESS)
        return status;
    bool empty = false;
    status = StatusOf(Execute(db_, "BEGIN IMMEDIATE"));
    if (status == ERROR_SUCCESS)
        status = CheckFile(&empty);
    if (status == ERROR_SUCCESS && empty)
        status = StatusOf(Execute(db_, kSchema));
    if (status != ERROR_SUCCESS) {
        Execute(db_, "ROLLBACK");
        Disconnect();
        return status;
    }
    transaction_ = Transaction::Write;
    ++generation_;
    return ERROR_SUCCESS;
}

LONG Hive::ConnectForReading() {
    if (db_ && !inFile_ && FileExists())
        Disconnect(); // another process has created the hive since
    if (db_)
        return ERROR_SUCCESS;
    return FileExists() ? OpenFile(false) : OpenEmpty();
}

LONG Hive::OpenFile(bool create) {
    std::string path = HivePath(kind_);
    struct stat status;
    bool fresh = stat(path.c_str(), &status) != 0 || status.st_size == 0;
    if (create && !MakeParentFolders(path))
        return ERROR_CANTWRITE;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    if (result == SQLITE_OK)
        result = Execute(db_, "PRAGMA synchronous=FULL");
    // Only a hive made here is switched to write-ahead logging: an existing file is
    // never written before it has been checked.
    if (result == SQLITE_OK && fresh && create)
        result = Execute(db_, "PRAGMA journal_mode=WAL");
    if (result != SQLITE_OK) {
        Disconnect();
        return StatusOf(result);
    }
    inFile_ = true;
    return ERROR_SUCCESS;
}

LONG Hive::OpenEmpty() {
    int result = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (result == SQLITE_OK)
        result = Execute(db_, kSchema);
    if (result != SQLITE_OK) {
        Disconnect();
        return StatusOf(result);
    }
    inFile_ = false;
    return ERROR_SUCCESS;
}

// A hive file holds exactly the two tables, intact; a file without any table is empty.
LONG Hive::CheckFile(bool* empty) {
    Statement tables(db_, "SELECT count(*), count(CASE WHEN type = 'table'"
                          " AND name IN ('keys', 'vals') THEN 1 END) FROM sqlite_master");
    int result = tables.Step();
    if (result != SQLITE_ROW)
        return StatusOf(result);
    *empty = tables.Number(0) == 0;
    if (*empty)
        return ERROR_SUCCESS;
    if (tables.Number(1) != 2)
        return ERROR_BADDB;
    Statement check(db_, "PRAGMA quick_check");
    result = check.Step();
    if (result != SQLITE_ROW)
        return StatusOf(result);
    return check.Text(0) == "ok" ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

void Hive::Disconnect() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    inFile_ = false;
}

} // namespace platform::registry
