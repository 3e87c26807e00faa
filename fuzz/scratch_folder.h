// A folder of the fuzzer's own, in memory where the machine has it, removed at exit.
#ifndef IMAGENH_FUZZ_SCRATCH_FOLDER_H
#define IMAGENH_FUZZ_SCRATCH_FOLDER_H

#include <string>

std::string MakeScratchFolder(const std::string& name);

#endif
