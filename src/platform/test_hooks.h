// Test hooks of the stand-in. Only tests include this header; the library never does.
#ifndef IMAGENH_TEST_HOOKS_H
#define IMAGENH_TEST_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Make the nth heap allocation from now fail (1 = the next one); 0 turns failing off.
// GlobalAlloc counts as a heap allocation here.
void ImagenhTestFailAllocation(uint64_t n);
// Heap allocations made since the process started, failed ones included.
uint64_t ImagenhTestAllocationCount(void);

// Make the nth TranslateColors call from now fail (1 = the next one); 0 turns failing off.
void ImagenhTestFailTranslateColors(uint64_t n);

// Make the nth registry write from now fail as a failing disk would: the call gives
// ERROR_REGISTRY_IO_FAILED and the hive's write transaction is dropped. Writes are the
// calls that change a key, and RegFlushKey and RegCloseKey when they would commit.
// 0 turns failing off.
void ImagenhTestFailRegistryWrite(uint64_t n);

// What is open right now; a test that ends with all zero left nothing behind.
typedef struct ImagenhOpenCounts {
    int64_t heapBlocks;
    int64_t keyHandles;
    int64_t profiles;
    int64_t transforms;
    int64_t globalBlocks;
    int64_t findHandles;
} ImagenhOpenCounts;
ImagenhOpenCounts ImagenhTestOpenCounts(void);

#ifdef __cplusplus
}
#endif

#endif
