// imagenh.dll in a long-lived host, as a scanner service uses it while devices come
// and go: loaded, used through every factory, release function and operation, and
// unloaded, again and again; and used by many short-lived threads. After a warm-up
// nothing may grow: the next handle value, the next TLS index, the bytes in use on
// the process's heaps and its committed private memory. Built as a driver is
// (Microsoft's ABI, no C runtime); it loads the library at run time, by name.
#include <windows.h>

#include "driver_image.h"
#include "imagenh.h"
#include "report.h"
#include "runtime.h"
#include "suite_data.h"

namespace {

constexpr unsigned int kWarmUpCycles = 100;
constexpr unsigned int kCycles = 10000;
constexpr unsigned int kDirectTransforms = 1000;
constexpr unsigned int kThreads = 2000;
constexpr unsigned int kThreadsAtOnce = 4;

// Growth allowed over a whole measured run, whatever its length: a handle table, a
// heap or the system's own caches that settle late. A handle, a TLS index or a byte
// of heap kept per load is far beyond it, and so is a page.
constexpr long long kHandleAllowance = 4; // handle slots
constexpr long long kTlsAllowance = 0;
constexpr long long kHeapAllowance = 4096;
constexpr long long kPrivateAllowance = 256 * 1024;

struct Library {
    HMODULE module;
    LONG (*createImgEnh)(CSImageEnhance**);
    LONG (*deleteImgEnh)(CSImageEnhance*);
    LONG (*createIcm)(CICMFunction**);
    LONG (*deleteIcm)(CICMFunction*);
};

template <typename Function> void Take(Function& function, HMODULE module, const char* name) {
    function = reinterpret_cast<Function>(GetProcAddress(module, name));
}

bool Load(Library& library) {
    library.module = LoadLibraryA("imagenh.dll");
    if (!library.module)
        return false;
    Take(library.createImgEnh, library.module, "CreateImgEnhObj");
    Take(library.deleteImgEnh, library.module, "DeleteImgEnhObj");
    Take(library.createIcm, library.module, "CreateICMObj");
    Take(library.deleteIcm, library.module, "DeleteICMObj");
    return library.createImgEnh && library.deleteImgEnh && library.createIcm && library.deleteIcm;
}

// What a leak would grow.
struct Footprint {
    long long nextHandle; // in handle slots
    long long nextTlsIndex;
    long long heapBytes;    // in use on every heap of the process
    long long privateBytes; // committed private memory outside the heaps
};

long long NextHandle() {
    HANDLE event = CreateEventA(nullptr, 1, 0, nullptr);
    CloseHandle(event);
    return reinterpret_cast<long long>(event) / 4;
}

long long NextTlsIndex() {
    DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES)
        TlsFree(index);
    return index;
}

struct HeapUse {
    long long busyBytes; // in the blocks in use
    long long memory;    // committed for the heaps: their regions and their large blocks
};

// Every heap of the process, walked; a region's blocks follow its region entry.
HeapUse WalkHeaps() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    HeapUse use = {0, 0};
    for (DWORD i = 0; i < count && i < 64; ++i) {
        const BYTE* regionStart = nullptr;
        const BYTE* regionEnd = nullptr;
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = nullptr;
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry)) {
            const BYTE* at = static_cast<const BYTE*>(entry.lpData);
            if (entry.wFlags & PROCESS_HEAP_REGION) {
                use.memory += entry.Region.dwCommittedSize;
                regionStart = at;
                regionEnd = at + entry.Region.dwCommittedSize + entry.Region.dwUnCommittedSize;
            } else if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                use.busyBytes += entry.cbData;
                if (at < regionStart || at >= regionEnd)
                    use.memory += entry.cbData + entry.cbOverhead;
            }
        }
        HeapUnlock(heaps[i]);
    }
    return use;
}

// Committed private memory, the heaps' included.
long long PrivateBytes() {
    long long committed = 0;
    const BYTE* at = nullptr;
    MEMORY_BASIC_INFORMATION region;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            committed += static_cast<long long>(region.RegionSize);
        const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return committed;
}

Footprint Measure() {
    const HeapUse heaps = WalkHeaps();
    return {NextHandle(), NextTlsIndex(), heaps.busyBytes, PrivateBytes() - heaps.memory};
}

void PrintSigned(long long value) {
    if (value < 0) {
        Print("-");
        value = -value;
    }
    PrintNumber(static_cast<unsigned long long>(value));
}

