// Preloaded into the tool by the fault tests, in front of the colour system:
// IMAGENH_TEST_FAIL_TRANSLATE=N makes the Nth TranslateColors call of the run fail as the
// colour system fails, whatever thread makes it; every other call goes on to the colour
// system.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "win32.h"

namespace {

using TranslateFunction = BOOL (*)(HTRANSFORM, PCOLOR, DWORD, COLORTYPE, PCOLOR, COLORTYPE);

std::atomic<uint64_t> calls{0};

uint64_t FailingCall() {
    static const uint64_t call = [] {
        const char* n = std::getenv("IMAGENH_TEST_FAIL_TRANSLATE");
        return n ? std::strtoull(n, nullptr, 10) : 0;
    }();
    return call;
}

} // namespace

extern "C" BOOL TranslateColors(HTRANSFORM transform, PCOLOR input, DWORD count,
                                COLORTYPE inputType, PCOLOR output, COLORTYPE outputType) {
    static const auto next =
        reinterpret_cast<TranslateFunction>(::dlsym(RTLD_NEXT, "TranslateColors"));
    if (++calls == FailingCall()) {
        SetLastError(ERROR_INVALID_TRANSFORM);
        return FALSE;
    }
    return next(transform, input, count, inputType, output, outputType);
}
