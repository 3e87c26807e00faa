// A scanner driver's use of imagenh.dll, built as drivers are built: by a compiler of
// Microsoft's C++ ABI, linked against imagenh.lib, with no C runtime. Each case
// reaches the library the way a driver does: the factories and the virtual slots,
// the exported members by their decorated names, delete, and a record of its own.
#include <windows.h>

#include "driver_image.h"
#include "imagenh.h"
#include "report.h"
#include "runtime.h"
#include "suite_data.h"

namespace {

// A view into the block that SuiteReader::Load fills. It owns nothing and stays valid because that
// block is kept until the process ends.
struct Blob {
    const BYTE* bytes;
    ULONG size;
};

// Compares expected.size bytes and no more, so a caller that cares about the length has to check
// it separately, and data must hold at least that many.
bool SameBytes(const BYTE* data, const Blob& expected) {
    return data && memcmp(data, expected.bytes, expected.size) == 0;
}
// The launcher stores each path with its terminating zero, so a text that merely starts like the
// expected one fails at that last byte. The size test keeps the empty Blob of a failed read from
// matching everything.
bool SameText(const char* text, const Blob& expected) {
    return expected.size > 0 && SameBytes(reinterpret_cast<const BYTE*>(text), expected);
}

// The launcher's file, read in its order; reading past its end leaves it not intact.
class SuiteReader {
  public:
    bool Load();
    // Least significant byte first, as the launcher writes it: 24, 0, 0, 0 gives 24. The top byte
    // is cast before its shift because 128 or more would not fit a signed int. Gives 0 once the
    // data has run out.
    ULONG Number() {
        const BYTE* at = Take(4);
        return at ? at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<ULONG>(at[3]) << 24) : 0;
    }
    // A length, then that many bytes, handed out in place without a copy.
    Blob Bytes() {
        ULONG size = Number();
        const BYTE* at = Take(size);
        return {at, at ? size : 0};
    }
    bool Intact() const { return intact_; }

  private:
    // The one place that moves the position. A failure sticks: every later take fails too, so a
    // caller can read a whole sequence and ask Intact once at the end. Comparing size with what
    // remains, rather than adding it to at_, keeps a huge length from running the pointer past the
    // end.
    const BYTE* Take(ULONG size) {
        if (!intact_ || static_cast<ULONG>(end_ - at_) < size) {
            intact_ = false;
            return nullptr;
        }
        const BYTE* taken = at_;
        at_ += size;
        return taken;
    }
    // These have no initial values; Load must have succeeded before anything is read.
    const BYTE* at_;
    const BYTE* end_;
    bool intact_;
};

// Reads the whole file into one block, which is deliberately kept on success, since the Blobs
// handed out later point into it.
bool SuiteReader::Load() {
    char path[260];
    DWORD length = GetEnvironmentVariableA(IMAGENH_SUITE_DATA_VARIABLE, path, sizeof path);
    // The call gives 0 for a missing variable and the size it needs for a value that does not fit;
    // in both cases path holds nothing usable.
    if (length == 0 || length >= sizeof path)
        return false;
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = GetFileSize(file, nullptr);
    BYTE* bytes = static_cast<BYTE*>(AllocateBlock(size));
    DWORD read = 0;
    bool complete = bytes && ReadFile(file, bytes, size, &read, nullptr) && read == size;
    CloseHandle(file);
    at_ = bytes;
    // After a short read the range is empty and intact_ is false, so even a take of zero bytes
    // fails.
    end_ = bytes + (complete ? size : 0);
    intact_ = complete;
    return complete;
}

struct ScaleCase {
    ULONG bitsPerPixel, width, height, newWidth, newHeight;
    Blob source, expected;
};

// What the launcher's own call returned, and the path it wrote, terminating zero included.
struct PathAnswer {
    LONG result;
    Blob path;
};

// The launcher's colour session, for TheColourObjectAnswersThroughItsSlots to repeat and compare.
// Each translated Blob is what the launcher's object made of the pixels before it.
struct ColourSession {
    PathAnswer defaultProfile, deviceProfile, selectedSource;
    Blob selectedDestination;
    LONG transformResult;
    Blob pixels24, translated24, pixels48, translated48;
};

