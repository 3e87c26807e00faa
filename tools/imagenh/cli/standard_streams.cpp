/*
 * Looks after the standard streams at both ends of a run: closed descriptors from 0 to 2 are
 * filled before the tool opens files, and standard output is closed with its errors checked once
 * the status is known.
 */
#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/arguments.h"
#include "cli/console.h"

void HoldStandardDescriptors() {
    const int modes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    // Going upwards matters: open returns the lowest free number, which is then normally the gap
    // itself, and dup2 serves only when it is not.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int held = ::open("/dev/null", modes[descriptor]);
        if (held >= 0 && held != descriptor) {
            ::dup2(held, descriptor);
            ::close(held);
        }
    }
}

int CloseStandardOutput(int status) {
    bool failedBefore = std::ferror(stdout) != 0;
    // Cleared so that a failure known only from the earlier error flag is not reported with an
    // unrelated reason.
    errno = 0;
    bool closed = std::fclose(stdout) == 0;
    if (closed && !failedBefore)
        return status;
    const int error = errno;
    Console::Error("", std::string("cannot write to standard output") +
                           (error ? std::string(": ") + std::strerror(error) : ""));
    return status == kExitSuccess ? kExitFailure : status;
}
