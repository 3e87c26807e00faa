// One hive of the stand-in's registry: a database file, shared by every key handle of
// this process that lies in it.
//
// Transactions: a handle that may change the hive (opened with KEY_SET_VALUE or
// KEY_CREATE_SUB_KEY) does all its work, reads included, inside a write transaction,
// which waits for the database lock and lasts until every such handle taking part has
// been closed, or the hive is flushed. A save (open, delete the values, write the new
// ones, close) therefore reaches the file whole or not at all, whenever the process
// dies. Read-only handles share one read transaction, so that everything read through
// them comes from one committed state. The handles of one process share the
// transactions of a hive.
//
// A file is used only after it has passed the checks: its size must be its page count
// times its page size, and SQLite's full integrity check must pass once per connection,
// on opening and again before the connection first writes. A damaged file is never
// written. A process that cannot write the file opens it read-only; the rollback
// journal lets such readers share the file with writers.
#ifndef IMAGENH_PLATFORM_REGISTRY_HIVE_H
#define IMAGENH_PLATFORM_REGISTRY_HIVE_H

#include <sqlite3.h>

#include <cstdint>
#include <set>
#include <string>

#include "registry/hive_location.h"
#include "registry/key_queries.h"
#include "win32.h"

namespace platform::registry {

class Hive;

// Key ids: 0 is the hive's root, 1 its "Software" key, which every hive has.
constexpr int64_t kRootKey = 0;
constexpr int64_t kSoftwareKey = 1;

// What an HKEY stands for.
struct OpenKey {
    OpenKey(Hive* ofHive, int64_t keyId, REGSAM rights, bool isPredefined)
        : hive(ofHive), id(keyId), access(rights), predefined(isPredefined) {}

    Hive* hive = nullptr;
    int64_t id = kRootKey;
    REGSAM access = 0;
    bool predefined = false;
    uint64_t transaction = 0; // the transaction this key takes part in, 0 for none
    bool writes = false;      // takes part as a writer
    bool broken = false;      // a transaction it wrote in was dropped: every call fails
    uint64_t transacted = 0;  // the registry transaction it was opened in, 0 for none
    // Where the last enumerations through this handle stopped.
    EnumerationCursor values, children;
};

// What one registry call does to the hive.
enum class Intent {
    Read,
    Modify, // changes what exists; a missing hive stays missing
    Create, // may have to create the hive file
};

class Hive {
  public:
    explicit Hive(HiveKind kind) : kind_(kind) {}

    // The connection for one access through key, inside a transaction the key takes part
    // in; ERROR_SUCCESS or a registry error code.
    LONG Enter(OpenKey& key, Intent intent, sqlite3** db);
    // Ends key's part in the transaction; commits when nobody else needs it.
    LONG Leave(OpenKey& key);
    // Makes every write made so far durable.
    LONG Flush();
    // Drops the current write transaction after a write failed: none of it survives,
    // and the handles that took part fail every later call.
    void Abandon();
    // True when key wrote in a transaction that was dropped; it stays so.
    bool Lost(OpenKey& key);
    // Changes whenever what this process sees of the hive may have changed.
    uint64_t Version() const { return (generation_ << 32) + changes_; }
    void Changed() { ++changes_; }
    // True when flushing would commit a write transaction.
    bool Writing() const { return transaction_ == Transaction::Write; }
    // True when key takes part in the current or last transaction.
    bool Current(const OpenKey& key) const { return key.transaction == generation_; }
    // True when closing key would commit: it is the last writer of the write transaction.
    bool LastWriter(const OpenKey& key) const {
        return Writing() && key.transaction == generation_ && key.writes && writers_ == 1;
    }

    void HandleOpened() { ++handles_; }
    void HandleClosed();

    static bool ChangesHive(REGSAM access) {
        return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
    }

  private:
    enum class Transaction { None, Read, Write };

    LONG BeginRead();
    LONG BeginWrite();
    LONG End();
    LONG ConnectForReading();
    LONG OpenFile(bool create);
    LONG OpenEmpty();
    LONG CheckFile(bool writing, bool* empty);
    LONG CheckSize();
    LONG Upgrade();
    bool FileExists() const;
    bool FileWritable() const;
    void Join(OpenKey& key, bool asWriter);
    void Disconnect();

    HiveKind kind_;
    sqlite3* db_ = nullptr;
    bool inFile_ = false;            // false: an empty in-memory stand-in for a missing hive
    bool readOnly_ = false;          // opened read-only: this process cannot write the file
    bool checked_ = false;           // the full check passed on this connection
    bool checkedForWriting_ = false; // ... and again before its first write
    uint64_t changes_ = 0;           // changes made in the current transaction
    int handles_ = 0;                // open handles of this hive
    Transaction transaction_ = Transaction::None;
    uint64_t generation_ = 0; // number of the current or last transaction
    int members_ = 0;         // keys taking part in the current transaction
    int writers_ = 0;         // of which may change the hive
    std::set<uint64_t> abandoned_;
};

Hive& HiveOf(HiveKind kind);

// Maps an SQLite result code to a registry error code.
LONG StatusOf(int result);

} // namespace platform::registry

#endif
