// An ordered collection of setting values, found by name, loaded from and saved to one
// registry key.
#ifndef IMAGENH_SETTING_STORE_H
#define IMAGENH_SETTING_STORE_H

#include "settings/name_index.h"
#include "settings/setting_value.h"
#include "win32.h"

// The store owns its values. Names are unique and compared byte for byte; values keep
// the order in which their names were first added. There is always at least one free
// entry behind the last value. Like CSettingValue it has no virtual destructor: its
// owner destroys it directly. Setters that cannot get memory add nothing.
class CSettingStore final {
  public:
    CSettingStore();
    ~CSettingStore();
    CSettingStore(const CSettingStore&) = delete;
    CSettingStore& operator=(const CSettingStore&) = delete;

    virtual CSettingValue* Find(const char* name);
    virtual CSettingValue* FindOrAdd(const char* name);
    virtual CSettingValue* GetAt(LONG index);
    virtual LONG GetInfo(LONG index, char* name, void* data, LONG* size, LONG* kind);
    virtual LONG SetBinary(const char* name, const void* bytes, LONG size, LONG kind);
    virtual LONG SetString(const char* name, const char* text, LONG kind);
    virtual BYTE* GetData(const char* name);
    virtual LONG GetSize(const char* name);
    virtual LONG RemoveAt(LONG index);
    virtual LONG Remove(const char* name);
    virtual LONG RemoveAll();
    virtual LONG LoadDeviceKey(const char* first, const char* second, const char* third,
                               const char* fourth, const char* fifth, HKEY root);
    virtual LONG LoadKey(const char* first, const char* second, const char* third, HKEY root);
    virtual LONG SaveDeviceKey(const char* first, const char* second, const char* third,
                               const char* fourth, const char* fifth, HKEY root);
    virtual LONG SaveKey(const char* first, const char* second, const char* third, HKEY root);
    virtual LONG LoadMachineSettings(const char* device);
    virtual LONG SaveMachineSettings(const char* device);
    virtual LONG LoadUserSettings(const char* device);
    virtual LONG SaveUserSettings(const char* device);

    LONG GetCount() const { return count_; }
    LONG GetCapacity() const { return capacity_; }
    // Status of the registry call that ended the last load, or the last failed save.
    LONG GetLastRegistryStatus() const { return lastRegistryStatus_; }

  private:
    LONG IndexOf(const char* name);
    void Append(CSettingValue* value, bool wantsData);
    void DropAt(LONG index);
    LONG Load(const char* const* levels, int count, const LONG* failureCodes, HKEY root);
    LONG Save(const char* const* levels, int count, const LONG* failureCodes, HKEY root,
              bool flushAfterWriting);

    CSettingValue** items_ = nullptr;
    LONG count_ = 0;
    LONG capacity_ = 0;
    LONG lastRegistryStatus_ = 0;
    NameIndex index_; // beside the list, so that Find does not walk it
};

#endif
