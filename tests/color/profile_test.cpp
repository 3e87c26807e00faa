/*
 * Opens profiles by name from a colour directory, reads their headers and checks what is refused
 * and with which last error. Damaged files are made by taking a good scanner profile and changing
 * one thing in its bytes, so each case fails for a single reason. They are then installed and
 * opened through the same helper as the good ones. Most tests close what they open, and the last
 * one checks that the count of open profiles follows.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "color_environment.h"
#include "profile_fixtures.h"
#include "win32.h"

namespace {

// A recordSize of 0 stands for the length of the name with its terminator, so "top.icm" gives 8.
// Another value lets a test claim a larger record than the name fills. The caller owns the handle,
// which is null on failure.
HPROFILE Open(const std::string& name, DWORD recordSize = 0) {
    PROFILE record = {PROFILE_FILENAME, const_cast<char*>(name.c_str()),
                      recordSize ? recordSize : static_cast<DWORD>(name.size() + 1)};
    return OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// Overwrites four bytes in place with shifts of 24, 16, 8 and 0, so 0x10000000 is stored as 10 00
// 00 00. The string must already reach to offset + 4.
void PutBigEndian(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

using ProfileTest = ColorEnvironmentTest;

TEST_F(ProfileTest, HeaderComesInHostByteOrder) {
    std::string bytes = ScannerProfileBytes(Signature("Q5NV"));
    Install("scanner.icm", bytes);
    HPROFILE profile = Open("scanner.icm");
    ASSERT_NE(profile, nullptr);
    PROFILEHEADER header;
    ASSERT_TRUE(GetColorProfileHeader(profile, &header));
    EXPECT_EQ(header.phSize, bytes.size());
    EXPECT_EQ(header.phSignature, Signature("acsp"));
    EXPECT_EQ(header.phClass, static_cast<DWORD>(CLASS_SCANNER));
    EXPECT_EQ(header.phDataColorSpace, Signature("RGB "));
    EXPECT_EQ(header.phConnectionSpace, Signature("XYZ "));
    EXPECT_EQ(header.phModel, Signature("Q5NV"));
    // The signature is a number with 'Q' in its top byte, so a little-endian host keeps it in
    // memory as V, N, 5, Q.
    const char defaultInMemory[4] = {'V', 'N', '5', 'Q'};
    EXPECT_EQ(std::memcmp(&header.phModel, defaultInMemory, 4), 0);
    // The reserved bytes from 84 on are no numbers, so they must come through in file order,
    // unswapped.
    EXPECT_EQ(std::memcmp(header.phReserved, bytes.data() + 84, sizeof header.phReserved), 0);
    BOOL valid = FALSE;
    EXPECT_TRUE(IsColorProfileValid(profile, &valid));
    EXPECT_TRUE(valid);
    EXPECT_TRUE(CloseColorProfile(profile));
}

TEST_F(ProfileTest, NamesResolveInTheColourDirectoryOrAsPaths) {
    Install("sub/inner.icm", ScannerProfileBytes(1));
    Install("top.icm", ScannerProfileBytes(2));
    // The search hands over cFileName in a record of MAX_PATH bytes.
    char fileName[MAX_PATH] = "top.icm";
    for (const std::string& name :
         {ColorPath("sub\\inner.icm"), colorDirectory.string() + "/sub/inner.icm",
          std::string(fileName)}) {
        // Only the bare name is passed with MAX_PATH bytes, so its terminator comes long before
        // the end of the record and the rest must not count as part of the name.
        HPROFILE profile = Open(name, name == fileName ? MAX_PATH : 0);
        EXPECT_NE(profile, nullptr) << name;
        CloseColorProfile(profile);
    }
    // A bare name is looked for in the colour directory itself and not in its subdirectories,
    // though sub/inner.icm exists.
    EXPECT_EQ(Open("inner.icm"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

std::string Truncated(size_t length) {
    return ScannerProfileBytes(1).substr(0, length);
}

// The first four bytes of the header declare the profile's size; here they claim 100 bytes more
// than the file has.
std::string SizeLie() {
    std::string bytes = ScannerProfileBytes(1);
    PutBigEndian(bytes, 0, static_cast<uint32_t>(bytes.size() + 100));
    return bytes;
}

// The data of the first tag now starts four bytes before the end, so an element longer than that
// runs past it.
std::string TagBeyondTheEnd() {
    std::string bytes = ScannerProfileBytes(1);
    PutBigEndian(bytes, 132 + 4, static_cast<uint32_t>(bytes.size() - 4)); // first tag's offset
    return bytes;
}

// At 12 bytes an entry, 0x10000000 entries would take 3221225472 bytes, far more than the file
// holds.
std::string HugeTagCount() {
    std::string bytes = ScannerProfileBytes(1);
    PutBigEndian(bytes, 128, 0x10000000);
    return bytes;
}

// Byte 36 is the first of "acsp", the signature each ICC profile carries there.
std::string NoMagic() {
    std::string bytes = ScannerProfileBytes(1);
    bytes[36] = 'x';
    return bytes;
}

TEST_F(ProfileTest, FilesThatAreNoProfilesAreRejectedCleanly) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", std::string(400, 't')},
        {"only a header", Truncated(128)},
        {"cut inside the tag data", Truncated(ScannerProfileBytes(1).size() - 10)},
        {"declared size beyond the file", SizeLie()},
        {"tag beyond the declared size", TagBeyondTheEnd()},
        {"tag count beyond the file", HugeTagCount()},
        {"no ICC signature", NoMagic()},
    };
    for (const Case& c : cases) {
        Install("bad.icm", c.bytes);
        EXPECT_EQ(Open("bad.icm"), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PROFILE)) << c.what;
    }
    // Installing a file inside it is what creates the directory, which is then opened as if it
    // were a profile.
    Install("dir/x", "");
    EXPECT_EQ(Open(ColorPath("dir")), nullptr);
    // A plain open of a pipe for reading waits for a writer, and none comes here, so an
    // implementation that opened it that way would hang the test.
    ASSERT_EQ(mkfifo((colorDirectory / "pipe.icm").c_str(), 0600), 0);
    EXPECT_EQ(Open("pipe.icm"), nullptr) << "a named pipe is no profile, and does not block";
}

TEST_F(ProfileTest, AProfileWithoutTagsOpensButIsNotValid) {
    std::string bytes = ScannerProfileBytes(1);
    // Only the tag count becomes 0. The header stays whole, which is enough for opening but not
    // for validity.
    PutBigEndian(bytes, 128, 0);
    Install("empty.icm", bytes);
    HPROFILE profile = Open("empty.icm");
    ASSERT_NE(profile, nullptr);
    // Starts as TRUE, so the check below shows that the call wrote its answer.
    BOOL valid = TRUE;
    EXPECT_FALSE(IsColorProfileValid(profile, &valid));
    EXPECT_FALSE(valid);
    CloseColorProfile(profile);
}

TEST_F(ProfileTest, RefusesWhatItDoesNotServe) {
    Install("p.icm", ScannerProfileBytes(1));
    // The size 6 is "p.icm" with its terminator. The file exists and the record is good, so only
    // the access mode or the creation mode can be the reason for the next two refusals.
    PROFILE record = {PROFILE_FILENAME, const_cast<char*>("p.icm"), 6};
    EXPECT_EQ(OpenColorProfileA(&record, PROFILE_READWRITE, 0, OPEN_EXISTING), nullptr);
    EXPECT_EQ(OpenColorProfileA(&record, PROFILE_READ, 0, CREATE_ALWAYS), nullptr);
    PROFILE memory = {PROFILE_MEMBUFFER, const_cast<char*>("p.icm"), 6};
    EXPECT_EQ(OpenColorProfileA(&memory, PROFILE_READ, 0, OPEN_EXISTING), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // A size of 1 covers just the terminator: the record is well formed and the name in it is
    // empty.
    PROFILE empty = {PROFILE_FILENAME, const_cast<char*>(""), 1};
    EXPECT_EQ(OpenColorProfileA(&empty, PROFILE_READ, 0, OPEN_EXISTING), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    PROFILEHEADER header;
    EXPECT_FALSE(GetColorProfileHeader(nullptr, &header));
    EXPECT_FALSE(CloseColorProfile(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ProfileTest, OpenProfilesAreCounted) {
    Install("p.icm", ScannerProfileBytes(1));
    // The count is compared with its value before the open, not with zero, so profiles open
    // elsewhere in the process do not matter.
    int64_t before = ImagenhTestOpenCounts().profiles;
    HPROFILE profile = Open("p.icm");
    EXPECT_EQ(ImagenhTestOpenCounts().profiles, before + 1);
    CloseColorProfile(profile);
    EXPECT_EQ(ImagenhTestOpenCounts().profiles, before);
}

} // namespace
