// The colour fixtures on Windows, where LittleCMS is not at hand: the same kind of
// ICC profiles (matrix and tone curve RGB, version 2, D50), written out field by
// field, and the platform's own transform as the reference.
#include "profile_fixtures.h"

#include <cstring>
#include <stdexcept>

#include "win32.h"

namespace {

// ICC profiles are big-endian throughout.
void Put32(std::string& bytes, size_t at, uint32_t value) {
    // The most significant byte goes first: 0x02100000 is stored as 02 10 00 00. The four bytes
    // must already exist, because this overwrites and never grows the string.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}
void Append32(std::string& bytes, uint32_t value) {
    bytes.append(4, '\0');
    Put32(bytes, bytes.size() - 4, value);
}
// Fixed point with 16 fraction bits, rounded by adding a half before the cast truncates: 0.9642 *
// 65536 is about 63189.8, which gives 63190, or 0xF6D6. This rounds to nearest for values that are
// not negative, as all those used here are.
uint32_t S15Fixed16(double value) {
    return static_cast<uint32_t>(static_cast<int32_t>(value * 65536.0 + 0.5));
}

std::string XyzTag(double x, double y, double z) {
    std::string tag;
    Append32(tag, Signature("XYZ "));
    Append32(tag, 0);
    for (double v : {x, y, z})
        Append32(tag, S15Fixed16(v));
    return tag;
}

// A count of 1 means that the curve is a single gamma with 8 fraction bits, not a table: 2.2 * 256
// + 0.5 is 563.7, stored as 563, the bytes 02 33. The tag is 14 bytes long, so Profile has to pad
// after it.
std::string GammaCurveTag(double gamma) {
    std::string tag;
    Append32(tag, Signature("curv"));
    Append32(tag, 0);
    Append32(tag, 1);
    uint16_t u8Fixed8 = static_cast<uint16_t>(gamma * 256.0 + 0.5);
    tag += static_cast<char>(u8Fixed8 >> 8);
    tag += static_cast<char>(u8Fixed8 & 0xFF);
    return tag;
}

std::string DescriptionTag(const std::string& text) {
    std::string tag;
    Append32(tag, Signature("desc"));
    Append32(tag, 0);
    // The count includes the terminating zero: the 16 characters of "imagenh test RGB" are counted
    // as 17.
    Append32(tag, static_cast<uint32_t>(text.size() + 1));
    tag += text;
    tag += '\0';
    Append32(tag, 0);             // Unicode language
    Append32(tag, 0);             // Unicode count
    tag.append(2 + 1 + 67, '\0'); // ScriptCode code, count and description
    return tag;
}

struct Tag {
    uint32_t signature;
    std::string data;
};

// Lays out the 128-byte header, the tag count, the table of 12 bytes per tag, then the data. With
// eight tags the table starts at 132 and the data at 228.
std::string Profile(uint32_t deviceClass, uint32_t model, const std::vector<Tag>& tags) {
    std::string bytes(128, '\0');
    Put32(bytes, 8, 0x02100000);
    Put32(bytes, 12, deviceClass);
    Put32(bytes, 16, Signature("RGB "));
    Put32(bytes, 20, Signature("XYZ "));
    Put32(bytes, 36, Signature("acsp"));
    Put32(bytes, 52, model);
    Put32(bytes, 68, S15Fixed16(0.9642));
    Put32(bytes, 72, S15Fixed16(1.0));
    Put32(bytes, 76, S15Fixed16(0.8249));

    Append32(bytes, static_cast<uint32_t>(tags.size()));
    size_t table = bytes.size();
    // The table is reserved first and filled in later, as each tag's offset is known only once the
    // data before it has been appended.
    bytes.append(12 * tags.size(), '\0');
    for (size_t i = 0; i < tags.size(); ++i) {
        // Tag data starts on a multiple of four. The outer modulo makes the padding zero when the
        // size is already aligned; a 107-byte tag at 228 ends at 335 and gets one byte. The size
        // in the table leaves the padding out.
        bytes.append((4 - bytes.size() % 4) % 4, '\0');
        Put32(bytes, table + 12 * i, tags[i].signature);
        Put32(bytes, table + 12 * i + 4, static_cast<uint32_t>(bytes.size()));
        Put32(bytes, table + 12 * i + 8, static_cast<uint32_t>(tags[i].data.size()));
        bytes += tags[i].data;
    }
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    // The total size goes in last, when all data and padding are in place.
    Put32(bytes, 0, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// The sRGB primaries adapted to D50, as an ICC matrix profile carries them.
std::vector<Tag> MatrixTags(const std::string& description, double gamma) {
    std::string curve = GammaCurveTag(gamma);
    // The three colorants add up to the white point within rounding, so full red, green and blue
    // together give white: for X, 0.4361 + 0.3851 + 0.1431 = 0.9643.
    return {{Signature("desc"), DescriptionTag(description)},
            {Signature("wtpt"), XyzTag(0.9642, 1.0, 0.8249)},
            {Signature("rXYZ"), XyzTag(0.4361, 0.2225, 0.0139)},
            {Signature("gXYZ"), XyzTag(0.3851, 0.7169, 0.0971)},
            {Signature("bXYZ"), XyzTag(0.1431, 0.0606, 0.7141)},
            {Signature("rTRC"), curve},
            {Signature("gTRC"), curve},
            {Signature("bTRC"), curve}};
}

HPROFILE OpenFromMemory(const std::string& bytes) {
    // The record points into the caller's string, which ReferenceTranslate keeps alive until the
    // handle is closed.
    PROFILE record = {PROFILE_MEMBUFFER, const_cast<char*>(bytes.data()),
                      static_cast<DWORD>(bytes.size())};
    return OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

} // namespace

std::string RgbProfileBytes(uint32_t deviceClass, uint32_t model, double gamma) {
    return Profile(deviceClass, model, MatrixTags("imagenh test RGB", gamma));
}

std::string ScannerProfileBytes(uint32_t model, double gamma) {
    return RgbProfileBytes(Signature("scnr"), model, gamma);
}

// The curve is the plain power 2.2, not the piecewise curve of the sRGB standard.
std::string SrgbProfileBytes() {
    return Profile(Signature("mntr"), 0, MatrixTags("imagenh test sRGB", 2.2));
}

std::vector<Rgb16> ReferenceTranslate(const std::string& source, const std::string& destination,
                                      const std::vector<Rgb16>& colours) {
    HPROFILE profiles[2] = {OpenFromMemory(source), OpenFromMemory(destination)};
    DWORD intent = INTENT_RELATIVE_COLORIMETRIC;
    HTRANSFORM transform = nullptr;
    if (profiles[0] && profiles[1])
        transform =
            CreateMultiProfileTransform(profiles, 2, &intent, 1, BEST_MODE, INDEX_DONT_CARE);
    // The transform does not need the profile handles once it is built, so they are closed before
    // the result is tested. That way one throw covers a profile that did not open and a transform
    // that was not made, and neither path leaks a handle.
    for (HPROFILE profile : profiles)
        if (profile)
            CloseColorProfile(profile);
    if (!transform)
        throw std::runtime_error("cannot build the reference transform");
    std::vector<Rgb16> translated;
    for (const Rgb16& colour : colours) {
        COLOR in, out;
        // COLOR is a union larger than its rgb member, so the rest is cleared too.
        std::memset(&in, 0, sizeof in);
        in.rgb.red = colour[0];
        in.rgb.green = colour[1];
        in.rgb.blue = colour[2];
        if (!TranslateColors(transform, &in, 1, COLOR_RGB, &out, COLOR_RGB)) {
            // Nothing owns the transform, so it must be deleted before the throw as well as at the
            // end.
            DeleteColorTransform(transform);
            throw std::runtime_error("the reference transform failed");
        }
        translated.push_back({out.rgb.red, out.rgb.green, out.rgb.blue});
    }
    DeleteColorTransform(transform);
    return translated;
}
