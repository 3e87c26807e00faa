// On Windows a test uses the system's registry (on the Windows leg, that of a
// throwaway Wine prefix): the library's keys below Software under both roots are
// removed when the test starts and when it ends, so that tests do not see each
// other's settings.
#ifndef IMAGENH_TEST_SYSTEM_REGISTRY_H
#define IMAGENH_TEST_SYSTEM_REGISTRY_H

class SystemRegistryKeys {
public:
    SystemRegistryKeys();
    ~SystemRegistryKeys();
    SystemRegistryKeys(const SystemRegistryKeys&) = delete;
    SystemRegistryKeys& operator=(const SystemRegistryKeys&) = delete;
};

#endif
