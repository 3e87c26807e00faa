#include "registry/hive.h"

#include "registry/name_case.h"
#include "registry/statement.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {

namespace {

// Other processes may hold the write lock for a whole save; wait rather than fail,
// looking again every millisecond: a save holds the lock for a few only, and SQLite's
// own waits grow to 100 ms, which readers and writers sharing the rollback journal
// would spend idle.
constexpr int kBusyTimeoutMilliseconds = 60000;

int WaitForLock(void*, int attempts) {
    if (attempts >= kBusyTimeoutMilliseconds)
        return 0;
    usleep(1000);
    return 1;
}

// Key ids are never used again, so that a handle to a deleted key cannot reach a key
// made later. Names compare with the NOCASE collation, which each connection replaces
// by the 8-bit text rule (name_case.h).
#define IMAGENH_KEYS_COLUMNS                                                                       \
    "(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"                              \
    " name TEXT NOT NULL COLLATE NOCASE, class TEXT NOT NULL DEFAULT '', UNIQUE(parent, name))"

constexpr const char* kSchema =
    "CREATE TABLE keys" IMAGENH_KEYS_COLUMNS ";"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, name));"
    "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'Software');";

// Hives made when key ids could be used again get the table above at their first write.
constexpr const char* kKeysWithoutReuse =
    "CREATE TABLE keys_kept" IMAGENH_KEYS_COLUMNS ";"
    "INSERT INTO keys_kept SELECT id, parent, name, class FROM keys;"
    "DROP TABLE keys;"
    "ALTER TABLE keys_kept RENAME TO keys;";

#undef IMAGENH_KEYS_COLUMNS

// Enumeration walks these in order; hives made before they existed get them at their
// first write.
constexpr const char* kOrderIndexes = "CREATE INDEX IF NOT EXISTS keys_order ON keys(parent, id);"
                                      "CREATE INDEX IF NOT EXISTS vals_order ON vals(key, id);";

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

bool Hive::FileWritable() const {
    return access(HivePath(kind_).c_str(), W_OK) == 0;
}

LONG Hive::Enter(OpenKey& key, Intent intent, sqlite3** db) {
    *db = nullptr;
    // A handle that may write reads inside a write transaction, unless this process
    // cannot write the file at all.
    bool write = intent == Intent::Create;
    if (!write && intent == Intent::Modify)
        write = transaction_ == Transaction::Write || FileExists();
    else if (!write && !key.predefined && ChangesHive(key.access))
        write = transaction_ == Transaction::Write || (FileExists() && FileWritable());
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

bool Hive::Lost(OpenKey& key) {
    if (key.writes && abandoned_.count(key.transaction))
        key.broken = true;
    return key.broken;
}

void Hive::Join(OpenKey& key, bool asWriter) {
    if (key.transaction != generation_) {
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
    if (handles_ == 0)
        Disconnect();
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
    } else if (transaction_ == Transaction::Write) {
        // Hives made with write-ahead logging move to the rollback journal, which
        // readers without write rights can share; it needs the file to itself, so it
        // may have to wait for a later commit.
        Execute(db_, "PRAGMA journal_mode=DELETE");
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
        status = CheckFile(false, &empty);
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
    if (readOnly_)
        return ERROR_ACCESS_DENIED;
    bool empty = false;
    status = StatusOf(Execute(db_, "BEGIN IMMEDIATE"));
    if (status == ERROR_SUCCESS)
        status = CheckFile(true, &empty);
    if (status == ERROR_SUCCESS && empty)
        status = StatusOf(Execute(db_, kSchema));
    if (status == ERROR_SUCCESS)
        status = Upgrade();
    if (status != ERROR_SUCCESS) {
        Execute(db_, "ROLLBACK");
        Disconnect();
        return status;
    }
    transaction_ = Transaction::Write;
    ++generation_;
    return ERROR_SUCCESS;
}

LONG Hive::Upgrade() {
    bool reusesIds = false;
    {
        // Finished before the tables change: a table cannot be dropped under a statement.
        Statement sequence(db_,
                           "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'");
        int result = sequence.Step();
        if (result != SQLITE_ROW)
            return StatusOf(result);
        reusesIds = sequence.Number(0) == 0;
    }
    int result = reusesIds ? Execute(db_, kKeysWithoutReuse) : SQLITE_OK;
    if (result == SQLITE_OK)
        result = Execute(db_, kOrderIndexes);
    return StatusOf(result);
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
    bool exists = FileExists();
    if (create && !exists && !MakeParentFolders(path, kind_))
        return ERROR_CANTWRITE;
    bool readOnly = exists && !FileWritable();
    int flags =
        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result == SQLITE_OK && create && !exists)
        SetNewHiveMode(path, kind_);
    if (result == SQLITE_OK)
        result = sqlite3_busy_handler(db_, WaitForLock, nullptr);
    if (result == SQLITE_OK)
        result = UseNameCase(db_);
    if (result == SQLITE_OK && !readOnly)
        result = Execute(db_, "PRAGMA synchronous=FULL");
    if (result != SQLITE_OK) {
        Disconnect();
        return StatusOf(result);
    }
    inFile_ = true;
    readOnly_ = readOnly;
    return ERROR_SUCCESS;
}

LONG Hive::OpenEmpty() {
    int result = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (result == SQLITE_OK)
        result = UseNameCase(db_);
    if (result == SQLITE_OK)
        result = Execute(db_, kSchema);
    if (result != SQLITE_OK) {
        Disconnect();
        return StatusOf(result);
    }
    inFile_ = false;
    return ERROR_SUCCESS;
}

// A hive file holds the two tables, intact; a file without any table is empty.
LONG Hive::CheckFile(bool writing, bool* empty) {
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
    LONG status = CheckSize();
    if (status != ERROR_SUCCESS || (checked_ && (checkedForWriting_ || !writing)))
        return status;
    // The full check, unlike the quick one, also compares every index with its table.
    Statement check(db_, "PRAGMA integrity_check(1)");
    result = check.Step();
    if (result != SQLITE_ROW)
        return StatusOf(result);
    if (check.Text(0) != "ok")
        return ERROR_REGISTRY_CORRUPT;
    checked_ = true;
    checkedForWriting_ = checkedForWriting_ || writing;
    return ERROR_SUCCESS;
}

// A file cut short, or grown by something other than SQLite, no longer holds whole
// pages of the size it declares. While a write-ahead log holds pages the file is not
// yet of its final size, so the comparison waits for the log's checkpoint.
LONG Hive::CheckSize() {
    std::string path = HivePath(kind_);
    struct stat file, log;
    if (stat(path.c_str(), &file) != 0)
        return ERROR_CANTREAD;
    if (stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0)
        return ERROR_SUCCESS;
    Statement pages(db_, "PRAGMA page_count");
    Statement size(db_, "PRAGMA page_size");
    int result = pages.Step();
    if (result == SQLITE_ROW)
        result = size.Step();
    if (result != SQLITE_ROW)
        return StatusOf(result);
    return file.st_size == pages.Number(0) * size.Number(0) ? ERROR_SUCCESS
                                                            : ERROR_REGISTRY_CORRUPT;
}

void Hive::Disconnect() {
    if (db_) {
        ForgetStatements(db_);
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    inFile_ = readOnly_ = checked_ = checkedForWriting_ = false;
}

} // namespace platform::registry