// Filled once by ReadSuiteData before any case runs, and only read after that.
ScaleCase* g_cases;
ULONG g_caseCount;
ColourSession g_colour;

// The reads must follow the order in which the launcher writes, scale cases first and then the
// colour session; the data carries no tags, so a swapped read would go unnoticed here and show up
// as wrong values.
bool ReadSuiteData() {
    SuiteReader reader;
    if (!reader.Load())
        return false;
    g_caseCount = reader.Number();
    // An empty list still asks for room for one element, so a null result means a failed
    // allocation and not a count of 0.
    g_cases =
        static_cast<ScaleCase*>(AllocateBlock(sizeof(ScaleCase) * (g_caseCount ? g_caseCount : 1)));
    if (!g_cases)
        return false;
    for (ULONG i = 0; i < g_caseCount; ++i) {
        ScaleCase& c = g_cases[i];
        c.bitsPerPixel = reader.Number();
        c.width = reader.Number();
        c.height = reader.Number();
        c.newWidth = reader.Number();
        c.newHeight = reader.Number();
        c.source = reader.Bytes();
        c.expected = reader.Bytes();
    }
    PathAnswer* answers[] = {&g_colour.defaultProfile, &g_colour.deviceProfile,
                             &g_colour.selectedSource};
    for (PathAnswer* answer : answers) {
        answer->result = static_cast<LONG>(reader.Number());
        answer->path = reader.Bytes();
    }
    // This path has no result of its own: SelectProfiles gives both paths with a single result,
    // stored with selectedSource.
    g_colour.selectedDestination = reader.Bytes();
    g_colour.transformResult = static_cast<LONG>(reader.Number());
    g_colour.pixels24 = reader.Bytes();
    g_colour.translated24 = reader.Bytes();
    g_colour.pixels48 = reader.Bytes();
    g_colour.translated48 = reader.Bytes();
    // The reads above are not checked one by one; a file that ended early shows here.
    return reader.Intact();
}

// The record of a case, before scaling.
struct CaseImage : DriverImage {
    explicit CaseImage(const ScaleCase& c)
        : DriverImage(c.bitsPerPixel, c.width, c.height, c.source.bytes, c.source.size) {}
};

// The record after a successful Scale to the case's new size: one SetImage with the
// reference's bytes and flag 1, the sizes written, the driver's own member untouched.
void CheckScaled(const DriverImage& image, const ScaleCase& c) {
    CHECK(image.setImageCalls == 1);
    CHECK(image.lastFlag == 1);
    CHECK(image.lastSize == c.expected.size);
    CHECK(image.Width == c.newWidth);
    CHECK(image.Height == static_cast<LONG>(c.newHeight));
    // BytesPerLine starts at 0 in the constructor, so this holds only if Scale wrote it. With
    // lines padded to four bytes, 61 pixels of 8 bits take 64 bytes, and 7 such lines make 448.
    CHECK(image.BytesPerLine * c.newHeight == c.expected.size);
    CHECK(image.Reserved == DriverImage::kReserved);
    CHECK(image.BitsPerPixel == c.bitsPerPixel);
    // SameBytes relies on the expected size, so the lastSize check above is what covers the
    // length.
    CHECK(SameBytes(image.Data, c.expected));
}

// The import library has already brought the module in, so its handle is simply looked up. Serves
// functions and tables alike, and gives null for a name that is not exported.
void* Exported(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("imagenh.dll"), name));
}
// In Microsoft's ABI an object with virtual functions starts with the pointer to its table, so the
// first pointer read from the object is the table's address.
const void* TableOf(const void* object) {
    return *static_cast<const void* const*>(object);
}
void* SlotOf(const void* object, int slot) {
    return const_cast<void*>(static_cast<const void* const*>(TableOf(object))[slot]);
}

