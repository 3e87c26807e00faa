// Loaded into the tool by the fault tests: IMAGENH_TEST_FAIL_TRANSLATE=N makes the Nth
// TranslateColors call of the run fail.
#include <cstdlib>

#include "test_hooks.h"

namespace {

__attribute__((constructor)) void FailTranslateFromEnvironment() {
    if (const char* n = std::getenv("IMAGENH_TEST_FAIL_TRANSLATE"))
        ImagenhTestFailTranslateColors(std::strtoull(n, nullptr, 10));
}

} // namespace
