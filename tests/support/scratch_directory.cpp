/*
 * Creates randomly named directories and removes them again, and sets environment variables for
 * the length of a scope. Both classes do their work in the constructor and undo it in the
 * destructor.
 */
#include "scratch_directory.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    // With _putenv_s an empty value removes the variable, so null and "" have the same effect
    // here.
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

} // namespace

std::filesystem::path CreateScratchDirectory(const std::filesystem::path& parent,
                                             const std::string& prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = parent / (prefix + std::to_string(random()));
        std::error_code error;
        // create_directory gives false for a name already taken as well as for an error, so either
        // way another random name is tried, up to 100 times.
        if (std::filesystem::create_directory(candidate, error))
            return candidate;
    }
    return {};
}

ScratchDirectory::ScratchDirectory(const std::filesystem::path& parent, const std::string& prefix)
    : path_(CreateScratchDirectory(parent, prefix)) {
    if (path_.empty())
        throw std::runtime_error("cannot create a scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing a filesystem error out of
    // the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDirectory::WriteFile(const std::string& relative,
                                                  const std::string& bytes) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before the change, because setting the variable may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name))
        previous_ = old;
    SetVariable(name, value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    // A variable that did not exist before is removed, not left behind empty.
    SetVariable(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}
