/*
 * Runs the SQL behind registry calls on the keys and vals tables, over a connection the caller
 * supplies. Arguments are bound to a Statement, and its result becomes a registry error code,
 * through RowStatus where a missing row has its own meaning. ChildAt and ValueAt share RowAt,
 * which moves the caller's cursor along. No transaction begins or ends here, so a deletion of
 * several statements is whole only inside one the caller holds.
 */
#include "registry/key_queries.h"

#include "registry/hive.h"
#include "registry/statement.h"

namespace platform::registry {

namespace {

// ERROR_SUCCESS for a row, notFound when there is none.
LONG RowStatus(int result, LONG notFound) {
    if (result == SQLITE_ROW)
        return ERROR_SUCCESS;
    // StatusOf maps SQLITE_DONE to ERROR_SUCCESS, so an empty result must be caught before it.
    return result == SQLITE_DONE ? notFound : StatusOf(result);
}

void ReadValue(const Statement& row, ValueRow* value) {
    value->name = row.Text(0);
    value->type = static_cast<DWORD>(row.Number(1));
    const BYTE* bytes = static_cast<const BYTE*>(row.Bytes(2));
    // A null pointer gives empty data, whatever size the row reports.
    value->data.assign(bytes, bytes + (bytes ? row.Size(2) : 0));
    value->id = row.Number(3);
}

// The first row of owner's rows in id order at index, from the cursor when it stands
// there or just before; selection ends with the owner's column. read takes the row and
// gives its id.
template <typename Read>
LONG RowAt(sqlite3* db, const std::string& selection, int64_t owner, DWORD index, uint64_t version,
           EnumerationCursor& cursor, Read read) {
    // The cursor counts only for an equal, non-zero version, as a change may shift the rows behind
    // an index. With index 4 stored, 4 and 5 continue from its id, while 3 and 6 count from the
    // start.
    bool fromCursor = version != 0 && cursor.version == version &&
                      (index == cursor.index || index == cursor.index + 1);
    std::string sql = selection + " = ?";
    // Seeking by id spares a walk in order from stepping over all earlier rows on each call, as
    // OFFSET does.
    if (fromCursor)
        sql += index == cursor.index ? " AND id >= ? ORDER BY id LIMIT 1"
                                     : " AND id > ? ORDER BY id LIMIT 1";
    else
        sql += " ORDER BY id LIMIT 1 OFFSET ?";
    Statement query(db, sql.c_str());
    query.Bind(owner).Bind(fromCursor ? cursor.id : static_cast<int64_t>(index));
    LONG status = RowStatus(query.Step(), ERROR_NO_MORE_ITEMS);
    // Only a found row moves the cursor, so a call past the end leaves it on the last item read.
    if (status == ERROR_SUCCESS)
        cursor = {version, index, read(query)};
    return status;
}

} // namespace

LONG KeyExists(sqlite3* db, int64_t key) {
    // The root has no row in keys; it appears only as the parent 0 of other rows.
    if (key == kRootKey)
        return ERROR_SUCCESS;
    Statement query(db, "SELECT 1 FROM keys WHERE id = ?");
    return RowStatus(query.Bind(key).Step(), ERROR_KEY_DELETED);
}

LONG FindChild(sqlite3* db, int64_t parent, const std::string& name, int64_t* child) {
    Statement query(db, "SELECT id FROM keys WHERE parent = ? AND name = ?");
    LONG status = RowStatus(query.Bind(parent).Bind(name).Step(), ERROR_FILE_NOT_FOUND);
    if (status == ERROR_SUCCESS)
        *child = query.Number(0);
    return status;
}

LONG CreateChild(sqlite3* db, int64_t parent, const std::string& name, const std::string& keyClass,
                 int64_t* child) {
    Statement insert(db, "INSERT INTO keys(parent, name, class) VALUES(?, ?, ?)");
    int result = insert.Bind(parent).Bind(name).Bind(keyClass).Step();
    // An INSERT ends with SQLITE_DONE. A name already under parent breaks UNIQUE(parent, name),
    // which StatusOf turns into ERROR_REGISTRY_IO_FAILED.
    if (result != SQLITE_DONE)
        return StatusOf(result);
    *child = sqlite3_last_insert_rowid(db);
    return ERROR_SUCCESS;
}

LONG ChildAt(sqlite3* db, int64_t parent, DWORD index, uint64_t version, EnumerationCursor& cursor,
             KeyRow* row) {
    return RowAt(db, "SELECT id, name, class FROM keys WHERE parent", parent, index, version,
                 cursor, [row](const Statement& query) {
                     row->id = query.Number(0);
                     row->name = query.Text(1);
                     row->keyClass = query.Text(2);
                     return row->id;
                 });
}

LONG DeleteChildless(sqlite3* db, int64_t key) {
    if (key == kRootKey || key == kSoftwareKey)
        return ERROR_ACCESS_DENIED;
    // Children refer to their parent by id alone, so deleting a key above them would leave them
    // unreachable.
    Statement children(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    int result = children.Bind(key).Step();
    if (result == SQLITE_ROW)
        return ERROR_ACCESS_DENIED;
    if (result != SQLITE_DONE)
        return StatusOf(result);
    // The schema ties no value to its key's row, so the values must be deleted explicitly.
    Statement values(db, "DELETE FROM vals WHERE key = ?");
    result = values.Bind(key).Step();
    if (result != SQLITE_DONE)
        return StatusOf(result);
    Statement self(db, "DELETE FROM keys WHERE id = ?");
    return StatusOf(self.Bind(key).Step());
}

LONG ValueAt(sqlite3* db, int64_t key, DWORD index, uint64_t version, EnumerationCursor& cursor,
             ValueRow* row) {
    return RowAt(db, "SELECT name, type, data, id FROM vals WHERE key", key, index, version, cursor,
                 [row](const Statement& query) {
                     ReadValue(query, row);
                     return row->id;
                 });
}

LONG FindValue(sqlite3* db, int64_t key, const std::string& name, ValueRow* row) {
    Statement query(db, "SELECT name, type, data, id FROM vals WHERE key = ? AND name = ?");
    LONG status = RowStatus(query.Bind(key).Bind(name).Step(), ERROR_FILE_NOT_FOUND);
    if (status == ERROR_SUCCESS)
        ReadValue(query, row);
    return status;
}

LONG StoreValue(sqlite3* db, int64_t key, const std::string& name, DWORD type, const BYTE* data,
                DWORD size) {
    // Updating in place keeps the row's id, so an overwritten value keeps its position in
    // ValueAt's order, and the name stays spelled as first stored.
    Statement upsert(db, "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?)"
                         " ON CONFLICT(key, name) DO UPDATE"
                         " SET type = excluded.type, data = excluded.data");
    return StatusOf(upsert.Bind(key).Bind(name).Bind(type).BindBytes(data, size).Step());
}

LONG DeleteValue(sqlite3* db, int64_t key, const std::string& name) {
    Statement remove(db, "DELETE FROM vals WHERE key = ? AND name = ?");
    int result = remove.Bind(key).Bind(name).Step();
    if (result != SQLITE_DONE)
        return StatusOf(result);
    // A DELETE that matches nothing also ends with SQLITE_DONE; only the change count tells that
    // the value was missing.
    return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace platform::registry
