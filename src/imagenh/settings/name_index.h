// A hash index of the setting store's values by name, kept beside the store's ordered
// list so that finding a name costs the same however many values the store holds. It
// only speeds lookups up: when it cannot get memory it stops answering, and the store
// walks its list as before, until the store is small again. A value renamed through its
// own SetName (nothing in the system does so) is found under its old name only.
#ifndef IMAGENH_SETTINGS_NAME_INDEX_H
#define IMAGENH_SETTINGS_NAME_INDEX_H

#include "settings/setting_value.h"
#include "win32.h"

class NameIndex final {
  public:
    NameIndex() = default;
    ~NameIndex();
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // True with *found (null when no value has the name) when the index can answer.
    bool Find(const char* name, CSettingValue** found) const;
    // value's name must not be in the index yet.
    void Add(CSettingValue* value);
    void Remove(CSettingValue* value);
    // Empties the index and lets it answer again.
    void Clear();

  private:
    bool Grow();
    void Place(CSettingValue* value);

    CSettingValue** slots_ = nullptr;
    ULONG capacity_ = 0; // a power of two, or 0
    ULONG used_ = 0;     // slots holding a value or a removed mark
    bool failed_ = false;
};

#endif
