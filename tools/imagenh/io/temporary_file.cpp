#include "temporary_file.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

const int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// One slot per output in flight: -j allows 256 images at once, and a command writes one
// file at a time besides. A slot's name is written before it is armed and read by the
// handler only while armed.
constexpr int kSlots = 260;
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    char path[PATH_MAX];
};
Slot slots[kSlots];
// Files being created, whose names are about to be armed; the handler waits for them.
std::atomic<int> creating{0};
// Set by the handler: a file another thread creates after it looked is removed at once.
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may use only lock-free atomics");

// Async-signal-safe: atomics, unlink and raise only.
extern "C" void RemoveAndReraise(int signal) {
    ending = true;
    // The creating thread has these signals blocked, so it is never the one waited in; the
    // bound only keeps a stuck file system from holding the process.
    for (long spins = 0; creating.load() != 0 && spins < 100000000; ++spins) {
    }
    for (Slot& slot : slots)
        if (slot.armed.load())
            ::unlink(slot.path);
    // The handler was reset to the default on entry; the signal is delivered once this returns.
    ::raise(signal);
}

sigset_t CleanedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanedSignals)
        sigaddset(&set, signal);
    return set;
}

// ".NAME.XXXXXX", NAME cut so that the whole stays within the longest name a folder takes.
std::string TemporaryName(const std::string& name) {
    const size_t added = std::strlen("..XXXXXX");
    return "." + name.substr(0, NAME_MAX - added) + ".XXXXXX";
}

} // namespace

void RemoveTemporaryFilesOnSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveAndReraise;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int signal : kCleanedSignals) {
        struct sigaction previous;
        // A signal ignored by whoever started the process (nohup, a background job) stays so.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

TemporaryFile::~TemporaryFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (!path_.empty())
        ::unlink(path_.c_str());
    Forget();
}

bool TemporaryFile::Create(const std::string& folder, const std::string& name, std::string& why) {
    std::string pattern = folder + "/" + TemporaryName(name);
    // Blocked while the name is made and armed: a signal that came between the two would
    // leave the file behind.
    sigset_t blocked = CleanedSignals(), previous;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    ++creating;
    for (int i = 0; i < kSlots && slot_ < 0 && pattern.size() < PATH_MAX; ++i)
        if (!slots[i].taken.exchange(true))
            slot_ = i;
    char* buffer = slot_ >= 0 ? std::strcpy(slots[slot_].path, pattern.c_str()) : &pattern[0];
    descriptor_ = ::mkstemp(buffer);
    int error = errno;
    if (descriptor_ >= 0) {
        path_ = buffer;
        if (slot_ >= 0)
            slots[slot_].armed = true;
    }
    --creating;
    if (descriptor_ >= 0 && ending) {
        ::close(descriptor_);
        ::unlink(path_.c_str());
        descriptor_ = -1;
        path_.clear();
        error = EINTR;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (descriptor_ < 0) {
        Forget();
        why = "cannot create a file in " + folder + ": " + std::strerror(error);
        return false;
    }
    return true;
}

bool TemporaryFile::Commit(const std::string& target, std::string& why) {
    int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        why = std::string("cannot replace the file: ") + std::strerror(errno);
        return false;
    }
    // Renamed first: a signal in between finds no file of that name left to remove.
    path_.clear();
    Forget();
    return true;
}

void TemporaryFile::Forget() {
    if (slot_ < 0)
        return;
    slots[slot_].armed = false;
    slots[slot_].taken = false;
    slot_ = -1;
}
