// On Windows a test uses the system's colour directory (on the Windows leg, that of
// a throwaway Wine prefix): what it installs is removed, and what it replaces is put
// back, when it ends, so that tests do not see each other's profiles.
#ifndef IMAGENH_TEST_SYSTEM_COLOR_DIRECTORY_H
#define IMAGENH_TEST_SYSTEM_COLOR_DIRECTORY_H

#include <filesystem>
#include <map>
#include <optional>
#include <string>

class SystemColorDirectory {
public:
    SystemColorDirectory();
    ~SystemColorDirectory();
    SystemColorDirectory(const SystemColorDirectory&) = delete;
    SystemColorDirectory& operator=(const SystemColorDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path Install(const std::string& name, const std::string& bytes);

private:
    std::filesystem::path path_;
    std::map<std::string, std::optional<std::string>> replaced_; // name: bytes before, if any
};

#endif
