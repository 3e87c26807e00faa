// A fresh directory for one test, removed with everything in it at the end, and a
// scoped setting of an environment variable (the stand-in reads its settings there).
// Used by the suites, the benchmarks and the fuzzers alike; it needs no test framework.
#ifndef IMAGENH_TEST_SCRATCH_DIRECTORY_H
#define IMAGENH_TEST_SCRATCH_DIRECTORY_H

#include <filesystem>
#include <optional>
#include <string>

// A new directory below `parent` whose name starts with `prefix`; empty when none
// could be made.
std::filesystem::path CreateScratchDirectory(const std::filesystem::path& parent,
                                             const std::string& prefix);

class ScratchDirectory {
  public:
    explicit ScratchDirectory(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path(),
        const std::string& prefix = "imagenh-test-");
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the directory, creating the folders on the way.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

#endif