void PrintFigure(const char* name, long long value, const char* unit) {
    Print(name);
    PrintSigned(value);
    Print(unit);
}

// Checks and reports the growth from before to after, less what the colour system
// keeps of the transforms made in between (heap bytes per transform, measured apart).
void CheckGrowth(const char* what, const Footprint& before, const Footprint& after,
                 const Footprint& system) {
    const long long handles = after.nextHandle - before.nextHandle;
    const long long tls = after.nextTlsIndex - before.nextTlsIndex;
    const long long heap = after.heapBytes - before.heapBytes - system.heapBytes;
    const long long privateBytes = after.privateBytes - before.privateBytes - system.privateBytes;
    Print("  ");
    Print(what);
    PrintFigure(": handles +", handles, "");
    PrintFigure(", TLS indexes +", tls, "");
    PrintFigure(", heap +", heap, " bytes");
    PrintFigure(", private memory outside the heaps +", privateBytes, " bytes");
    PrintFigure(" (less ", system.heapBytes, " heap bytes");
    PrintFigure(" and ", system.privateBytes,
                " bytes of private memory kept by the colour system)\n");
    CHECK(handles <= kHandleAllowance);
    CHECK(tls <= kTlsAllowance);
    CHECK(heap <= kHeapAllowance);
    CHECK(privateBytes <= kPrivateAllowance);
}

struct Shape {
    ULONG bitsPerPixel, width, height, newWidth, newHeight;
};
// One shape per depth, each axis shrinking or growing.
const Shape kShapes[] = {
    {1, 37, 11, 23, 17}, {8, 29, 13, 61, 7},  {16, 17, 9, 8, 19},
    {24, 31, 12, 45, 6}, {48, 13, 14, 7, 29},
};
BYTE g_lines[2048];

ULONG Stride(ULONG width, ULONG bitsPerPixel) {
    return ((bitsPerPixel * width + 31) / 8) & ~3ul;
}

bool ScaleOnce(CSImageEnhance& enhancer, const Shape& s) {
    const ULONG size = Stride(s.width, s.bitsPerPixel) * s.height;
    if (size > sizeof g_lines)
        return false;
    DriverImage image(s.bitsPerPixel, s.width, s.height, g_lines, size);
    return enhancer.Scale(&image, s.newWidth, s.newHeight) == 0 && image.setImageCalls == 1 &&
           image.Width == s.newWidth &&
           image.lastSize == Stride(s.newWidth, s.bitsPerPixel) * s.newHeight;
}

bool ScaleEveryDepth(const Library& library) {
    CSImageEnhance* enhancer = nullptr;
    library.createImgEnh(&enhancer);
    if (!enhancer)
        return false;
    bool scaled = true;
    for (const Shape& s : kShapes)
        scaled = ScaleOnce(*enhancer, s) && scaled;
    library.deleteImgEnh(enhancer);
    return scaled;
}

// Either release function takes either kind of object.
bool ReleaseAcross(const Library& library) {
    CSImageEnhance* enhancer = nullptr;
    CICMFunction* colour = nullptr;
    library.createImgEnh(&enhancer);
    library.createIcm(&colour);
    const bool made = enhancer && colour;
    library.deleteIcm(reinterpret_cast<CICMFunction*>(enhancer));
    library.deleteImgEnh(reinterpret_cast<CSImageEnhance*>(colour));
    return made && library.deleteImgEnh(nullptr) == 1 && library.deleteIcm(nullptr) == 1;
}

char g_sourcePath[MAX_PATH];
char g_destinationPath[MAX_PATH];

bool TranslateBoth(CICMFunction& colour) {
    BYTE pixels24[3 * 2];
    BYTE pixels48[6 * 2];
    for (unsigned int i = 0; i < sizeof pixels48; ++i) {
        pixels48[i] = static_cast<BYTE>(i * 37);
        if (i < sizeof pixels24)
            pixels24[i] = static_cast<BYTE>(i * 11);
    }
    return colour.TranslatePixels(pixels24, nullptr, sizeof pixels24, 24) == 0 &&
           colour.TranslatePixels(pixels48, nullptr, sizeof pixels48 / 2, 48) == 0;
}

