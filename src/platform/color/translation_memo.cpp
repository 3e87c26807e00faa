#include "color/translation_memo.h"

#include <sys/mman.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <new>

namespace platform {

struct SharedMemo {
    std::string content;
    TranslationMemo memo;
    int users;
};

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSlotBytes = TranslationMemo::kSlots * sizeof(std::atomic<uint64_t>);
static_assert(kSlotBytes % kHugePage == 0, "the slots fill whole huge pages");

// Slots in zeroed memory that the system maps in only as they are first written, on
// huge pages where it can: a picture's colours spread over the whole table, and on
// small pages every lookup would miss the address cache.
std::atomic<uint64_t>* NewSlots() {
    void* mapped = mmap(nullptr, kSlotBytes + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (aligned + kSlotBytes < start + kSlotBytes + kHugePage)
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

TranslationMemo* TranslationMemo::Acquire(const std::string& content) {
    std::lock_guard<std::mutex> lock(memosLock);
    std::list<SharedMemo>& memos = Memos();
    for (SharedMemo& shared : memos) {
        if (shared.content == content) {
            shared.users++;
            return &shared.memo;
        }
    }
    // Zeroed pages the system maps in only as slots are first written: a transform
    // that translates few colours costs little memory.
    auto* slots =
        static_cast<std::atomic<uint64_t>*>(std::calloc(kSlots, sizeof(std::atomic<uint64_t>)));
    if (!slots)
        return nullptr;
    try {
        memos.push_back(SharedMemo{content, TranslationMemo(slots), 1});
    } catch (const std::bad_alloc&) {
        FreeSlots(slots);
        return nullptr;
    }
    return &memos.back().memo;
}

void TranslationMemo::Release(TranslationMemo* memo) {
    std::lock_guard<std::mutex> lock(memosLock);
    std::list<SharedMemo>& memos = Memos();
    for (auto shared = memos.begin(); shared != memos.end(); ++shared) {
        if (&shared->memo == memo) {
            if (--shared->users == 0) {
                FreeSlots(memo->slots_);
                memos.erase(shared);
            }
            return;
        }
    }
}

} // namespace platform
