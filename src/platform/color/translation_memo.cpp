#include "color/translation_memo.h"

#include <cstdlib>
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
        std::free(slots);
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
                std::free(memo->slots_);
                memos.erase(shared);
            }
            return;
        }
    }
}

} // namespace platform
