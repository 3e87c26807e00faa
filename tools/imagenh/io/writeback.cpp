/*
 * Starts disk writes for the followed file once 8 MiB or more of new bytes wait.
 */
#include "writeback.h"

#include <fcntl.h>

void Writeback::Reached(uint64_t end) {
    if (descriptor_ < 0 || end < started_ + kBatch)
        return;
    (void)::sync_file_range(descriptor_, off_t(started_), off_t(end - started_),
                            SYNC_FILE_RANGE_WRITE);
    started_ = end;
}
