/*
 * Keeps a value's name and data in heap copies of its own and orders values by their kind. Both
 * constructors and both data setters end in StoreBlock, which has the new block ready before it
 * gives up the old one. Compare and CompareData read the stored bytes through the same helpers,
 * which accept data that is missing or shorter than the kind asks for. Each result passes through
 * Orient last, which turns the order round on request.
 */
#include "settings/setting_value.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Differences of 32-bit numbers wrap, as the comparisons define them.
LONG WrappingDifference(uint32_t left, uint32_t right) {
    // Unsigned subtraction keeps overflow defined: 2147483647 less -1 gives 0x80000000, which is
    // -2147483648 as a LONG.
    return static_cast<LONG>(left - right);
}

LONG Orient(LONG reverse, LONG result) {
    // A plain minus would overflow for -2147483648, which comes back unchanged this way.
    return reverse ? WrappingDifference(0, static_cast<uint32_t>(result)) : result;
}

// A little-endian integer of the given width; bytes beyond the data read as zero.
uint32_t ReadLittleEndian(const BYTE* data, size_t available, size_t width) {
    uint32_t number = 0;
    // A single byte 0xFF read with width 2 gives 0x00FF, so it becomes 255 and not -1.
    for (size_t i = 0; i < width && i < available && data; ++i)
        number |= static_cast<uint32_t>(data[i]) << (8 * i);
    return number;
}

LONG SignExtendedShort(uint32_t number) {
    return static_cast<int16_t>(number);
}

// -1, 0 or 1 by unsigned bytes; missing data is the empty text.
LONG TextOrder(const void* left, const void* right) {
    const char* a = left ? static_cast<const char*>(left) : "";
    const char* b = right ? static_cast<const char*>(right) : "";
    int order = std::strcmp(a, b);
    // strcmp promises only a sign, so the result is reduced to fixed values.
    return (order > 0) - (order < 0);
}

// The name must not be null. The caller owns the copy, or gets null when memory runs out.
char* CopyName(const char* name) {
    size_t length = std::strlen(name);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, name, length + 1);
    return copy;
}

} // namespace

// A constructor cannot report failure; name_ or data_ then stays null, which CSettingStore::Append
// checks before it keeps the value.
CSettingValue::CSettingValue(const char* name, const char* text, LONG kind) {
    SetName(name);
    SetString(text, kind);
}

CSettingValue::CSettingValue(const char* name, const void* bytes, LONG size, LONG kind) {
    SetName(name);
    SetBinary(bytes, size, kind);
}

CSettingValue::~CSettingValue() {
    delete[] data_;
    delete[] name_;
}

const char* CSettingValue::GetName() {
    return name_;
}

LONG CSettingValue::SetName(const char* name) {
    char* copy = CopyName(name);
    // The old name goes only after the copy exists, so the argument may be the current name
    // itself.
    if (copy) {
        delete[] name_;
        name_ = copy;
    }
    return 0;
}

BYTE* CSettingValue::GetData() {
    return data_;
}

LONG CSettingValue::GetSize() {
    return size_;
}

LONG CSettingValue::GetKind() {
    return kind_;
}

LONG CSettingValue::SetBinary(const void* bytes, LONG size, LONG kind) {
    // With a negative size and non-null bytes, the block holds just the added zero.
    return StoreBlock(bytes, size < 0 ? 0 : size, kind);
}

LONG CSettingValue::SetString(const char* text, LONG kind) {
    size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<size_t>(INT32_MAX) - 1)
        return 0; // no size can describe it
    return StoreBlock(text, static_cast<LONG>(length), kind);
}

// Replaces the data with size bytes and one added zero byte.
LONG CSettingValue::StoreBlock(const void* bytes, LONG size, LONG kind) {
    // Null clears the data but still takes on the new kind; nothing is allocated, so this cannot
    // fail.
    if (!bytes) {
        kind_ = kind;
        delete[] data_;
        data_ = nullptr;
        size_ = 0;
        return 0;
    }
    // size is at most INT32_MAX, so size + 1 cannot overflow size_t.
    BYTE* block = new (std::nothrow) BYTE[static_cast<size_t>(size) + 1];
    if (!block)
        return 0;
    // Copying before the delete lets bytes point into the current data.
    std::memcpy(block, bytes, static_cast<size_t>(size));
    block[size] = 0;
    delete[] data_;
    data_ = block;
    size_ = size;
    kind_ = kind;
    return size;
}

// For the number kinds, non-null data must hold two or four bytes, as no length comes with it.
// Given 5 against a stored 3 the result is 2, or -2 when reversed.
LONG CSettingValue::CompareData(LONG reverse, const void* data) {
    const BYTE* given = static_cast<const BYTE*>(data);
    size_t own = static_cast<size_t>(GetSize());
    LONG result = 0;
    switch (GetKind()) {
    case SETTING_SHORT:
        result = SignExtendedShort(ReadLittleEndian(given, 2, 2)) -
                 SignExtendedShort(ReadLittleEndian(GetData(), own, 2));
        break;
    case SETTING_LONG:
        result =
            WrappingDifference(ReadLittleEndian(given, 4, 4), ReadLittleEndian(GetData(), own, 4));
        break;
    case SETTING_STRING:
        result = TextOrder(data, GetData());
        break;
    default:
        break;
    }
    return Orient(reverse, result);
}

LONG CSettingValue::Compare(LONG reverse, CSettingValue* other) {
    LONG kind = GetKind();
    LONG otherKind = other->GetKind();
    if (kind != otherKind)
        return Orient(reverse, WrappingDifference(otherKind, kind));
    size_t own = static_cast<size_t>(GetSize());
    size_t theirs = static_cast<size_t>(other->GetSize());
    LONG result = 0;
    switch (kind) {
    case SETTING_SHORT:
        result = SignExtendedShort(ReadLittleEndian(GetData(), own, 2)) -
                 SignExtendedShort(ReadLittleEndian(other->GetData(), theirs, 2));
        break;
    case SETTING_LONG:
        result = WrappingDifference(ReadLittleEndian(GetData(), own, 4),
                                    ReadLittleEndian(other->GetData(), theirs, 4));
        break;
    case SETTING_STRING:
        result = TextOrder(GetData(), other->GetData());
        break;
    case SETTING_BINARY:
        // Only the lengths count: two blocks of equal size compare as 0 whatever their bytes.
        result = WrappingDifference(GetSize(), other->GetSize());
        break;
    default:
        break;
    }
    return Orient(reverse, result);
}
