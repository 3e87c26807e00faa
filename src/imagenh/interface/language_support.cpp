// The little of the C++ runtime that the library's code refers to, for the DLL, which
// links no C++ runtime at all (src/imagenh/CMakeLists.txt): whatever such a runtime
// keeps (an exception pool, thread-safe statics over a threading library, TLS
// callbacks) would outlive FreeLibrary. The heap is interface/library_heap.cpp.
#include <new>

namespace std {
// The tag that new (std::nothrow) names; the library's operator new ignores it.
const nothrow_t nothrow{};
} // namespace std

// What a pure slot of an abstract class's table holds. The factories never make such
// an object, so reaching it is a caller's fault: stop there rather than run on.
extern "C" void __cxa_pure_virtual() {
    __builtin_trap();
}
