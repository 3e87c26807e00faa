// Runs a piece of a test as a user without rights to the test's files, in a child
// process: as "nobody" when the tests run as root (as CI does), or else as the user
// itself, who is then already without root's rights.
#ifndef IMAGENH_TEST_OTHER_USER_H
#define IMAGENH_TEST_OTHER_USER_H

#ifndef _WIN32

#include <filesystem>
#include <functional>

// The exit status of body's result (0 to 255) in the child, or -1 when the child could
// not be started or could not give up root.
int RunAsOtherUser(const std::function<int()>& body);

// While it lives, everyone may read folder and everything in it but nobody without
// root's rights may change anything there (folders 0555, files 0444).
class ReadOnlyTree {
  public:
    explicit ReadOnlyTree(std::filesystem::path folder);
    ~ReadOnlyTree(); // folders 0755 and files 0644 again, so that they can be removed
    ReadOnlyTree(const ReadOnlyTree&) = delete;
    ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

  private:
    std::filesystem::path folder_;
};

#endif

#endif
