// A registry transaction: it takes part in the write transaction of each hive it
// writes in, as a member that no key's close ends, so that everything written through
// its keys waits for its commit.
#ifndef IMAGENH_PLATFORM_REGISTRY_TRANSACTION_H
#define IMAGENH_PLATFORM_REGISTRY_TRANSACTION_H

#include <cstdint>

#include "registry/hive.h"

namespace platform::registry {

struct Transaction {
    enum class State { Active, Committed, Aborted };

    explicit Transaction(uint64_t number)
        : id(number), machine(&HiveOf(HiveKind::Machine), kRootKey, KEY_ALL_ACCESS, false),
          user(&HiveOf(HiveKind::User), kRootKey, KEY_ALL_ACCESS, false) {}

    OpenKey& MemberIn(const Hive* hive) { return hive == machine.hive ? machine : user; }
    const OpenKey& MemberIn(const Hive* hive) const {
        return hive == machine.hive ? machine : user;
    }
    // Joins hive's write transaction before a call of this intent writes in it.
    LONG Join(Hive& hive, Intent intent);
    // Commits the machine hive's part, then the user hive's; TRUE or FALSE with the
    // reason in *error.
    bool Commit(LONG* error);
    void Rollback();
    // True when this transaction holds a part of hive's current write transaction.
    bool Writes(const Hive& hive) const;

    uint64_t id;
    State state = State::Active;
    OpenKey machine, user; // this transaction's part in each hive
};

} // namespace platform::registry

#endif
