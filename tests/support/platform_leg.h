// The few tests whose expectation is the stand-in's own choice, or where Wine is
// known to differ from Windows, say so here; docs/platforms.md lists each one.
#ifndef IMAGENH_TEST_PLATFORM_LEG_H
#define IMAGENH_TEST_PLATFORM_LEG_H

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

inline bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
// The test checks a choice of the stand-in that the real platform makes otherwise.
#define STAND_IN_ONLY(reason) GTEST_SKIP() << "the stand-in's own behaviour: " << reason
#else
inline bool RunningUnderWine() { return false; }
#define STAND_IN_ONLY(reason) static_cast<void>(0)
#endif

// Registry behaviour that the stand-in fixes and Windows leaves to itself.
// RegSetValueExA's cbData "must include the size of the terminating null character";
// text given without it is kept as given by the stand-in and stored with a zero added
// by Windows (and Wine), so sizes and data read back differ.
constexpr const char* kRegistryTextKeptWithoutZero =
    "REG_SZ text written without its terminating zero is read back as given";
// RegEnumValue: "values are not ordered"; Wine lists them by name.
constexpr const char* kRegistryValuesInCreationOrder = "values enumerate in creation order";

// Windows behaves as the test expects, Wine does not.
#define WINE_DIFFERS(reason)                                                                     \
    if (RunningUnderWine())                                                                      \
    GTEST_SKIP() << "Wine differs from Windows: " << reason

#endif
