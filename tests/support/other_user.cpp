/*
 * Forks a child that gives up root before running a test's body, and passes the body's result back
 * through the exit status. A second helper changes the modes of a whole tree for the lifetime of
 * an object.
 */
#ifndef _WIN32

#include "other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool DropRoot() {
    if (geteuid() != 0)
        return true;
    const passwd* nobody = getpwnam("nobody");
    // Groups go first and the user last: after setuid the process would no longer have the right
    // to change its groups.
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
           setuid(nobody->pw_uid) == 0 && geteuid() != 0;
}

} // namespace

int RunAsOtherUser(const std::function<int()>& body) {
    pid_t child = fork();
    if (child < 0)
        return -1;
    // _exit keeps the child from running the parent's exit handlers. Status 255 is reserved for a
    // failed drop and becomes -1 in the parent.
    if (child == 0)
        _exit(DropRoot() ? body() & 0xFF : 255);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

namespace {

void SetModes(const fs::path& folder, fs::perms folders, fs::perms files) {
    fs::permissions(folder, folders);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        fs::permissions(entry.path(), entry.is_directory() ? folders : files);
}

} // namespace

ReadOnlyTree::ReadOnlyTree(fs::path folder) : folder_(std::move(folder)) {
    SetModes(folder_, fs::perms(0555), fs::perms(0444));
}

ReadOnlyTree::~ReadOnlyTree() {
    SetModes(folder_, fs::perms(0755), fs::perms(0644));
}

#endif
