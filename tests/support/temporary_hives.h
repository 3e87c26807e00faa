// Registry hives of one test's own. Under the stand-in: two fresh hive files in a
// scratch directory. On Windows the real registry is used, so the keys that tests write
// (Software\Quarnel and Software\ImagenhTest below both roots) are removed before and
// after.
#ifndef IMAGENH_TEST_TEMPORARY_HIVES_H
#define IMAGENH_TEST_TEMPORARY_HIVES_H

#include <filesystem>

#include "scratch_directory.h"
#include "win32.h"

class TemporaryHives {
  public:
    TemporaryHives();
    ~TemporaryHives();

    std::filesystem::path MachineHive() const { return folder_.path() / "machine.hive"; }
    std::filesystem::path UserHive() const { return folder_.path() / "user.hive"; }
    const std::filesystem::path& Folder() const { return folder_.path(); }

  private:
    ScratchDirectory folder_;
    ScopedEnvironment machine_;
    ScopedEnvironment user_;
};

// Deletes a key with everything below it; missing keys are no failure.
void DeleteKeyTree(HKEY root, const char* path);

#endif
