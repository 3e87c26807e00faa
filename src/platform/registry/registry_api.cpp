// The ANSI registry functions over the hives. A key handle is the address of an OpenKey
// that only these functions create and destroy; the predefined keys stand for the
// roots of the hives and are never closed.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "hooks/counters.h"
#include "kernel/host_path.h"
#include "registry/hive.h"
#include "registry/key_queries.h"
#include "registry/transaction.h"
#include "win32.h"

using namespace platform::registry;

namespace {

constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;

// The longest names Windows accepts: a key's own name, and a value's.
constexpr size_t kLongestKeyName = 255;
constexpr size_t kLongestValueName = 16383;

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::set<OpenKey*>& LiveKeys() {
    static std::set<OpenKey*> keys;
    return keys;
}

// Transactions by number; a transaction's handle is its number, never null or -1.
std::map<uint64_t, std::unique_ptr<Transaction>>& LiveTransactions() {
    static std::map<uint64_t, std::unique_ptr<Transaction>> transactions;
    return transactions;
}

Transaction* FindTransaction(HANDLE handle) {
    auto found = LiveTransactions().find(reinterpret_cast<uintptr_t>(handle));
    return found == LiveTransactions().end() ? nullptr : found->second.get();
}

// The transaction a call works in: the one it names, else the one its key was opened in.
LONG ActiveTransaction(uint64_t named, const OpenKey& key, Transaction** transaction) {
    *transaction = nullptr;
    uint64_t number = named ? named : key.transacted;
    if (!number)
        return ERROR_SUCCESS;
    auto found = LiveTransactions().find(number);
    if (found == LiveTransactions().end() || found->second->state != Transaction::State::Active)
        return ERROR_TRANSACTION_NOT_ACTIVE;
    *transaction = found->second.get();
    return ERROR_SUCCESS;
}

// ERROR_SUCCESS for a transaction that can still commit or roll back.
LONG WhyInactive(const Transaction* transaction) {
    if (!transaction)
        return ERROR_INVALID_HANDLE;
    switch (transaction->state) {
    case Transaction::State::Active:
        return ERROR_SUCCESS;
    case Transaction::State::Aborted:
        return ERROR_TRANSACTION_ALREADY_ABORTED;
    default:
        return ERROR_TRANSACTION_NOT_ACTIVE;
    }
}

// True when an open transaction has written in hive: its part waits for its commit.
bool HeldByTransaction(const Hive& hive) {
    for (const auto& entry : LiveTransactions())
        if (entry.second->state == Transaction::State::Active && entry.second->Writes(hive))
            return true;
    return false;
}

uint64_t TransactionNumber(HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

OpenKey& Root(HiveKind kind) {
    static OpenKey machine(&HiveOf(HiveKind::Machine), kRootKey, KEY_ALL_ACCESS, true);
    static OpenKey user(&HiveOf(HiveKind::User), kRootKey, KEY_ALL_ACCESS, true);
    return kind == HiveKind::Machine ? machine : user;
}

OpenKey* Resolve(HKEY handle) {
    if (handle == HKEY_LOCAL_MACHINE)
        return &Root(HiveKind::Machine);
    if (handle == HKEY_CURRENT_USER)
        return &Root(HiveKind::User);
    OpenKey* key = reinterpret_cast<OpenKey*>(handle);
    return LiveKeys().count(key) ? key : nullptr;
}

REGSAM KeyRights(REGSAM access) {
    REGSAM rights = access & (KEY_ALL_ACCESS | KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    if (access & (kMaximumAllowed | kGenericAll))
        rights |= KEY_ALL_ACCESS;
    if (access & kGenericRead)
        rights |= KEY_READ;
    if (access & kGenericWrite)
        rights |= KEY_WRITE;
    return rights;
}

// Answers about keys and values, as opposed to refusals of a write.
bool IsAnswer(LONG status) {
    switch (status) {
    case ERROR_SUCCESS:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED: // a key that has subkeys
    case ERROR_KEY_DELETED:
        return true;
    default:
        return false;
    }
}

// Runs one call's work on a key that exists, inside the transaction its intent needs
// (and the registry transaction it names or its key was opened in, 0 for none).
// A write that was refused drops the whole transaction, so that no part of what the
// taking-part handles wrote survives without the rest; they learn of it at their next
// call, flush or close. It also aborts the registry transaction.
template <typename Work>
LONG OnKey(HKEY handle, REGSAM required, Intent intent, uint64_t transacted, Work work) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    OpenKey* key = Resolve(handle);
    if (!key)
        return ERROR_INVALID_HANDLE;
    Hive& hive = *key->hive;
    if (!key->predefined && hive.Lost(*key))
        return ERROR_REGISTRY_IO_FAILED;
    if ((key->access & required) != required)
        return ERROR_ACCESS_DENIED;
    Transaction* transaction = nullptr;
    LONG status = ActiveTransaction(transacted, *key, &transaction);
    if (status != ERROR_SUCCESS)
        return status;
    if (key->predefined)
        hive.HandleOpened();
    sqlite3* db = nullptr;
    bool joined = !transaction || (status = transaction->Join(hive, intent)) == ERROR_SUCCESS;
    if (joined)
        status = hive.Enter(*key, intent, &db);
    if (status == ERROR_SUCCESS)
        status = KeyExists(db, key->id);
    if (status == ERROR_SUCCESS && intent != Intent::Read && platform::NextRegistryWriteFails())
        status = ERROR_REGISTRY_IO_FAILED;
    else if (status == ERROR_SUCCESS)
        status = work(*key, db);
    if (intent != Intent::Read && db) {
        if (!IsAnswer(status))
            hive.Abandon();
        else if (status == ERROR_SUCCESS)
            hive.Changed();
    }
    if (transaction && (!joined || (intent != Intent::Read && db && !IsAnswer(status))))
        transaction->Rollback();
    if (key->predefined) {
        LONG left = hive.Leave(*key);
        hive.HandleClosed();
        if (status == ERROR_SUCCESS)
            status = left;
    }
    return status;
}

std::string NameOf(LPCSTR name) {
    return name ? name : "";
}

// Follows path below key; with create, makes the keys that are missing.
LONG Walk(sqlite3* db, int64_t key, const std::vector<std::string>& path, const char* keyClass,
          bool create, int64_t* found, bool* created) {
    for (const std::string& part : path) {
        if (part.size() > kLongestKeyName)
            return ERROR_INVALID_PARAMETER;
        LONG status = FindChild(db, key, part, &key);
        if (status == ERROR_FILE_NOT_FOUND && create) {
            status = CreateChild(db, key, part, keyClass, &key);
            *created = true;
        }
        if (status != ERROR_SUCCESS)
            return status;
    }
    *found = key;
    return ERROR_SUCCESS;
}

LONG NewHandle(const OpenKey& parent, int64_t id, REGSAM access, uint64_t transacted,
               PHKEY result) {
    OpenKey* key = new (std::nothrow) OpenKey(parent.hive, id, KeyRights(access), false);
    if (!key)
        return ERROR_NOT_ENOUGH_MEMORY;
    key->transacted = transacted;
    LiveKeys().insert(key);
    key->hive->HandleOpened();
    platform::counters().keyHandles++;
    *result = reinterpret_cast<HKEY>(key);
    return ERROR_SUCCESS;
}

// Text and its terminating zero into a buffer of *length bytes; *length becomes the
// text's length without the zero.
LONG CopyName(const std::string& text, LPSTR out, LPDWORD length) {
    if (text.size() >= *length)
        return ERROR_MORE_DATA;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Data into an optional buffer of *size bytes; *size becomes the data's size.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD size) {
    if (!size)
        return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(data.size());
    bool fits = !out || *size >= needed;
    if (out && fits && needed)
        std::memcpy(out, data.data(), needed);
    *size = needed;
    return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

// As on Windows, a text stored without its terminating zero gets one when the buffer
// has room for it.
LONG ReportValue(const ValueRow& value, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (type)
        *type = value.type;
    DWORD room = size ? *size : 0;
    LONG status = CopyData(value.data, data, size);
    bool unterminated = value.type == REG_SZ && !value.data.empty() && value.data.back() != 0;
    if (status == ERROR_SUCCESS && data && size && unterminated && room > *size)
        data[(*size)++] = 0;
    return status;
}

// Empty text stays empty, as on Windows.
bool IsUnterminatedText(DWORD type, const BYTE* data, DWORD size) {
    return type == REG_SZ && size > 0 && data[size - 1] != 0;
}

LSTATUS OpenKeyIn(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, uint64_t transacted) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> path = platform::PathParts(subKey);
    return OnKey(key, 0, Intent::Read, transacted, [&](OpenKey& parent, sqlite3* db) {
        int64_t found = 0;
        bool created = false;
        LONG status = Walk(db, parent.id, path, "", false, &found, &created);
        return status == ERROR_SUCCESS ? NewHandle(parent, found, access, transacted, result)
                                       : status;
    });
}

LSTATUS CreateKeyIn(HKEY key, LPCSTR subKey, LPSTR keyClass, REGSAM access, PHKEY result,
                    LPDWORD disposition, uint64_t transacted) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> path = platform::PathParts(subKey);
    auto openOrCreate = [&](bool create) {
        return [&, create](OpenKey& parent, sqlite3* db) {
            int64_t found = 0;
            bool created = false;
            LONG status =
                Walk(db, parent.id, path, keyClass ? keyClass : "", create, &found, &created);
            if (status == ERROR_SUCCESS)
                status = NewHandle(parent, found, access, transacted, result);
            if (status == ERROR_SUCCESS && disposition)
                *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
            return status;
        };
    };
    // As on Windows, creating needs no right on the parent's handle.
    LONG status = OnKey(key, 0, Intent::Read, transacted, openOrCreate(false));
    if (status != ERROR_FILE_NOT_FOUND)
        return status;
    return OnKey(key, 0, Intent::Create, transacted, openOrCreate(true));
}

// As on Windows, the rights of the parent's handle do not limit deleting below it; an
// empty subkey deletes the key itself; a key that has subkeys, and the roots and their
// "Software", cannot be deleted.
LSTATUS DeleteKeyIn(HKEY key, LPCSTR subKey, uint64_t transacted) {
    std::vector<std::string> path = platform::PathParts(subKey);
    return OnKey(key, 0, Intent::Modify, transacted, [&](OpenKey& parent, sqlite3* db) {
        int64_t found = 0;
        bool created = false;
        LONG status = Walk(db, parent.id, path, "", false, &found, &created);
        return status == ERROR_SUCCESS ? DeleteChildless(db, found) : status;
    });
}

} // namespace

