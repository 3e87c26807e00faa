#include "system_color_directory.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "win32.h"

namespace {

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

SystemColorDirectory::SystemColorDirectory() {
    char buffer[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (!GetColorDirectoryA(nullptr, buffer, &size))
        throw std::runtime_error("no colour directory");
    path_ = buffer;
}

SystemColorDirectory::~SystemColorDirectory() {
    std::error_code ignored;
    for (const auto& [name, before] : replaced_) {
        if (before)
            WriteFile(path_ / name, *before);
        else
            std::filesystem::remove(path_ / name, ignored);
    }
}

std::filesystem::path SystemColorDirectory::Install(const std::string& name, const std::string& bytes) {
    std::filesystem::path file = path_ / name;
    if (!replaced_.count(name))
        replaced_[name] = ReadFile(file);
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file, bytes);
    return file;
}
