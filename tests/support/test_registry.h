// A test's own registry. On the stand-in: two fresh hive files in a scratch
// directory. On Windows: the system registry (a throwaway Wine prefix's on the
// Windows leg), with the library's keys below Software removed under both roots
// when the test starts and when it ends.
#ifndef IMAGENH_TEST_TEST_REGISTRY_H
#define IMAGENH_TEST_TEST_REGISTRY_H

#include "scratch_directory.h"

#ifdef _WIN32
#include "system_registry.h"

class TestRegistry {
private:
    SystemRegistryKeys keys_;
};
#else
class TestRegistry {
private:
    ScratchDirectory hives_;
    ScopedEnvironment machine_{"IMAGENH_MACHINE_HIVE", (hives_.path() / "machine.hive").string()};
    ScopedEnvironment user_{"IMAGENH_USER_HIVE", (hives_.path() / "user.hive").string()};
};
#endif

#endif
