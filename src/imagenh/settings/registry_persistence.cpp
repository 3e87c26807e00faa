// Loading and saving a store from and to one registry key below root\Software.
#include <new>

#include "settings/product_version.h"
#include "settings/setting_store.h"

namespace {

constexpr int kMostLevels = 6;
constexpr DWORD kNameBufferSize = 260;
constexpr DWORD kLargestLoadedType = REG_RESOURCE_LIST;
constexpr REGSAM kSavedKeyAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// Result codes for the first level that failed to open, "Software" first.
constexpr LONG kLoadKeyCodes[] = {-6, -5, -4, -3};
constexpr LONG kSaveKeyCodes[] = {-4, -3, -2, -1};
constexpr LONG kDeviceKeyCodes[] = {-2, -3, -4, -5, -6, -7};

LONG KindOfType(DWORD type) {
    switch (type) {
    case REG_NONE:
        return SETTING_SHORT;
    case REG_SZ:
        return SETTING_STRING;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        return SETTING_LONG;
    default:
        return SETTING_BINARY;
    }
}

// Kinds outside the four known ones keep the type of the value written before them.
DWORD TypeOfKind(LONG kind, DWORD previous) {
    switch (kind) {
    case SETTING_SHORT:
        return REG_NONE;
    case SETTING_LONG:
        return REG_DWORD;
    case SETTING_STRING:
        return REG_SZ;
    case SETTING_BINARY:
        return REG_BINARY;
    default:
        return previous;
    }
}

// Keys are created only below HKEY_CURRENT_USER.
bool MayCreateKeys(HKEY root) {
    return root == HKEY_CURRENT_USER;
}

// Creating a subkey needs no right on the parent's handle, so the levels stay opened
// with KEY_READ.
LONG CreateKey(HKEY parent, const char* name, HKEY* key) {
    char keyClass[] = "option";
    return RegCreateKeyExA(parent, name, 0, keyClass, REG_OPTION_NON_VOLATILE, kSavedKeyAccess,
                           nullptr, key, nullptr);
}

// The keys one operation opened, closed innermost first when it ends.
class OpenedKeys {
  public:
    ~OpenedKeys() {
        while (count_ > 0)
            RegCloseKey(keys_[--count_]);
    }
    HKEY Innermost(HKEY root) const { return count_ ? keys_[count_ - 1] : root; }
    void Add(HKEY key) { keys_[count_++] = key; }
    // Closes every key, innermost first; a registry may commit writes at any of these
    // closes (the stand-in at the last one of its write transaction, which may be the
    // parent's handle that created the key). The first failure, or ERROR_SUCCESS.
    LONG CloseAll() {
        LONG status = ERROR_SUCCESS;
        while (count_ > 0) {
            LONG closed = RegCloseKey(keys_[--count_]);
            if (status == ERROR_SUCCESS)
                status = closed;
        }
        return status;
    }

  private:
    HKEY keys_[kMostLevels] = {};
    int count_ = 0;
};

// Opens levels[0..count) below root; *failed is the index of the first that did not open.
LONG OpenLevels(HKEY root, const char* const* levels, int count, REGSAM access, OpenedKeys& keys,
                int* failed) {
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        LONG status = RegOpenKeyExA(keys.Innermost(root), levels[i], 0, access, &key);
        if (status != ERROR_SUCCESS) {
            *failed = i;
            return status;
        }
        keys.Add(key);
    }
    return ERROR_SUCCESS;
}

// Makes the levels between "Software" and the last one that are missing; reports nothing.
void CreateMissingLevels(HKEY root, const char* const* levels, int count) {
    OpenedKeys keys;
    HKEY software = nullptr;
    if (RegOpenKeyExA(root, levels[0], 0, KEY_READ, &software) != ERROR_SUCCESS)
        return;
    keys.Add(software);
    for (int i = 1; i < count - 1; ++i) {
        HKEY parent = keys.Innermost(root);
        HKEY key = nullptr;
        if (RegOpenKeyExA(parent, levels[i], 0, KEY_READ, &key) != ERROR_SUCCESS &&
            CreateKey(parent, levels[i], &key) != ERROR_SUCCESS)
            return;
        keys.Add(key);
    }
}

// ERROR_SUCCESS once the key holds no value it can name, or the status of the call that
// failed. A value whose name does not fit the buffer cannot be named to delete it, so it
// is passed over, as loading passes it over.
LONG DeleteAllValues(HKEY key) {
    for (DWORD index = 0;;) {
        char name[kNameBufferSize];
        DWORD length = kNameBufferSize;
        LONG status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status == ERROR_MORE_DATA) {
            ++index;
            continue;
        }
        if (status == ERROR_SUCCESS)
            status = RegDeleteValueA(key, name);
        if (status != ERROR_SUCCESS)
            return status;
    }
}

