/*
 * Turns a registry result code into a phrase for messages by walking a fixed table from top to
 * bottom. A code without a row is given as its bare number, so a further code needs only a new row
 * to gain words.
 */
#include "registry_errors.h"

namespace {

const struct {
    LSTATUS status;
    const char* words;
    bool everyday; // said often enough that the number adds nothing
} kErrors[] = {
    {ERROR_FILE_NOT_FOUND, "not found", true},
    {ERROR_ACCESS_DENIED, "access denied", true},
    {ERROR_INVALID_HANDLE, "not an open key", false},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory", false},
    {ERROR_OUTOFMEMORY, "not enough memory", false},
    {ERROR_INVALID_PARAMETER, "invalid name or data", false},
    {ERROR_MORE_DATA, "the value is larger than the room given for it", false},
    {ERROR_NO_MORE_ITEMS, "no more entries", false},
    {ERROR_BADDB, "the registry hive is a database of another kind", false},
    {ERROR_BADKEY, "the key is not valid", false},
    {ERROR_CANTOPEN, "the registry hive cannot be opened", false},
    {ERROR_CANTREAD, "the registry hive cannot be read", false},
    {ERROR_CANTWRITE, "the registry hive cannot be written", false},
    {ERROR_REGISTRY_CORRUPT, "the registry hive is damaged or is not a database", false},
    {ERROR_REGISTRY_IO_FAILED, "reading or writing the registry hive failed", false},
    {ERROR_KEY_DELETED, "the key has been deleted", false},
    {ERROR_TRANSACTION_NOT_ACTIVE, "the registry transaction has ended", false},
    {ERROR_TRANSACTION_ALREADY_ABORTED, "the registry transaction was rolled back", false},
};

} // namespace

std::string RegistryErrorText(LSTATUS status) {
    for (const auto& error : kErrors) {
        // ERROR_FILE_NOT_FOUND comes out as plain "not found", ERROR_BADKEY as "the key is not
        // valid (error 1010)". The std::string in the second arm makes the + join text, and gives
        // both arms one type.
        if (error.status == status)
            return error.everyday
                       ? error.words
                       : error.words + std::string(" (error ") + std::to_string(status) + ")";
    }
    // ERROR_SUCCESS has no row either, so it would read "registry error 0".
    return "registry error " + std::to_string(status);
}