// One colour session; it leaves the selected profiles' paths in the globals above.
// Gives the number of the step that failed, 0 when none did.
int MatchColours(const Library& library) {
    CICMFunction* colour = nullptr;
    library.createIcm(&colour);
    if (!colour)
        return 1;
    int failed = 0;
    if (colour->Initialize(IMAGENH_SUITE_DEVICE_KEY, IMAGENH_SUITE_DEVICE_NAME) != 0)
        failed = 2;
    else if (colour->SelectProfiles(3, 2, g_sourcePath, g_destinationPath) != 0)
        failed = 3;
    else if (colour->CreateTransform(3, 2) != 0)
        failed = 4;
    else if (!TranslateBoth(*colour))
        failed = 5;
    library.deleteIcm(colour);
    return failed;
}

// One load of the library, everything a driver calls, and the unload. Failures are
// counted by step rather than checked one by one, so that a fault is reported once,
// not per cycle.
const char* const kSteps[] = {"LoadLibrary",     "Scale",           "release",
                              "CreateICMObj",    "Initialize",      "SelectProfiles",
                              "CreateTransform", "TranslatePixels", "FreeLibrary"};
constexpr int kStepCount = sizeof kSteps / sizeof kSteps[0];
unsigned int g_failedSteps[kStepCount];

int FailedStep(Library& library) {
    if (!Load(library))
        return 0;
    if (!ScaleEveryDepth(library))
        return 1;
    if (!ReleaseAcross(library))
        return 2;
    const int colour = MatchColours(library);
    return colour ? 2 + colour : -1;
}

void Cycle() {
    Library library;
    int failed = FailedStep(library);
    const bool unloaded =
        library.module && FreeLibrary(library.module) && GetModuleHandleA("imagenh.dll") == nullptr;
    if (failed < 0 && !unloaded)
        failed = kStepCount - 1;
    if (failed >= 0)
        ++g_failedSteps[failed];
}

// Reports the steps that failed and how often; true when none did.
bool NoStepFailed() {
    bool none = true;
    for (int i = 0; i < kStepCount; ++i) {
        if (!g_failedSteps[i])
            continue;
        none = false;
        PrintFigure("  ", g_failedSteps[i], " cycles failed at ");
        Print(kSteps[i]);
        Print("\n");
        g_failedSteps[i] = 0;
    }
    return none;
}

// The library imports these; a service that loads it has them loaded already, and
// their own loading and unloading is not the library's to measure.
void KeepTheSystemLibrariesLoaded() {
    const char* names[] = {"advapi32.dll", "mscms.dll", "msvcrt.dll", "user32.dll", "version.dll"};
    for (const char* name : names)
        CHECK(LoadLibraryA(name) != nullptr);
}

unsigned long g_started;

void PrintElapsed() {
    PrintFigure("  ", static_cast<long long>(GetTickCount() - g_started), " ms\n");
}

// What the colour system keeps of each transform it makes, also when called directly
// (Wine's does): not the library's to give back, so measured apart and subtracted.
struct KeptPerTransform {
    long long heapBytes;
    long long privateBytes;
};

