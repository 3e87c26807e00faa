// On Windows a test uses the system's colour directory (on the Windows leg, that of
// a throwaway Wine prefix). When the test ends the directory is put back as it was:
// whatever the test added is removed and every file it changed is restored, so that
// tests do not see each other's profiles.
#ifndef IMAGENH_TEST_SYSTEM_COLOR_DIRECTORY_H
#define IMAGENH_TEST_SYSTEM_COLOR_DIRECTORY_H

#include <filesystem>
#include <map>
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
    std::map<std::filesystem::path, std::string> before_; // every file at the start
};

#endif
