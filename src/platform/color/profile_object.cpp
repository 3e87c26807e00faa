/*
 * Opens profile files, checks their structure and gives the rest of the program a handle to what
 * was found. OpenProfileFile lets CheckStructure fill a header and a tag list and moves them into
 * a new object, whose marker ProfileOf later tests on each handle it is given. No descriptor stays
 * open between calls: ReadProfileBytes opens the stored path afresh, and CmsProfileOf builds its
 * LittleCMS profile through it. A later read can therefore fail although opening succeeded.
 */
#include "color/profile_object.h"

#include "color/linked_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t kProfileTag = 0x50524F46; // "PROF"
constexpr uint32_t kIccMagic = 0x61637370;   // 'acsp'
constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;

// Each byte is widened to unsigned before the shift; as an int, a first byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t BigEndian32(const BYTE* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

// The header in host order: every 32-bit field swapped, the reserved bytes (the
// profile id among them) kept as the file holds them.
PROFILEHEADER HostHeader(const BYTE* raw) {
    PROFILEHEADER header;
    // The words cover the header up to phReserved, which this relies on being its last member.
    DWORD words[(sizeof(PROFILEHEADER) - sizeof(header.phReserved)) / 4];
    static_assert(sizeof(PROFILEHEADER) == kHeaderBytes, "the ICC header is 128 bytes");
    for (size_t i = 0; i < sizeof(words) / 4; ++i)
        words[i] = BigEndian32(raw + 4 * i);
    std::memcpy(&header, words, sizeof(words));
    std::memcpy(header.phReserved, raw + sizeof(words), sizeof(header.phReserved));
    return header;
}

// pread may deliver less than was asked, so the loop goes on from where it stopped. End of file
// before the last byte counts as failure, while a request for zero bytes succeeds without reading.
bool ReadExactly(int file, off_t offset, BYTE* into, size_t bytes) {
    while (bytes > 0) {
        ssize_t got = pread(file, into, bytes, offset);
        if (got <= 0)
            return false;
        into += got;
        offset += got;
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

DWORD CheckStructure(int file, PROFILEHEADER& header, std::vector<ProfileTag>& tags) {
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
        return ERROR_FILE_NOT_FOUND;
    // The header and the tag count behind it are read at once: 128 + 4 = 132 bytes, which is also
    // the least a profile may declare and the lowest offset a tag may have.
    BYTE start[kHeaderBytes + 4];
    if (static_cast<uint64_t>(info.st_size) < sizeof(start) ||
        !ReadExactly(file, 0, start, sizeof(start)))
        return ERROR_INVALID_PROFILE;
    header = HostHeader(start);
    uint64_t declared = header.phSize;
    if (header.phSignature != kIccMagic || declared < sizeof(start) ||
        declared > static_cast<uint64_t>(info.st_size))
        return ERROR_INVALID_PROFILE;
    uint64_t tagCount = BigEndian32(start + kHeaderBytes);
    // Dividing the room left bounds the count before anything is allocated from it: a declared
    // size of 156 leaves 24 bytes, so at most two entries of 12. The subtraction cannot wrap,
    // since a smaller declared size was refused above.
    if (tagCount > (declared - sizeof(start)) / kTagEntryBytes)
        return ERROR_INVALID_PROFILE;
    std::vector<BYTE> table(tagCount * kTagEntryBytes);
    if (!ReadExactly(file, sizeof(start), table.data(), table.size()))
        return ERROR_INVALID_PROFILE;
    for (uint64_t i = 0; i < tagCount; ++i) {
        const BYTE* entry = table.data() + i * kTagEntryBytes;
        uint64_t offset = BigEndian32(entry + 4);
        uint64_t size = BigEndian32(entry + 8);
        // Both values are held in 64 bits so that their sum cannot wrap: 0xFFFFFFF0 + 0x20 gives
        // 0x100000010 and is refused, where 32 bits would give 0x10.
        if (offset < sizeof(start) || offset + size > declared)
            return ERROR_INVALID_PROFILE;
        tags.push_back({BigEndian32(entry), uint32_t(offset), uint32_t(size)});
    }
    return ERROR_SUCCESS;
}

} // namespace

// The LittleCMS profile belongs to the object and exists only once CmsProfileOf has built it.
ProfileObject::~ProfileObject() {
    if (cms)
        cmsCloseProfile(cms);
}

// Opening without blocking keeps a named pipe in the directory from stalling a search;
// it is then refused as no regular file.
ProfileObject* OpenProfileFile(const std::string& hostPath) {
    int file = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    PROFILEHEADER header;
    std::vector<ProfileTag> tags;
    DWORD error = CheckStructure(file, header, tags);
    // Closed before the result is looked at, so that no return below has to do it.
    close(file);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    auto* profile = new (std::nothrow) ProfileObject;
    if (!profile) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    profile->tag = kProfileTag;
    profile->path = hostPath;
    profile->header = header;
    profile->tags = std::move(tags);
    return profile;
}

ProfileObject* ProfileOf(HPROFILE handle) {
    auto* profile = static_cast<ProfileObject*>(handle);
    // Null is tested before the marker is read. Handle functions rely on the last error being set
    // here and return at once on null.
    if (!profile || profile->tag != kProfileTag) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return profile;
}

// The object keeps ownership of the result, so callers must not close it. A failure is not
// remembered: the next call reads the file again.
cmsHPROFILE CmsProfileOf(ProfileObject& profile) {
    if (profile.cms)
        return profile.cms;
    // The file is read again: it may have changed since the header was checked.
    std::string bytes(profile.header.phSize, '\0');
    if (ReadProfileBytes(profile, 0, reinterpret_cast<BYTE*>(&bytes[0]), bytes.size()))
        profile.cms = cmsOpenProfileFromMemTHR(ProfileContext(), bytes.data(),
                                               static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile.cms) {
        SetLastError(ERROR_INVALID_PROFILE);
        return nullptr;
    }
    // Stored only after success, so `bytes` is filled exactly when `cms` is set.
    profile.bytes = std::move(bytes);
    return profile.cms;
}

// On failure the buffer may already hold part of the data, so callers must not use it then.
bool ReadProfileBytes(const ProfileObject& profile, uint64_t offset, BYTE* into, size_t bytes) {
    int file = open(profile.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    bool read = ReadExactly(file, static_cast<off_t>(offset), into, bytes);
    close(file);
    return read;
}

} // namespace platform