// The first case of that depth, or null when the file has none; callers check before using it.
const ScaleCase* CaseOfDepth(ULONG bitsPerPixel) {
    for (ULONG i = 0; i < g_caseCount; ++i)
        if (g_cases[i].bitsPerPixel == bitsPerPixel)
            return &g_cases[i];
    return nullptr;
}

// Blocks in use on the process heap, the library's heap.
unsigned long BusyBlocks() {
    HANDLE heap = GetProcessHeap();
    unsigned long busy = 0;
    PROCESS_HEAP_ENTRY entry;
    // A null lpData tells HeapWalk to start from the beginning.
    entry.lpData = nullptr;
    // Held for the whole walk, so that no other thread changes the heap between two steps.
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            ++busy;
    HeapUnlock(heap);
    return busy;
}

void EveryDepthScalesThroughSlotOne() {
    CHECK(g_caseCount > 0);
    // A depth absent from the launcher's file would otherwise pass without being tested.
    const ULONG depths[] = {1, 8, 16, 24, 48};
    for (ULONG depth : depths)
        CHECK(CaseOfDepth(depth) != nullptr);
    for (ULONG i = 0; i < g_caseCount; ++i) {
        const ScaleCase& c = g_cases[i];
        CaseImage image(c);
        CSImageEnhance* enhancer = nullptr;
        CHECK(CreateImgEnhObj(&enhancer) == 1);
        CHECK(enhancer != nullptr);
        if (!enhancer)
            continue;
        // Compared again while image is still in scope, because its own destructor at the end of
        // the loop body raises the count.
        const unsigned int destructions = DriverImage::destructions;
        CHECK(enhancer->Scale(&image, c.newWidth, c.newHeight) == 0);
        CheckScaled(image, c);
        CHECK(DriverImage::destructions == destructions); // slot 0 of the record is the driver's
        CHECK(DeleteImgEnhObj(enhancer) == 1);
    }
}

void TheRecordAndObjectsHaveTheLibrarysLayout() {
    // The objects hold nothing but their table pointer; the cases below rely on this when they
    // supply the storage themselves.
    CHECK(sizeof(CS_ImageEnhance) == sizeof(void*));
    CHECK(sizeof(CICMFunction) == sizeof(void*));
    const ScaleCase* c = CaseOfDepth(8);
    CHECK(c != nullptr);
    if (!c)
        return;
    CaseImage image(*c);
    const BYTE* base = reinterpret_cast<const BYTE*>(&image);
    // The offsets assume 64-bit pointers: the table pointer takes bytes 0 to 7, so Width starts at
    // 8, and Data falls on a multiple of eight.
    CHECK(reinterpret_cast<const BYTE*>(&image.Width) - base == 8);
    CHECK(reinterpret_cast<const BYTE*>(&image.BitsPerPixel) - base == 24);
    CHECK(reinterpret_cast<const BYTE*>(&image.Data) - base == 32);

    // Slot 1 of the implementation's table is its exported Scale.
    const void* const* table =
        static_cast<const void* const*>(Exported("??_7CS_ImageEnhance@@6B@"));
    CHECK(table != nullptr);
    if (table)
        CHECK(table[1] == Exported("?Scale@CS_ImageEnhance@@UEAAJPEAVCS_ImageData@@KK@Z"));
}

void TheExportedMembersServeAnObjectOnTheDriversStack() {
    const ScaleCase* c = CaseOfDepth(24);
    CHECK(c != nullptr);
    if (!c)
        return;
    CaseImage image(*c);
    {
        // The inner block destroys copy and then local while image, declared outside it, still
        // lives.
        CS_ImageEnhance local;
        CHECK(TableOf(&local) == Exported("??_7CS_ImageEnhance@@6B@"));
        // The qualified name bypasses the table, so this calls the exported Scale directly, unlike
        // the call through slot 1 in EveryDepthScalesThroughSlotOne.
        CHECK(local.CS_ImageEnhance::Scale(&image, c->newWidth, c->newHeight) == 0);
        CheckScaled(image, *c);

        CS_ImageEnhance copy(local);
        CHECK(TableOf(&copy) == TableOf(&local));
        CHECK(&(copy = local) == &copy);
        CHECK(TableOf(&copy) == TableOf(&local));
    }
}

