/*
 * Keeps one error code per thread, so threads never overwrite each other's.
 */
#include "win32.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

extern "C" {
void SetLastError(DWORD error) {
    lastError = error;
}
DWORD GetLastError(void) {
    return lastError;
}
}
