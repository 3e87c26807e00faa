/*
 * Reads every regular file below the system's colour directory into memory on construction. On
 * destruction it first removes top-level entries that are neither a saved file nor the parent
 * folder of one, then rewrites saved files that are missing or differ. Install writes into the
 * same directory in between.
 */
#include "system_color_directory.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "win32.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

SystemColorDirectory::SystemColorDirectory() {
    char buffer[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (!GetColorDirectoryA(nullptr, buffer, &size))
        throw std::runtime_error("no colour directory");
    path_ = buffer;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_))
        if (entry.is_regular_file())
            before_[entry.path()] = ReadFile(entry.path());
}

SystemColorDirectory::~SystemColorDirectory() {
    std::error_code ignored;
    // Entries are collected first and removed afterwards, so the directory does not change while
    // it is being listed.
    std::vector<fs::path> added;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_, ignored)) {
        bool kept = false;
        for (const auto& [file, bytes] : before_)
            kept = kept || file == entry.path() || file.parent_path() == entry.path();
        if (!kept)
            added.push_back(entry.path());
    }
    for (const fs::path& entry : added)
        fs::remove_all(entry, ignored);
    for (const auto& [file, bytes] : before_)
        if (!fs::exists(file) || ReadFile(file) != bytes)
            WriteFile(file, bytes);
}

fs::path SystemColorDirectory::Install(const std::string& name, const std::string& bytes) {
    fs::path file = path_ / name;
    // The name may include a subfolder, which is created here because opening a file for writing
    // does not create its folders.
    fs::create_directories(file.parent_path());
    WriteFile(file, bytes);
    return file;
}