// Each class's exported members called by name, as plain functions of the object's
// address: the constructors install the class's own table and give the address back.
void TheExportedMembersKeepTheirContractsByName() {
    struct ExportedClass {
        const char* constructor;
        const char* copyConstructor;
        const char* destructor;
        const char* assignment;
        const char* table;
    };
    const ExportedClass classes[] = {
        {"??0CSImageEnhance@@QEAA@XZ", "??0CSImageEnhance@@QEAA@AEBV0@@Z",
         "??1CSImageEnhance@@UEAA@XZ", "??4CSImageEnhance@@QEAAAEAV0@AEBV0@@Z",
         "??_7CSImageEnhance@@6B@"},
        {"??0CS_ImageEnhance@@QEAA@XZ", "??0CS_ImageEnhance@@QEAA@AEBV0@@Z",
         "??1CS_ImageEnhance@@UEAA@XZ", "??4CS_ImageEnhance@@QEAAAEAV0@AEBV0@@Z",
         "??_7CS_ImageEnhance@@6B@"},
        {"??0CICMFunction@@QEAA@XZ", "??0CICMFunction@@QEAA@AEBV0@@Z", "??1CICMFunction@@UEAA@XZ",
         "??4CICMFunction@@QEAAAEAV0@AEBV0@@Z", "??_7CICMFunction@@6B@"},
    };
    using Construct = void* (*)(void* self);
    using Copy = void* (*)(void* self, const void* other);
    using Destroy = void (*)(void* self);
    for (const ExportedClass& exported : classes) {
        Print("  ");
        Print(exported.table);
        Print("\n");
        // On x64 a member function takes its object's address as an ordinary first argument and a
        // constructor returns that address, which is what lets these plain function types stand in
        // for members.
        auto construct = reinterpret_cast<Construct>(Exported(exported.constructor));
        auto copy = reinterpret_cast<Copy>(Exported(exported.copyConstructor));
        auto destroy = reinterpret_cast<Destroy>(Exported(exported.destructor));
        auto assign = reinterpret_cast<Copy>(Exported(exported.assignment));
        const void* table = Exported(exported.table);
        CHECK(construct && copy && destroy && assign && table);
        // CHECK alone does not keep a null pointer from being called, so a class with a missing
        // name is skipped.
        if (!(construct && copy && destroy && assign && table))
            continue;
        // One pointer is room enough for an object of these classes. Starting from null means that
        // a matching table must have been put there by the constructor.
        void* object[1] = {nullptr};
        void* other[1] = {nullptr};
        CHECK(construct(object) == object);
        CHECK(object[0] == table);
        CHECK(copy(other, object) == other);
        CHECK(other[0] == table);
        // Copying, and the assignment below, must leave the source as it was.
        CHECK(object[0] == table);
        CHECK(assign(other, object) == other);
        CHECK(other[0] == table);
        CHECK(object[0] == table);
        destroy(other);
        destroy(object);
    }
}

