// Registry values of every type, name length and size, written into a key of a hive of
// the fuzzer's own and loaded into a setting store. The store must hold exactly the
// values the registry enumerates, in order, up to the first name too long for the
// library's buffer, without those of types it does not load; and a save of it, loaded
// again, gives the same store. Nothing may stay open.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "settings/setting_store.h"
#include "test_hooks.h"
#include "win32.h"

namespace {

constexpr size_t kLibraryNameBuffer = 260; // a longer name ends a load
constexpr DWORD kLargestLoadedType = 8;
constexpr size_t kMostValues = 64;

struct Entry {
    std::string name;
    std::string data;
    bool operator==(const Entry& other) const { return name == other.name && data == other.data; }
};

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return position_ >= size_; }
    uint32_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::string Bytes(size_t count) {
        std::string bytes;
        while (count-- && !Empty())
            bytes.push_back(static_cast<char>(Byte()));
        return bytes;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

HKEY OpenKey(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        std::abort();
    return key;
}

// What the library should load from the key, as the registry itself enumerates it.
std::vector<Entry> Loadable(HKEY key) {
    std::vector<Entry> entries;
    for (DWORD index = 0;; ++index) {
        std::vector<char> name(16384);
        std::vector<BYTE> data(1 << 17);
        DWORD nameLength = static_cast<DWORD>(name.size()), type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(),
                          &size) != ERROR_SUCCESS ||
            nameLength >= kLibraryNameBuffer)
            return entries;
        if (type <= kLargestLoadedType)
            entries.push_back({std::string(name.data(), nameLength),
                               std::string(reinterpret_cast<char*>(data.data()), size)});
    }
}

std::vector<Entry> Held(CSettingStore& store) {
    std::vector<Entry> entries;
    for (LONG i = 0; i < store.GetCount(); ++i) {
        CSettingValue* value = store.GetAt(i);
        if (!value || !value->GetName() || !value->GetData() || value->GetSize() < 0)
            std::abort();
        entries.push_back(
            {value->GetName(), std::string(reinterpret_cast<const char*>(value->GetData()),
                                           static_cast<size_t>(value->GetSize()))});
    }
    return entries;
}

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool SameCounts(const ImagenhOpenCounts& a, const ImagenhOpenCounts& b) {
    return a.heapBlocks == b.heapBlocks && a.keyHandles == b.keyHandles &&
           a.profiles == b.profiles && a.transforms == b.transforms &&
           a.globalBlocks == b.globalBlocks && a.findHandles == b.findHandles;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = MakeScratchFolder("registry");
    setenv("IMAGENH_USER_HIVE", (folder + "/user.hive").c_str(), 1);
    setenv("IMAGENH_MACHINE_HIVE", (folder + "/machine.hive").c_str(), 1);
    RegCloseKey(OpenKey("Software\\Quarnel\\Fuzz\\Values")); // saves create no "Software"
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ImagenhOpenCounts before = ImagenhTestOpenCounts();
    {
        CSettingStore empty; // a save of an empty store clears the key
        Require(empty.SaveKey("Quarnel", "Fuzz", "Values", HKEY_CURRENT_USER) == 0,
                "clearing the key");
    }
    HKEY key = OpenKey("Software\\Quarnel\\Fuzz\\Values");
    Input input(data, size);
    for (size_t v = 0; v < kMostValues && !input.Empty(); ++v) {
        const DWORD type = input.Byte();
        size_t nameLength = input.Byte();
        if (nameLength == 255)
            nameLength += input.Byte(); // names past the library's buffer too
        const size_t dataLength = (input.Byte() | input.Byte() << 8) % 4097;
        std::string name = input.Bytes(nameLength);
        for (char& c : name)
            c = c ? c : '_';
        const std::string bytes = input.Bytes(dataLength);
        RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    }
    const std::vector<Entry> expected = Loadable(key);
    RegCloseKey(key);

    {
        CSettingStore store;
        Require(store.LoadKey("Quarnel", "Fuzz", "Values", HKEY_CURRENT_USER) == 0, "load");
        Require(Held(store) == expected, "the loaded store holds what the key holds");
        CSettingStore copy;
        Require(store.SaveKey("Quarnel", "Fuzz", "Copy", HKEY_CURRENT_USER) == 0, "save");
        Require(copy.LoadKey("Quarnel", "Fuzz", "Copy", HKEY_CURRENT_USER) == 0,
                "load of the copy");
        Require(Held(copy) == expected, "the saved copy loads as the original");
    }
    Require(SameCounts(before, ImagenhTestOpenCounts()), "nothing left open");
    return 0;
}