const char* ThirdLevel(const char* third) {
    if (third)
        return third;
    if (g_ProductVersion[0] == '\0')
        ReadProductVersion(g_ProductVersion);
    return g_ProductVersion;
}

} // namespace

LONG CSettingStore::Load(const char* const* levels, int count, const LONG* failureCodes,
                         HKEY root) {
    RemoveAll();
    OpenedKeys keys;
    int failed = 0;
    LONG status = OpenLevels(root, levels, count, KEY_READ, keys, &failed);
    LONG result = status == ERROR_SUCCESS ? 0 : failureCodes[failed];
    HKEY key = keys.Innermost(root);
    for (DWORD index = 0; result == 0; ++index) {
        char name[kNameBufferSize];
        DWORD length = kNameBufferSize;
        status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            break;
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            continue;
        // An empty value still loads, as a one-byte block holding the empty text.
        BYTE* buffer = new (std::nothrow) BYTE[size ? size : 1];
        if (!buffer)
            continue;
        if (RegQueryValueExA(key, name, nullptr, &type, buffer, &size) == ERROR_SUCCESS &&
            type <= kLargestLoadedType)
            SetBinary(name, buffer, static_cast<LONG>(size), KindOfType(type));
        delete[] buffer;
    }
    lastRegistryStatus_ = status;
    return result;
}

LONG CSettingStore::Save(const char* const* levels, int count, const LONG* failureCodes, HKEY root,
                         bool flushAfterWriting) {
    if (MayCreateKeys(root))
        CreateMissingLevels(root, levels, count);
    OpenedKeys keys;
    int failed = 0;
    LONG status = OpenLevels(root, levels, count - 1, KEY_READ, keys, &failed);
    if (status == ERROR_SUCCESS) {
        HKEY parent = keys.Innermost(root);
        HKEY key = nullptr;
        failed = count - 1;
        status = RegOpenKeyExA(parent, levels[failed], 0, kSavedKeyAccess, &key);
        if (status != ERROR_SUCCESS && MayCreateKeys(root))
            status = CreateKey(parent, levels[failed], &key);
        if (status == ERROR_SUCCESS)
            keys.Add(key);
    }
    if (status != ERROR_SUCCESS) {
        lastRegistryStatus_ = status;
        return failureCodes[failed];
    }
    // The save stops at the first call that fails and reports it with the key's own
    // code. A registry with transactions (the stand-in) then keeps the key's old values;
    // on Windows what was deleted and written before the failure stays so.
    HKEY key = keys.Innermost(root);
    status = DeleteAllValues(key);
    DWORD type = REG_NONE;
    for (LONG i = 0; status == ERROR_SUCCESS && i < count_; ++i) {
        CSettingValue* value = items_[i];
        type = TypeOfKind(value->GetKind(), type);
        status = RegSetValueExA(key, value->GetName(), 0, type, value->GetData(),
                                static_cast<DWORD>(value->GetSize()));
    }
    // Flushed once the new values are written: a flush between deleting and writing
    // would make an empty key durable.
    if (status == ERROR_SUCCESS && flushAfterWriting)
        status = RegFlushKey(key);
    LONG closed = keys.CloseAll();
    if (status == ERROR_SUCCESS)
        status = closed;
    if (status != ERROR_SUCCESS) {
        lastRegistryStatus_ = status;
        return failureCodes[count - 1];
    }
    return 0;
}

LONG CSettingStore::LoadKey(const char* first, const char* second, const char* third, HKEY root) {
    const char* levels[] = {"Software", first, second, third};
    return Load(levels, 4, kLoadKeyCodes, root);
}

LONG CSettingStore::SaveKey(const char* first, const char* second, const char* third, HKEY root) {
    const char* levels[] = {"Software", first, second, third};
    return Save(levels, 4, kSaveKeyCodes, root, true);
}

LONG CSettingStore::LoadDeviceKey(const char* first, const char* second, const char* third,
                                  const char* fourth, const char* fifth, HKEY root) {
    const char* levels[] = {"Software", first, second, ThirdLevel(third), fourth, fifth};
    return Load(levels, 6, kDeviceKeyCodes, root);
}

LONG CSettingStore::SaveDeviceKey(const char* first, const char* second, const char* third,
                                  const char* fourth, const char* fifth, HKEY root) {
    const char* levels[] = {"Software", first, second, ThirdLevel(third), fourth, fifth};
    return Save(levels, 6, kDeviceKeyCodes, root, false);
}

LONG CSettingStore::LoadMachineSettings(const char* device) {
    return LoadDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_LOCAL_MACHINE);
}

LONG CSettingStore::SaveMachineSettings(const char* device) {
    return SaveDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_LOCAL_MACHINE);
}

LONG CSettingStore::LoadUserSettings(const char* device) {
    return LoadDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_CURRENT_USER);
}

LONG CSettingStore::SaveUserSettings(const char* device) {
    return SaveDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_CURRENT_USER);
}
