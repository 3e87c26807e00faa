#include "settings/name_index.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr ULONG kFirstCapacity = 128;

// Marks a slot whose value was removed, so that searches go on past it.
CSettingValue* Removed() {
    static char mark;
    return reinterpret_cast<CSettingValue*>(&mark);
}

// FNV-1a over the name's bytes.
ULONG HashOf(const char* name) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(name); *byte; ++byte)
        hash = (hash ^ *byte) * 16777619u;
    return hash;
}

} // namespace

NameIndex::~NameIndex() {
    if (slots_)
        HeapFree(GetProcessHeap(), 0, slots_);
}

bool NameIndex::Find(const char* name, CSettingValue** found) const {
    *found = nullptr;
    if (failed_)
        return false;
    if (!slots_)
        return true;
    for (ULONG slot = HashOf(name) & (capacity_ - 1);; slot = (slot + 1) & (capacity_ - 1)) {
        CSettingValue* value = slots_[slot];
        if (!value)
            return true;
        if (value != Removed() && std::strcmp(value->GetName(), name) == 0) {
            *found = value;
            return true;
        }
    }
}

void NameIndex::Add(CSettingValue* value) {
    // At most three quarters of the slots are used, so every search meets an empty one.
    if (failed_ || ((used_ + 1) * 4ull > capacity_ * 3ull && !Grow())) {
        Clear();
        failed_ = true;
        return;
    }
    Place(value);
}

void NameIndex::Place(CSettingValue* value) {
    ULONG slot = HashOf(value->GetName()) & (capacity_ - 1);
    while (slots_[slot])
        slot = (slot + 1) & (capacity_ - 1);
    slots_[slot] = value;
    ++used_;
}

void NameIndex::Remove(CSettingValue* value) {
    if (failed_ || !slots_)
        return;
    for (ULONG slot = HashOf(value->GetName()) & (capacity_ - 1); slots_[slot];
         slot = (slot + 1) & (capacity_ - 1)) {
        if (slots_[slot] == value) {
            slots_[slot] = Removed();
            return;
        }
    }
}

// Rehashes the values into twice the slots, dropping the removed marks.
bool NameIndex::Grow() {
    ULONG capacity = capacity_ ? capacity_ * 2 : kFirstCapacity;
    if (capacity < capacity_ || capacity > (ULONG(1) << 30))
        return false;
    // capacity is at most 2^30, so the byte count fits in SIZE_T.
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                            sizeof(CSettingValue*) * static_cast<SIZE_T>(capacity));
    if (!block)
        return false;
    CSettingValue** old = slots_;
    ULONG oldCapacity = capacity_;
    slots_ = static_cast<CSettingValue**>(block);
    capacity_ = capacity;
    used_ = 0;
    for (ULONG slot = 0; slot < oldCapacity; ++slot)
        if (old[slot] && old[slot] != Removed())
            Place(old[slot]);
    if (old)
        HeapFree(GetProcessHeap(), 0, old);
    return true;
}

void NameIndex::Clear() {
    if (slots_)
        HeapFree(GetProcessHeap(), 0, slots_);
    slots_ = nullptr;
    capacity_ = used_ = 0;
    failed_ = false;
}