// The library's transform made directly through the colour system, many times.
KeptPerTransform ColourSystemKeeps() {
    char destination[MAX_PATH * 2];
    bool bare = true;
    for (const char* c = g_destinationPath; *c; ++c)
        bare = bare && *c != '\\' && *c != ':';
    DWORD size = MAX_PATH;
    destination[0] = '\0';
    if (bare)
        GetColorDirectoryA(nullptr, destination, &size);
    char* end = destination;
    while (*end)
        ++end;
    if (bare)
        *end++ = '\\';
    for (const char* c = g_destinationPath; *c && end < destination + sizeof destination - 1;)
        *end++ = *c++;
    *end = '\0';

    auto transform = [&destination]() {
        PROFILE name = {PROFILE_FILENAME, destination, 0};
        while (destination[name.cbDataSize])
            ++name.cbDataSize;
        ++name.cbDataSize;
        HPROFILE profile = OpenColorProfileA(&name, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        LOGCOLORSPACEA source;
        memset(&source, 0, sizeof source);
        source.lcsSignature = LCS_SIGNATURE;
        source.lcsVersion = 0x400;
        source.lcsSize = sizeof source;
        source.lcsIntent = LCS_GM_GRAPHICS;
        memcpy(source.lcsFilename, g_sourcePath, sizeof source.lcsFilename);
        HTRANSFORM made = profile ? CreateColorTransformA(&source, profile, nullptr,
                                                          BEST_MODE | USE_RELATIVE_COLORIMETRIC)
                                  : nullptr;
        if (made)
            DeleteColorTransform(made);
        if (profile)
            CloseColorProfile(profile);
        return made != nullptr;
    };
    CHECK(transform());
    const Footprint before = Measure();
    unsigned int made = 0;
    for (unsigned int i = 0; i < kDirectTransforms; ++i)
        made += transform() ? 1 : 0;
    const Footprint after = Measure();
    CHECK(made == kDirectTransforms);
    const KeptPerTransform kept = {(after.heapBytes - before.heapBytes) / kDirectTransforms,
                                   (after.privateBytes - before.privateBytes) / kDirectTransforms};
    PrintFigure("  the colour system, called directly, keeps ", kept.heapBytes, " heap bytes");
    PrintFigure(" and ", kept.privateBytes, " bytes of other private memory per transform\n");
    return kept;
}

void LoadsAndUnloadsLeaveNothingBehind() {
    KeepTheSystemLibrariesLoaded();
    for (unsigned int i = 0; i < kWarmUpCycles; ++i)
        Cycle();
    CHECK(NoStepFailed());
    const KeptPerTransform kept = ColourSystemKeeps();

    g_started = GetTickCount();
    const Footprint before = Measure();
    for (unsigned int i = 0; i < kCycles; ++i)
        Cycle();
    const Footprint after = Measure();
    PrintFigure("  ", kCycles, " cycles");
    PrintElapsed();
    CHECK(NoStepFailed());
    CheckGrowth("after the cycles", before, after,
                {0, 0, kept.heapBytes * kCycles, kept.privateBytes * kCycles});
}

struct ThreadJob {
    const Library* library;
    bool scaled;
};

DWORD WINAPI ScaleOnThread(void* parameter) {
    ThreadJob& job = *static_cast<ThreadJob*>(parameter);
    CSImageEnhance* enhancer = nullptr;
    job.library->createImgEnh(&enhancer);
    job.scaled = enhancer && ScaleOnce(*enhancer, kShapes[1]);
    if (enhancer)
        job.library->deleteImgEnh(enhancer);
    return 0;
}

// A batch of threads at once, each making its own object and scaling once; every
// thread's start and end reaches the library's module entry.
bool RunThreads(const Library& library, unsigned int count) {
    bool scaled = true;
    for (unsigned int started = 0; started < count; started += kThreadsAtOnce) {
        ThreadJob jobs[kThreadsAtOnce];
        HANDLE threads[kThreadsAtOnce];
        for (unsigned int i = 0; i < kThreadsAtOnce; ++i) {
            jobs[i] = {&library, false};
            threads[i] = CreateThread(nullptr, 0, ScaleOnThread, &jobs[i], 0, nullptr);
        }
        for (unsigned int i = 0; i < kThreadsAtOnce; ++i) {
            scaled = threads[i] && WaitForSingleObject(threads[i], INFINITE) == 0 && scaled;
            if (threads[i])
                CloseHandle(threads[i]);
            scaled = jobs[i].scaled && scaled;
        }
    }
    return scaled;
}

void ShortLivedThreadsLeaveNothingBehind() {
    Library library;
    CHECK(Load(library));
    if (!library.module)
        return;
    CHECK(RunThreads(library, 100));
    g_started = GetTickCount();
    const Footprint before = Measure();
    CHECK(RunThreads(library, kThreads));
    const Footprint after = Measure();
    PrintFigure("  ", kThreads, " threads");
    PrintElapsed();
    CheckGrowth("after the threads", before, after, {0, 0, 0, 0});
    CHECK(ScaleEveryDepth(library));
    CHECK(FreeLibrary(library.module));
}

const SuiteCase kCases[] = {
    {"LoadsAndUnloadsLeaveNothingBehind", LoadsAndUnloadsLeaveNothingBehind},
    {"ShortLivedThreadsLeaveNothingBehind", ShortLivedThreadsLeaveNothingBehind},
};

} // namespace

// The program's entry point; there is no runtime to call a main.
extern "C" void LifetimeMain() {
    for (unsigned int i = 0; i < sizeof g_lines; ++i)
        g_lines[i] = static_cast<BYTE>(i * 131 + 7);
    ExitProcess(RunCases(kCases, sizeof kCases / sizeof kCases[0]) ? 1 : 0);
}
