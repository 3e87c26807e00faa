// File search over a directory listing taken when the search starts, so that the
// order is the stable name order an NTFS volume reports.
#include "win32.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hooks/counters.h"
#include "kernel/host_path.h"

namespace {

constexpr uint32_t kSearchTag = 0x46494E44; // "FIND"

// The state behind a search handle, which is this object's address. The names are fixed and sorted
// when the search starts, and next indexes the one to report next; attributes, size and times are
// read only as each name is reported.
struct FileSearch {
    uint32_t tag = kSearchTag;
    std::string directory;
    std::vector<std::string> names;
    size_t next = 0;
};

FileSearch* SearchOf(HANDLE handle) {
    auto* search = static_cast<FileSearch*>(handle);
    // INVALID_HANDLE_VALUE is not null, so it has to be ruled out before the tag is read through
    // the pointer.
    if (!search || handle == INVALID_HANDLE_VALUE || search->tag != kSearchTag)
        return nullptr;
    return search;
}

FILETIME FileTimeOf(const struct timespec& time) {
    // 100-nanosecond intervals since 1601-01-01.
    constexpr uint64_t kEpochDifference = 11644473600ULL;
    // Second 0 of the Unix epoch becomes 116444736000000000 ticks. A time before 1970 wraps in the
    // cast, and the addition brings it back into range.
    uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + kEpochDifference) * 10000000ULL +
                     static_cast<uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void Describe(const std::string& directory, const std::string& name, WIN32_FIND_DATAA* data) {
    std::memset(data, 0, sizeof(*data));
    // Fits with its terminator because the search keeps only names shorter than MAX_PATH.
    std::memcpy(data->cFileName, name.c_str(), name.size() + 1);
    struct stat info;
    std::string path = directory + "/" + name;
    // stat follows links, so a link to a directory is described as a directory; lstat then covers
    // a link whose target is gone. If both fail, as for a file deleted since the listing, the name
    // is still reported, with zero size and times.
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) {
        data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        return;
    }
    data->dwFileAttributes =
        S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    // A file of 5 GiB, 0x140000000 bytes, gives 1 here and 0x40000000 in the low half.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    data->ftCreationTime = FileTimeOf(info.st_ctim);
    data->ftLastAccessTime = FileTimeOf(info.st_atim);
    data->ftLastWriteTime = FileTimeOf(info.st_mtim);
}

bool NameOrder(const std::string& a, const std::string& b) {
    int folded = strcasecmp(a.c_str(), b.c_str());
    // Case is ignored first, so "a.icm" comes before "B.icm"; names equal but for case fall back
    // to byte order, which keeps their order the same from search to search.
    return folded != 0 ? folded < 0 : a < b;
}

} // namespace

extern "C" {

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string hostPattern = platform::HostPath(pattern);
    size_t slash = hostPattern.rfind('/');
    std::string directory = slash == std::string::npos ? "." : hostPattern.substr(0, slash);
    // For "/x.icm" the part before the slash is empty, which opendir would not take as the root.
    if (slash == 0)
        directory = "/";
    std::string namePattern =
        slash == std::string::npos ? hostPattern : hostPattern.substr(slash + 1);
    // On Windows "*.*" matches names without a dot as well, while fnmatch would insist on one.
    if (namePattern == "*.*")
        namePattern = "*";
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    DIR* listing = opendir(directory.c_str());
    if (!listing) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* search = new (std::nothrow) FileSearch;
    if (!search) {
        closedir(listing);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    search->directory = directory;
    while (struct dirent* entry = readdir(listing)) {
        // A name that does not fit cFileName cannot be reported.
        if (std::strlen(entry->d_name) < MAX_PATH &&
            fnmatch(namePattern.c_str(), entry->d_name, 0) == 0)
            search->names.push_back(entry->d_name);
    }
    closedir(listing);
    // Past this check a search holds at least one name, so names[0] below is valid.
    if (search->names.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(search->names.begin(), search->names.end(), NameOrder);
    Describe(search->directory, search->names[0], data);
    search->next = 1;
    // Counted only once the search is certain to be returned, so the failing paths above have
    // nothing to undo and FindClose takes off exactly one.
    platform::counters().findHandles++;
    return search;
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
    FileSearch* search = SearchOf(handle);
    if (!search || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // next stays at the end, so repeated calls keep giving this error and leave data untouched.
    if (search->next >= search->names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Describe(search->directory, search->names[search->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    FileSearch* search = SearchOf(handle);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    search->tag = 0;
    delete search;
    platform::counters().findHandles--;
    return TRUE;
}
}