void DeleteFreesFactoryObjectsOnTheLibrarysHeap() {
    constexpr int kObjects = 16;
    // Null to begin with, so that a factory that stores nothing leaves a pointer that delete
    // ignores.
    CSImageEnhance* enhancers[kObjects] = {};
    CICMFunction* colour[kObjects] = {};
    const unsigned long deletes = DriverDeletes();
    const unsigned long before = BusyBlocks();
    for (int i = 0; i < kObjects; ++i) {
        CreateImgEnhObj(&enhancers[i]);
        CreateICMObj(&colour[i]);
    }
    const unsigned long created = BusyBlocks();
    for (int i = 0; i < kObjects; ++i) {
        delete enhancers[i];
        delete colour[i];
    }
    const unsigned long after = BusyBlocks();
    // The checks wait until all three counts are taken, so that nothing CHECK does can disturb
    // them. The objects are gone by now; their pointers are only tested for null.
    for (int i = 0; i < kObjects; ++i)
        CHECK(enhancers[i] && colour[i]);
    // Sixteen of each kind means at least 32 more blocks; an object may use more than one, but
    // after the deletes the count must be back exactly where it started.
    CHECK(created >= before + 2 * kObjects);
    CHECK(after == before);
    CHECK(DriverDeletes() == deletes); // the library's deleting destructor freed them

    // A destructor called without delete destroys and frees nothing.
    void* block = AllocateBlock(sizeof(CS_ImageEnhance));
    CHECK(block != nullptr);
    if (!block)
        return;
    // Placement new builds the object inside block and allocates nothing. Holding it by the base
    // class makes the destructor call below a virtual one.
    CSImageEnhance* placed = new (block) CS_ImageEnhance;
    const unsigned long placedBusy = BusyBlocks();
    // In Microsoft's ABI this goes through slot 0 with flags 0, which destroys the object but
    // leaves its memory to the caller.
    placed->~CSImageEnhance();
    CHECK(BusyBlocks() == placedBusy);
    FreeBlock(block);
    // One block fewer shows that block was still in use until FreeBlock released it.
    CHECK(BusyBlocks() == placedBusy - 1);
}

// What delete[] compiled by Microsoft's compiler does with an array of the objects:
// slot 0 with flags 3 and the first element, whose count new[] stored before it.
// (This compiler's delete[] destroys the elements itself, so the call is made here.)
void DeleteOfAnArrayGoesThroughSlotZero() {
    constexpr size_t kElements = 3;
    // Room for the count and then the elements: with 64-bit sizes, 8 bytes and three objects of 8,
    // so 32 in all, with the first object at offset 8.
    void* block = AllocateBlock(sizeof(size_t) + kElements * sizeof(CS_ImageEnhance));
    CHECK(block != nullptr);
    if (!block)
        return;
    *static_cast<size_t*>(block) = kElements;
    CS_ImageEnhance* first = reinterpret_cast<CS_ImageEnhance*>(static_cast<size_t*>(block) + 1);
    for (size_t i = 0; i < kElements; ++i)
        new (first + i) CS_ImageEnhance;
    using DeletingDestructor = void* (*)(void* object, unsigned int flags);
    // The low flag bit asks for the memory to be freed and the next one says that the object is
    // the first of an array, so 3 means both.
    auto slotZero = reinterpret_cast<DeletingDestructor>(SlotOf(first, 0));
    const unsigned long deletes = DriverDeletes();
    const unsigned long busy = BusyBlocks();
    // The returned address is that of the whole allocation, count included, not of first. The call
    // also frees block, so it must not be released again here.
    CHECK(slotZero(first, 3) == block);
    CHECK(BusyBlocks() == busy - 1);
    CHECK(DriverDeletes() == deletes);
}

