#include "scratch_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string g_folder;

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

} // namespace

std::string MakeScratchFolder(const std::string& name) {
    for (const char* parent : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(parent) + "/imagenh-fuzz-" + name + "-XXXXXX";
        if (mkdtemp(&pattern[0])) {
            g_folder = pattern;
            std::atexit(RemoveFolder);
            return g_folder;
        }
    }
    std::abort();
}
