// One named, typed device setting. Values live only inside a CSettingStore, which
// creates, changes and destroys them.
#ifndef IMAGENH_SETTING_VALUE_H
#define IMAGENH_SETTING_VALUE_H

#include "win32.h"

// Value kinds: how the data compares and which registry type it is saved as.
constexpr LONG SETTING_SHORT = 0;  // signed 16-bit, little-endian, first two bytes
constexpr LONG SETTING_LONG = 1;   // signed 32-bit, little-endian, first four bytes
constexpr LONG SETTING_STRING = 2; // 8-bit ANSI text
constexpr LONG SETTING_BINARY = 3; // a block of bytes

// Whenever the data pointer is not null it holds size + 1 bytes, the last one zero, so
// any value reads as zero-terminated text; whenever it is null, size is 0.
// The class has virtual operations but no virtual destructor: its owner destroys it
// directly. A setter that cannot get memory leaves the value as it was.
class CSettingValue final {
  public:
    CSettingValue(const char* name, const char* text, LONG kind);
    CSettingValue(const char* name, const void* bytes, LONG size, LONG kind);
    ~CSettingValue();
    CSettingValue(const CSettingValue&) = delete;
    CSettingValue& operator=(const CSettingValue&) = delete;

    virtual const char* GetName();
    virtual LONG SetName(const char* name);
    virtual BYTE* GetData();
    virtual LONG GetSize();
    virtual LONG SetBinary(const void* bytes, LONG size, LONG kind);
    virtual LONG SetString(const char* text, LONG kind);
    virtual LONG GetKind();
    // Order of the given data, read as this value's kind, against this value.
    virtual LONG CompareData(LONG reverse, const void* data);
    // Order of this value against the other; for different kinds, other's kind minus this.
    virtual LONG Compare(LONG reverse, CSettingValue* other);

  private:
    LONG StoreBlock(const void* bytes, LONG size, LONG kind);

    char* name_ = nullptr;
    BYTE* data_ = nullptr;
    LONG size_ = 0;
    LONG kind_ = 0;
};

#endif
