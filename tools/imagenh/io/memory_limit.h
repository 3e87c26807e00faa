// The memory one page may take, with what is made from it (--limit-memory): a page or a file
// read whole that would need more is refused before anything is allocated for it.
#ifndef IMAGENH_TOOL_MEMORY_LIMIT_H
#define IMAGENH_TOOL_MEMORY_LIMIT_H

#include <cstdint>
#include <string>

// A quarter of the machine's physical memory, or of the address space the process may
// have (ulimit -v) when that is less, and at most 2 GiB.
uint64_t DefaultMemoryLimit();
// The limit in force: the default until one is set.
uint64_t MemoryLimit();
void SetMemoryLimit(uint64_t bytes);

// "512MiB", "2GiB", "1.5G", "300MB", "1000000": KiB, MiB, GiB and TiB (and K, M, G and T)
// are powers of 1024, KB, MB, GB and TB of 1000, in any case; false for anything else, 0
// and sizes beyond 2^62 bytes.
bool ParseMemorySize(const std::string& text, uint64_t& bytes);
// "512 MiB", "1.5 GiB", "300 bytes".
std::string MemorySizeText(uint64_t bytes);

// Whether `bytes` fit the limit; when not, `why` says that `what` needs them, naming the limit.
bool WithinMemoryLimit(uint64_t bytes, const std::string& what, std::string& why);
// "the memory limit of 512 MiB (--limit-memory)", for messages.
std::string MemoryLimitText();

#endif