void TheColourObjectAnswersThroughItsSlots() {
    CICMFunction* colour = nullptr;
    CHECK(CreateICMObj(&colour) == 1);
    CHECK(colour != nullptr);
    if (!colour)
        return;
    DWORD signature = 0;
    CHECK(colour->GetModelSignature(nullptr, &signature) == 0);
    // The first letter is in the lowest byte, giving 0x51354E56. This is the answer before
    // Initialize has named a device.
    CHECK(signature == (DWORD('V') | DWORD('N') << 8 | DWORD('5') << 16 | DWORD('Q') << 24));
    char path[260] = {};
    // The launcher asked for this after Initialize and the suite asks before it, so the default
    // profile must not depend on the device.
    CHECK(colour->GetDefaultProfile(path) == g_colour.defaultProfile.result);
    CHECK(SameText(path, g_colour.defaultProfile.path));

    // From here on the order matters: the device is set first, then its profiles are selected,
    // then the transform is made, and only then are pixels translated. The key and name are the
    // ones under which the launcher saved the device's settings.
    CHECK(colour->Initialize(IMAGENH_SUITE_DEVICE_KEY, IMAGENH_SUITE_DEVICE_NAME) == 0);
    CHECK(colour->GetModelSignature(nullptr, &signature) == 0);
    // Here the first letter is in the highest byte, the reverse of the check above: the device's
    // K7X2 reads as 0x4B375832.
    CHECK(signature == (DWORD('K') << 24 | DWORD('7') << 16 | DWORD('X') << 8 | DWORD('2')));
    char source[260] = {};
    char destination[260] = {};
    CHECK(colour->GetDeviceProfile(path) == g_colour.deviceProfile.result);
    CHECK(SameText(path, g_colour.deviceProfile.path));
    CHECK(colour->SelectProfiles(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE, source,
                                 destination) == g_colour.selectedSource.result);
    CHECK(SameText(source, g_colour.selectedSource.path));
    CHECK(SameText(destination, g_colour.selectedDestination));
    CHECK(colour->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE) ==
          g_colour.transformResult);
    // Without this, two sessions that failed in the same way would count as agreeing.
    CHECK(g_colour.transformResult == 0);

    // Refers to the Blobs in g_colour rather than copying them.
    struct Translation {
        const Blob& pixels;
        const Blob& translated;
        ULONG bytesPerSample;
        LONG bitsPerPixel;
    };
    const Translation translations[] = {{g_colour.pixels24, g_colour.translated24, 1, 24},
                                        {g_colour.pixels48, g_colour.translated48, 2, 48}};
    for (const Translation& t : translations) {
        BYTE* pixels = static_cast<BYTE*>(AllocateBlock(t.pixels.size));
        CHECK(pixels != nullptr);
        if (!pixels)
            continue;
        // Translation happens in place, so it works on a copy; the original is needed again for
        // the last comparison.
        memcpy(pixels, t.pixels.bytes, t.pixels.size);
        // The length is counted in samples, not bytes. The launcher's 48 pixels take 144 bytes at
        // 24 bits and 288 at 48 bits, which is 144 samples either way.
        CHECK(colour->TranslatePixels(pixels, nullptr, t.pixels.size / t.bytesPerSample,
                                      t.bitsPerPixel) == 0);
        CHECK(t.translated.size == t.pixels.size);
        CHECK(SameBytes(pixels, t.translated));
        // Rules out a transform that changes nothing, which would satisfy the comparison above if
        // both sides did the same.
        CHECK(memcmp(t.pixels.bytes, t.translated.bytes, t.pixels.size) != 0);
        FreeBlock(pixels);
    }
    CHECK(DeleteICMObj(colour) == 1);
}

// A case runs only if it is listed here; the table and its length go to RunCases.
const SuiteCase kCases[] = {
    {"EveryDepthScalesThroughSlotOne", EveryDepthScalesThroughSlotOne},
    {"TheRecordAndObjectsHaveTheLibrarysLayout", TheRecordAndObjectsHaveTheLibrarysLayout},
    {"TheExportedMembersServeAnObjectOnTheDriversStack",
     TheExportedMembersServeAnObjectOnTheDriversStack},
    {"TheExportedMembersKeepTheirContractsByName", TheExportedMembersKeepTheirContractsByName},
    {"DeleteFreesFactoryObjectsOnTheLibrarysHeap", DeleteFreesFactoryObjectsOnTheLibrarysHeap},
    {"DeleteOfAnArrayGoesThroughSlotZero", DeleteOfAnArrayGoesThroughSlotZero},
    {"TheColourObjectAnswersThroughItsSlots", TheColourObjectAnswersThroughItsSlots},
};

} // namespace

// The program's entry point; there is no runtime to call a main.
extern "C" void DriverMain() {
    // Every case depends on this data, so none runs without it. The exit code is 2 for unreadable
    // data, 1 when RunCases reports a failure and 0 otherwise, and the launcher accepts only 0.
    if (!ReadSuiteData()) {
        Print("cannot read the file that " IMAGENH_SUITE_DATA_VARIABLE " names\n");
        ExitProcess(2);
    }
    // An entry point has no caller to return to, so the process has to be ended explicitly.
    ExitProcess(RunCases(kCases, sizeof kCases / sizeof kCases[0]) ? 1 : 0);
}
