/*
 * Carries one registry transaction across the machine and user hives through a member key in each.
 * Join enters a hive's write transaction before a write; Commit flushes, or Rollback abandons, the
 * parts that Writes reports. A lost part in either hive aborts the whole.
 */
#include "registry/transaction.h"

#include "hooks/counters.h"

namespace platform::registry {

bool Transaction::Writes(const Hive& hive) const {
    const OpenKey& member = MemberIn(&hive);
    return hive.Writing() && hive.Current(member) && member.writes;
}

LONG Transaction::Join(Hive& hive, Intent intent) {
    // A failed write outside the transaction may have dropped its part of a hive: it
    // must not go on with the rest.
    for (OpenKey* member : {&machine, &user}) {
        if (member->hive->Lost(*member)) {
            Rollback();
            return ERROR_TRANSACTION_ALREADY_ABORTED;
        }
    }
    sqlite3* db = nullptr;
    return intent == Intent::Read ? ERROR_SUCCESS : hive.Enter(MemberIn(&hive), intent, &db);
}

bool Transaction::Commit(LONG* error) {
    *error = ERROR_SUCCESS;
    // Both hives are checked before either is flushed, so a lost user part keeps the machine part
    // from being committed.
    for (OpenKey* member : {&machine, &user})
        if (member->hive->Lost(*member))
            *error = ERROR_TRANSACTION_ALREADY_ABORTED;
    if (*error != ERROR_SUCCESS) {
        Rollback();
        return false;
    }
    for (OpenKey* member : {&machine, &user}) {
        Hive& hive = *member->hive;
        LONG status = ERROR_SUCCESS;
        if (!Writes(hive))
            status = hive.Leave(*member);
        else if (platform::NextRegistryWriteFails()) {
            hive.Abandon();
            status = ERROR_REGISTRY_IO_FAILED;
        } else
            status = hive.Flush();
        if (status != ERROR_SUCCESS) {
            *error = status;
            Rollback();
            return false;
        }
    }
    state = State::Committed;
    return true;
}

void Transaction::Rollback() {
    for (OpenKey* member : {&machine, &user}) {
        Hive& hive = *member->hive;
        // Abandon drops the hive's whole write transaction, including what ordinary handles wrote
        // in it; a member without writes only leaves.
        if (Writes(hive))
            hive.Abandon();
        else
            hive.Leave(*member);
    }
    // A repeated call, as after a failed Join, leaves the state Aborted.
    if (state == State::Active)
        state = State::Aborted;
}

} // namespace platform::registry
