#include "settings/setting_store.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr LONG kGrowthStep = 64;
// Fewer values are found by walking the list; from this many on, through the index.
constexpr LONG kIndexedFrom = 64;

// A zero-filled items array of the given number of entries, in place of the old one.
CSettingValue** ResizeItems(CSettingValue** items, LONG entries) {
    // entries is at most INT32_MAX, so the byte count fits in size_t.
    SIZE_T bytes = sizeof(CSettingValue*) * static_cast<SIZE_T>(entries);
    void* block = items ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, items, bytes)
                        : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
    return static_cast<CSettingValue**>(block);
}

} // namespace

CSettingStore::CSettingStore() {
    items_ = ResizeItems(nullptr, kGrowthStep);
    if (items_)
        capacity_ = kGrowthStep;
}

CSettingStore::~CSettingStore() {
    for (LONG i = 0; i < count_; ++i)
        delete items_[i];
    if (items_)
        HeapFree(GetProcessHeap(), 0, items_);
}

LONG CSettingStore::IndexOf(const char* name) {
    for (LONG i = 0; i < count_; ++i) {
        if (std::strcmp(items_[i]->GetName(), name) == 0)
            return i;
    }
    return -1;
}

CSettingValue* CSettingStore::Find(const char* name) {
    CSettingValue* found = nullptr;
    if (count_ >= kIndexedFrom && index_.Find(name, &found))
        return found;
    LONG index = IndexOf(name);
    return index < 0 ? nullptr : items_[index];
}

CSettingValue* CSettingStore::FindOrAdd(const char* name) {
    CSettingValue* value = Find(name);
    if (value)
        return value;
    SetString(name, "empty", SETTING_STRING);
    return Find(name);
}

CSettingValue* CSettingStore::GetAt(LONG index) {
    return index >= 0 && index < count_ ? items_[index] : nullptr;
}

LONG CSettingStore::GetInfo(LONG index, char* name, void* data, LONG* size, LONG* kind) {
    CSettingValue* value = GetAt(index);
    if (!value)
        return -1;
    if (name)
        std::strcpy(name, value->GetName());
    if (data && value->GetData())
        std::memcpy(data, value->GetData(), static_cast<size_t>(value->GetSize()));
    if (size)
        *size = value->GetSize();
    if (kind)
        *kind = value->GetKind();
    return 0;
}

LONG CSettingStore::SetBinary(const char* name, const void* bytes, LONG size, LONG kind) {
    CSettingValue* value = Find(name);
    if (value)
        value->SetBinary(bytes, size, kind);
    else
        Append(new (std::nothrow) CSettingValue(name, bytes, size, kind), bytes != nullptr);
    return 0;
}

LONG CSettingStore::SetString(const char* name, const char* text, LONG kind) {
    CSettingValue* value = Find(name);
    if (value)
        value->SetString(text, kind);
    else
        Append(new (std::nothrow) CSettingValue(name, text, kind), text != nullptr);
    return 0;
}

// Adds a newly constructed value at the end, or destroys it when it did not get all
// its memory or the array cannot keep a free entry behind it.
void CSettingStore::Append(CSettingValue* value, bool wantsData) {
    if (!value)
        return;
    bool whole = value->GetName() && (!wantsData || value->GetData());
    if (whole && count_ + 1 >= capacity_) {
        CSettingValue** grown = capacity_ <= INT32_MAX - kGrowthStep
                                    ? ResizeItems(items_, capacity_ + kGrowthStep)
                                    : nullptr;
        if (grown) {
            items_ = grown;
            capacity_ += kGrowthStep;
        } else {
            whole = false;
        }
    }
    if (!whole) {
        delete value;
        return;
    }
    items_[count_++] = value;
    if (count_ > kIndexedFrom)
        index_.Add(value);
    else if (count_ == kIndexedFrom)
        for (LONG i = 0; i < count_; ++i)
            index_.Add(items_[i]);
}

BYTE* CSettingStore::GetData(const char* name) {
    CSettingValue* value = Find(name);
    return value ? value->GetData() : nullptr;
}

LONG CSettingStore::GetSize(const char* name) {
    CSettingValue* value = Find(name);
    return value ? value->GetSize() : -1;
}

void CSettingStore::DropAt(LONG index) {
    index_.Remove(items_[index]);
    delete items_[index];
    std::memmove(items_ + index, items_ + index + 1,
                 sizeof(CSettingValue*) * static_cast<size_t>(count_ - index - 1));
    --count_;
    items_[count_] = nullptr;
    if (count_ == kIndexedFrom - 1)
        index_.Clear(); // and answering again, if it had run out of memory
}

LONG CSettingStore::RemoveAt(LONG index) {
    if (index < 0 || index >= count_)
        return -1;
    DropAt(index);
    return 0;
}

LONG CSettingStore::Remove(const char* name) {
    LONG index = IndexOf(name);
    if (index >= 0)
        DropAt(index);
    return index;
}

// From the back, so that no entry has to move: the same values go, in linear time.
LONG CSettingStore::RemoveAll() {
    while (count_ > 0)
        RemoveAt(count_ - 1);
    return 0;
}