extern "C" {

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return OpenKeyIn(key, subKey, access, result, 0);
}

LSTATUS RegOpenKeyTransactedA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result,
                              HANDLE transaction, PVOID) {
    if (!transaction)
        return ERROR_INVALID_HANDLE;
    return OpenKeyIn(key, subKey, access, result, TransactionNumber(transaction));
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR keyClass, DWORD, REGSAM access,
                        const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    return CreateKeyIn(key, subKey, keyClass, access, result, disposition, 0);
}

LSTATUS RegCreateKeyTransactedA(HKEY key, LPCSTR subKey, DWORD, LPSTR keyClass, DWORD,
                                REGSAM access, const SECURITY_ATTRIBUTES*, PHKEY result,
                                LPDWORD disposition, HANDLE transaction, PVOID) {
    if (!transaction)
        return ERROR_INVALID_HANDLE;
    return CreateKeyIn(key, subKey, keyClass, access, result, disposition,
                       TransactionNumber(transaction));
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize) {
    if (!name || !nameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return OnKey(key, KEY_QUERY_VALUE, Intent::Read, 0, [&](OpenKey& self, sqlite3* db) {
        ValueRow value;
        LONG status = ValueAt(db, self.id, index, self.hive->Version(), self.values, &value);
        if (status == ERROR_SUCCESS)
            status = CopyName(value.name, name, nameLength);
        return status == ERROR_SUCCESS ? ReportValue(value, type, data, dataSize) : status;
    });
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    return OnKey(key, KEY_QUERY_VALUE, Intent::Read, 0, [&](OpenKey& self, sqlite3* db) {
        ValueRow value;
        LONG status = FindValue(db, self.id, NameOf(name), &value);
        return status == ERROR_SUCCESS ? ReportValue(value, type, data, dataSize) : status;
    });
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    return OnKey(key, KEY_SET_VALUE, Intent::Create, 0, [&](OpenKey& self, sqlite3* db) -> LONG {
        std::string valueName = NameOf(name);
        if (valueName.size() > kLongestValueName)
            return ERROR_INVALID_PARAMETER;
        if (!IsUnterminatedText(type, data, dataSize))
            return StoreValue(db, self.id, valueName, type, data, dataSize);
        // Windows keeps texts terminated: the zero the caller left out is added.
        std::vector<BYTE> text(data, data + dataSize);
        text.push_back(0);
        return StoreValue(db, self.id, valueName, type, text.data(), dataSize + 1);
    });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) {
    return OnKey(key, KEY_SET_VALUE, Intent::Modify, 0, [&](OpenKey& self, sqlite3* db) {
        return DeleteValue(db, self.id, NameOf(name));
    });
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    return DeleteKeyIn(key, subKey, 0);
}

LSTATUS RegDeleteKeyTransactedA(HKEY key, LPCSTR subKey, REGSAM, DWORD, HANDLE transaction, PVOID) {
    if (!transaction)
        return ERROR_INVALID_HANDLE;
    return DeleteKeyIn(key, subKey, TransactionNumber(transaction));
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD,
                      LPSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime) {
    if (!name || !nameLength || (keyClass && !classLength))
        return ERROR_INVALID_PARAMETER;
    return OnKey(key, KEY_ENUMERATE_SUB_KEYS, Intent::Read, 0, [&](OpenKey& self, sqlite3* db) {
        KeyRow child;
        LONG status = ChildAt(db, self.id, index, self.hive->Version(), self.children, &child);
        if (status == ERROR_SUCCESS)
            status = CopyName(child.name, name, nameLength);
        if (status == ERROR_SUCCESS && keyClass)
            status = CopyName(child.keyClass, keyClass, classLength);
        if (status == ERROR_SUCCESS && lastWriteTime)
            *lastWriteTime = FILETIME{0, 0}; // write times are not kept
        return status;
    });
}

LSTATUS RegFlushKey(HKEY key) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    OpenKey* open = Resolve(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    Hive& hive = *open->hive;
    if (!open->predefined && hive.Lost(*open))
        return ERROR_REGISTRY_IO_FAILED;
    if (HeldByTransaction(hive))
        return ERROR_SUCCESS;
    if (hive.Writing() && platform::NextRegistryWriteFails()) {
        hive.Abandon();
        return ERROR_REGISTRY_IO_FAILED;
    }
    return hive.Flush();
}

// A handle whose writes were dropped says so here too.
LSTATUS RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    OpenKey* open = Resolve(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if (open->predefined)
        return ERROR_SUCCESS;
    Hive& hive = *open->hive;
    LONG status = ERROR_SUCCESS;
    if (hive.Lost(*open))
        status = ERROR_REGISTRY_IO_FAILED;
    else if (hive.LastWriter(*open) && platform::NextRegistryWriteFails()) {
        hive.Abandon();
        status = ERROR_REGISTRY_IO_FAILED;
    } else
        status = hive.Leave(*open);
    LiveKeys().erase(open);
    open->hive->HandleClosed();
    delete open;
    platform::counters().keyHandles--;
    return status;
}

HANDLE CreateTransaction(LPSECURITY_ATTRIBUTES, LPGUID, DWORD, DWORD, DWORD, DWORD, LPWSTR) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    static uint64_t last = 0;
    std::unique_ptr<Transaction> transaction(new (std::nothrow) Transaction(++last));
    if (!transaction) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    LiveTransactions()[last] = std::move(transaction);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(last));
}

BOOL CommitTransaction(HANDLE handle) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    Transaction* transaction = FindTransaction(handle);
    LONG error = WhyInactive(transaction);
    if (error == ERROR_SUCCESS && transaction->Commit(&error))
        return TRUE;
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

BOOL RollbackTransaction(HANDLE handle) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    Transaction* transaction = FindTransaction(handle);
    LONG error = WhyInactive(transaction);
    if (error != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(error));
        return FALSE;
    }
    transaction->Rollback();
    return TRUE;
}

// Transactions are the only objects of the stand-in that CloseHandle closes.
BOOL CloseHandle(HANDLE handle) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    Transaction* transaction = FindTransaction(handle);
    if (!transaction) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (transaction->state == Transaction::State::Active)
        transaction->Rollback();
    LiveTransactions().erase(transaction->id);
    return TRUE;
}
}
