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
inline bool RunningUnderWine() {
    return false;
}
#define STAND_IN_ONLY(reason) static_cast<void>(0)
#endif

// Windows behaves as the test expects, Wine does not.
#define WINE_DIFFERS(reason)                                                                       \
    if (RunningUnderWine())                                                                        \
    GTEST_SKIP() << "Wine differs from Windows: " << reason

#endif
