/*
 * Picks a parent directory, in memory if possible, and keeps one temporary folder there per
 * process.
 */
#include "scratch_folder.h"

#include <filesystem>

#include "scratch_directory.h"

// The first call fixes the folder; later calls return it whatever name they pass.
std::string MakeScratchFolder(const std::string& name) {
    const std::filesystem::path memory = "/dev/shm";
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::is_directory(memory, error)
                                             ? memory
                                             : std::filesystem::temp_directory_path();
    // Removed when the fuzzer exits.
    static const ScratchDirectory folder(parent, "imagenh-fuzz-" + name + "-");
    return folder.path().string();
}
