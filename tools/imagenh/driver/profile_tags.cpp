/*
 * Finds the first element in a profile whose bytes contradict its tag, and puts the contradiction
 * into words. UnreadableTag walks the tag table and compares each known tag's type with the list
 * in kKnownTags; TypeTrouble then compares the sizes that the type declares with the element's
 * real size. Only the first part of a large element is read, so the whole size travels beside the
 * bytes. An empty result means that nothing was found, not that the profile is valid.
 */
#include "driver/profile_tags.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/color_system.h"

namespace {

// The element's largest part that is read; the sizes checked lie in its first bytes,
// and a description's text in its first 64 KiB.
constexpr size_t kMostReadBytes = 64 * 1024;

// The array of 5 is four characters and the terminating zero, so a signature of another length
// does not compile. The first character lands in the highest byte, as BigEndian32 reads it from a
// file: "curv" is 0x63757276.
constexpr uint32_t Sig(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. The caller makes sure that four bytes are there.
uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// The types ICC.1 (versions 2 and 4) lets a tag hold, for the tags that make a profile
// valid.
struct KnownTag {
    uint32_t tag;
    std::vector<uint32_t> types;
};
const std::vector<uint32_t> kXyz = {Sig("XYZ ")};
const std::vector<uint32_t> kCurve = {Sig("curv"), Sig("para")};
const std::vector<uint32_t> kToPcs = {Sig("mft1"), Sig("mft2"), Sig("mAB ")};
const std::vector<uint32_t> kFromPcs = {Sig("mft1"), Sig("mft2"), Sig("mBA ")};
// Tags that are not listed are passed over by UnreadableTag. A type that is listed here but has no
// branch in TypeTrouble gets only the check for 8 bytes.
const KnownTag kKnownTags[] = {
    {Sig("desc"), {Sig("desc"), Sig("mluc"), Sig("text")}},
    {Sig("cprt"), {Sig("text"), Sig("mluc"), Sig("desc")}},
    {Sig("wtpt"), kXyz},
    {Sig("rXYZ"), kXyz},
    {Sig("gXYZ"), kXyz},
    {Sig("bXYZ"), kXyz},
    {Sig("rTRC"), kCurve},
    {Sig("gTRC"), kCurve},
    {Sig("bTRC"), kCurve},
    {Sig("kTRC"), kCurve},
    {Sig("A2B0"), kToPcs},
    {Sig("A2B1"), kToPcs},
    {Sig("A2B2"), kToPcs},
    {Sig("B2A0"), kFromPcs},
    {Sig("B2A1"), kFromPcs},
    {Sig("B2A2"), kFromPcs},
    {Sig("gamt"), kFromPcs},
    {Sig("pseq"), {Sig("pseq")}},
    {Sig("ncl2"), {Sig("ncl2")}},
};

std::string Bytes(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// What is wrong with an element of this type, whose first bytes are `head` (all of it
// when it is small) and whose whole size is `size`; "" when nothing is.
std::string TypeTrouble(uint32_t type, const std::vector<uint8_t>& head, uint64_t size) {
    // `head` may be shorter than `size` for a large element. Each branch therefore tests `size`
    // before it reads the fixed fields, which lie well inside the part that was read.
    const uint8_t* e = head.data();
    const std::string tooShort = "the element is " + Bytes(size) + ", too short for its type";
    // 8 bytes of type signature and reserved space, then one triple of three 4-byte numbers: 20 in
    // all.
    if (type == Sig("XYZ "))
        return size < 20 ? tooShort : "";
    if (type == Sig("curv")) {
        if (size < 12)
            return tooShort;
        // Kept in 64 bits so that a huge declared count cannot wrap round and pass. A curve of 256
        // entries needs 12 + 2 * 256 = 524 bytes.
        const uint64_t entries = BigEndian32(e + 8);
        return 12 + 2 * entries > size ? "its curve of " + std::to_string(entries) +
                                             " entries runs past the element's end"
                                       : "";
    }
    if (type == Sig("para")) {
        if (size < 12)
            return tooShort;
        const unsigned function = unsigned(e[8]) << 8 | e[9];
        // The number of parameters for each function type, 4 bytes apiece: type 3 has 5, so it
        // needs 12 + 20 = 32 bytes.
        const unsigned parameters[] = {1, 3, 4, 5, 7};
        // Has to come before the lookup below, which would otherwise read past the five entries.
        if (function > 4)
            return "its parametric function type " + std::to_string(function) + " is unknown";
        return 12 + 4 * parameters[function] > size ? tooShort : "";
    }
    if (type == Sig("desc")) {
        if (size < 12)
            return tooShort;
        return 12 + uint64_t(BigEndian32(e + 8)) > size ? "its text runs past the element's end"
                                                        : "";
    }
    if (type == Sig("mluc")) {
        if (size < 16)
            return tooShort;
        const uint64_t records = BigEndian32(e + 8), recordSize = BigEndian32(e + 12);
        // A record holds 12 bytes of fields. Refusing less also keeps the reads at record + 4 and
        // record + 8 inside the record that the loop has checked.
        if (recordSize < 12)
            return "its records are " + Bytes(recordSize) + " long, shorter than one";
        // Two 32-bit factors and the 16 still fit 64 bits. Two records of 12 bytes need 16 + 24 =
        // 40.
        if (16 + records * recordSize > size)
            return "its " + std::to_string(records) + " records run past the element's end";
        for (uint64_t i = 0; i < records; ++i) {
            if (16 + (i + 1) * recordSize > head.size())
                break; // past the part read; LittleCMS reads no more than this either
            const uint8_t* record = e + 16 + i * recordSize;
            // The offset counts from the element's start, so offset plus length is compared with
            // the whole size, even where the text lies beyond the part read.
            if (uint64_t(BigEndian32(record + 8)) + BigEndian32(record + 4) > size)
                return "its text runs past the element's end";
        }
        return "";
    }
    return size < 8 ? tooShort : "";
}

} // namespace

// The profile stays open and belongs to the caller. If the tags cannot be counted or one cannot be
// fetched, the answer is "", and the caller has to find other words.
std::string UnreadableTag(HPROFILE profile) {
    DWORD count = 0;
    if (!GetCountColorProfileElements(profile, &count))
        return "";
    // The colour system numbers elements from 1, so the last index is `count` itself.
    for (DWORD index = 1; index <= count; ++index) {
        TAGTYPE tag = 0;
        if (!GetColorProfileElementTag(profile, index, &tag))
            return "";
        const KnownTag* known = nullptr;
        for (const KnownTag& entry : kKnownTags)
            if (entry.tag == tag)
                known = &entry;
        if (!known)
            continue;
        DWORD size = 0;
        BOOL shared = FALSE;
        // The result is not tested: if the call sets no size, it stays 0 and is reported below as
        // too short.
        GetColorProfileElement(profile, tag, 0, &size, nullptr, &shared);
        std::vector<uint8_t> head(std::min<size_t>(size, kMostReadBytes));
        DWORD read = DWORD(head.size());
        // An element whose bytes cannot be fetched gives nothing to judge, so the walk goes on to
        // the next tag.
        if (!head.empty() && !GetColorProfileElement(profile, tag, 0, &read, head.data(), &shared))
            continue;
        const std::string prefix =
            "its '" + SignatureText(tag) + "' tag is present but cannot be read: ";
        // Also guards the reads that follow: from here `head` holds at least the 4 bytes of the
        // type.
        if (size < 8)
            return prefix + "the element is " + Bytes(size) + ", too short for any type";
        const uint32_t type = BigEndian32(head.data());
        if (std::find(known->types.begin(), known->types.end(), type) == known->types.end())
            return prefix + "it holds type '" + SignatureText(type) + "', which such a tag cannot";
        const std::string trouble = TypeTrouble(type, head, size);
        if (!trouble.empty())
            return prefix + trouble;
    }
    return "";
}
