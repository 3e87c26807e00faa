/*
 * Keeps one process-wide list of slot tables, keyed by content text, and points each
 * TranslationMemo at the entry it shares. Acquire joins an entry or maps a new table,
 * AcquireEvaluated can only join, and Release drops a user and unmaps the table with the last one.
 * One mutex guards the list and the user counts, but not the slots themselves, so a memo's
 * pointers may be used only between its acquire and its release.
 */
#include "color/translation_memo.h"

#include <sys/mman.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <new>

namespace platform {

namespace {

struct SharedMemo {
    std::string content;
    std::atomic<uint64_t>* slots;
    std::shared_ptr<const PipelineEvaluation> evaluation;
    int users;
};

constexpr size_t kHugePage = size_t(2) << 20;
// 2^20 slots of 8 bytes make 8 MB, four huge pages.
constexpr size_t kSlotBytes = TranslationMemo::kSlots * sizeof(std::atomic<uint64_t>);
static_assert(kSlotBytes % kHugePage == 0, "the slots fill whole huge pages");

// Slots in zeroed memory that the system maps in only as they are first written, on
// huge pages where it can: a picture's colours spread over the whole table, and on
// small pages every lookup would miss the address cache.
std::atomic<uint64_t>* NewSlots() {
    // The extra huge page guarantees an aligned run inside the mapping. A start 3 MB past a 4 MB
    // boundary, say, is moved up 1 MB, and 1 MB is cut off at each end.
    void* mapped = mmap(nullptr, kSlotBytes + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    // Needs no check like the one above: aligned is less than start + kHugePage, so this tail is
    // never empty, and it is a whole huge page when start was already aligned.
    munmap(reinterpret_cast<void*>(aligned + kSlotBytes), start + kHugePage - aligned);
    madvise(reinterpret_cast<void*>(aligned), kSlotBytes, MADV_HUGEPAGE);
    return reinterpret_cast<std::atomic<uint64_t>*>(aligned);
}

void FreeSlots(std::atomic<uint64_t>* slots) {
    munmap(slots, kSlotBytes);
}

std::mutex memosLock;

// Never destroyed, so that a transform deleted late in the process's exit still
// finds it.
std::list<SharedMemo>& Memos() {
    static auto* memos = new std::list<SharedMemo>;
    return *memos;
}

} // namespace

bool TranslationMemo::Acquire(const std::string& content,
                              const std::function<PipelineEvaluation*()>& evaluate,
                              TranslationMemo& memo) {
    std::lock_guard<std::mutex> lock(memosLock);
    if (Join(content, false, memo))
        return true;
    std::atomic<uint64_t>* slots = NewSlots();
    if (!slots)
        return false;
    try {
        // Runs with the lock held, so a second caller with the same content waits and then joins.
        // For that reason evaluate must not acquire or release a memo itself.
        std::shared_ptr<const PipelineEvaluation> evaluation(evaluate ? evaluate() : nullptr);
        Memos().push_back(SharedMemo{content, slots, evaluation, 1});
        memo.evaluation_ = evaluation.get();
    } catch (const std::bad_alloc&) {
        FreeSlots(slots);
        return false;
    }
    memo.slots_ = slots;
    return true;
}

bool TranslationMemo::AcquireEvaluated(const std::string& content, TranslationMemo& memo) {
    std::lock_guard<std::mutex> lock(memosLock);
    return Join(content, true, memo);
}

bool TranslationMemo::Join(const std::string& content, bool evaluated, TranslationMemo& memo) {
    for (SharedMemo& shared : Memos()) {
        // Joining never calls evaluate: a plain Acquire takes an entry without an evaluation as it
        // is.
        if ((shared.evaluation || !evaluated) && shared.content == content) {
            shared.users++;
            memo.slots_ = shared.slots;
            memo.evaluation_ = shared.evaluation.get();
            return true;
        }
    }
    return false;
}

void TranslationMemo::Release(const TranslationMemo& memo) {
    std::lock_guard<std::mutex> lock(memosLock);
    std::list<SharedMemo>& memos = Memos();
    for (auto shared = memos.begin(); shared != memos.end(); ++shared) {
        // The slot address identifies the entry, so a memo that never acquired one matches
        // nothing.
        if (shared->slots == memo.slots_) {
            if (--shared->users == 0) {
                FreeSlots(shared->slots);
                memos.erase(shared);
            }
            return;
        }
    }
}

} // namespace platform
