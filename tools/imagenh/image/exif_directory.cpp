/*
 * Turns TIFF directories into lists of entries and such lists back into bytes, with values held in
 * host byte order in between. ReadExifBlock checks the header, reads the first directory with
 * ReadExifDirectory and passes the offsets found there to ReadExifTree, which changes the caller's
 * metadata only once the whole tree has been read. ExifBlock goes the other way through
 * ExifTreeBytes and ExifDirectoryBytes. Pointers between directories are taken out on reading and
 * made anew on writing, since the offsets depend on the new layout.
 */
#include "exif_directory.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "descriptive_tags.h"

namespace {

// A directory this large, or values this long, are taken for damage.
constexpr uint64_t kMostEntries = 1000;
// 4 MiB, a bound on the values of one directory together as well as on the count of one entry.
constexpr uint64_t kMostValueBytes = uint64_t(1) << 22;

// The size of one value of a TIFF field type, and of the units that a byte swap turns;
// 0 for a type that is unknown or points to a directory.
struct TypeSize {
    // The two differ for fractions: a RATIONAL takes 8 bytes but is two 4-byte numbers, each
    // turned by itself.
    unsigned bytes, unit;
};
TypeSize SizeOf(uint16_t type) {
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return {1, 1};
    case 3: // SHORT
    case 8: // SSHORT
        return {2, 2};
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD, an offset of a classic TIFF
        return {4, 4};
    case 5:  // RATIONAL
    case 10: // SRATIONAL
        return {8, 4};
    case 12: // DOUBLE
        return {8, 8};
    default: // LONG8, IFD8 and the like
        return {0, 0};
    }
}

bool HostIsBigEndian() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 0;
}

// Reverses each unit in place. The early return also covers unit 0, with which the loop would
// never advance.
void SwapUnits(uint8_t* data, size_t size, unsigned unit) {
    if (unit < 2)
        return;
    for (size_t i = 0; i + unit <= size; i += unit)
        std::reverse(data + i, data + i + unit);
}

// Takes the bytes from the least significant up, so big-endian data is read from its end: 01 02
// gives 258 as big-endian and 513 as little-endian. `size` may be at most 8.
uint64_t Number(const uint8_t* bytes, unsigned size, bool bigEndian) {
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= uint64_t(bytes[bigEndian ? size - 1 - i : i]) << (8 * i);
    return value;
}

// The mirror of Number. It writes over bytes that `out` must already have, and drops the bits of
// `value` above `size` bytes.
void PutNumber(Bytes& out, size_t at, uint64_t value, unsigned size, bool bigEndian) {
    for (unsigned i = 0; i < size; ++i)
        out[at + (bigEndian ? size - 1 - i : i)] = uint8_t(value >> (8 * i));
}

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kExifDirectoryTag = 34665;
constexpr uint16_t kGpsDirectoryTag = 34853;
constexpr uint16_t kInteroperabilityTag = 40965;

// Takes the pointer `tag` out of `entries`, giving its offset, 0 when there is none.
uint64_t TakePointer(std::vector<ExifEntry>& entries, uint16_t tag) {
    uint64_t offset = 0;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->tag != tag)
            continue;
        // Only a single 4-byte value counts as an offset; an entry of another shape gives 0, as if
        // absent, but is still removed.
        if (entry->count == 1 && entry->value.size() == 4) {
            uint32_t value;
            std::memcpy(&value, entry->value.data(), 4);
            offset = value;
        }
        // Erasing invalidates the iterator, so the loop must end here.
        entries.erase(entry);
        break;
    }
    return offset;
}

// Entries of type IFD left once the known pointers are taken: their offsets would mean
// nothing in the new file.
void DropOffsets(std::vector<ExifEntry>& entries) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const ExifEntry& entry) { return entry.type == 13; }),
                  entries.end());
}

// Type 4 is LONG. The offset is stored in host order like every other value, and
// ExifDirectoryBytes swaps it if the file needs that.
ExifEntry PointerEntry(uint16_t tag, uint32_t offset) {
    ExifEntry entry{tag, 4, 1, Bytes(4)};
    std::memcpy(entry.value.data(), &offset, 4);
    return entry;
}

// Tags of a first directory that describe the image's layout, size or resolution, or
// travel apart (XMP, the ICC profile): they follow the new image, not the old block.
bool FollowsTheImage(uint16_t tag) {
    static const uint16_t kTags[] = {254, 255, 256, 257, 258, 259, 262, 266, 273, 277,
                                     278, 279, 282, 283, 284, 296, 301, 317, 318, 319,
                                     320, 338, 339, 513, 514, 529, 530, 532, 700, 34675};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// Rounds up to an even number: 7 becomes 8, and 8 stays 8.
size_t EvenSize(size_t size) {
    return (size + 1) & ~size_t(1);
}

} // namespace

bool ReadExifDirectory(const ByteReader& read, bool bigEndian, bool bigTiff, uint64_t offset,
                       std::vector<ExifEntry>& entries) {
    entries.clear();
    // A classic entry is tag 2, type 2, count 4 and value field 4, together 12 bytes; in BigTIFF
    // the count and the field take 8 each, which makes 20.
    const unsigned countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12;
    const unsigned inlineBytes = bigTiff ? 8 : 4;
    uint8_t head[8];
    if (!read(offset, head, countBytes))
        return false;
    uint64_t count = Number(head, countBytes, bigEndian);
    // Checked before the table is allocated, so a damaged count cannot ask for more than 20,000
    // bytes.
    if (count > kMostEntries)
        return false;
    Bytes table(size_t(count) * entryBytes);
    if (!read(offset + countBytes, table.data(), table.size()))
        return false;
    const bool swap = bigEndian != HostIsBigEndian();
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* raw = table.data() + i * entryBytes;
        ExifEntry entry;
        entry.tag = uint16_t(Number(raw, 2, bigEndian));
        entry.type = uint16_t(Number(raw + 2, 2, bigEndian));
        uint64_t values = Number(raw + 4, bigTiff ? 8 : 4, bigEndian);
        TypeSize size = SizeOf(entry.type);
        // Without a known size the value can be neither copied nor swapped, so the entry is left
        // out and the rest of the directory is still read.
        if (size.bytes == 0)
            continue;
        // Below 2^64: a classic count is under 2^32, a BigTIFF one is bounded here first.
        if (values > kMostValueBytes) {
            entries.clear();
            return false;
        }
        uint64_t bytes = values * size.bytes;
        total += bytes;
        // Entries that pass singly can fail together: two BYTE values of 3 MiB each reach 6 MiB at
        // the second. The test comes before the resize, so the excess is never allocated.
        if (total > kMostValueBytes) {
            entries.clear();
            return false;
        }
        entry.count = uint32_t(values);
        entry.value.resize(size_t(bytes));
        const uint8_t* field = raw + 4 + (bigTiff ? 8 : 4);
        // Short values lie in the field itself, longer ones at the offset it holds. In a classic
        // file two SHORTs (4 bytes) are inline, while three (6 bytes) are elsewhere.
        if (bytes <= inlineBytes) {
            if (bytes) // a value of no elements has no storage
                std::memcpy(entry.value.data(), field, size_t(bytes));
        } else if (!read(Number(field, inlineBytes, bigEndian), entry.value.data(),
                         size_t(bytes))) {
            entries.clear();
            return false;
        }
        if (swap)
            SwapUnits(entry.value.data(), entry.value.size(), size.unit);
        entries.push_back(std::move(entry));
    }
    return true;
}

bool ReadExifTree(const ByteReader& read, bool bigEndian, bool bigTiff, uint64_t exifOffset,
                  uint64_t gpsOffset, Metadata& metadata) {
    std::vector<ExifEntry> exif, interoperability, gps;
    std::set<uint64_t> met; // a directory met twice is a loop
    // Offset 0 means no directory and succeeds with an empty list. A repeated offset fails at the
    // insert, before anything is read.
    auto readOnce = [&](uint64_t offset, std::vector<ExifEntry>& entries) {
        return offset == 0 || (met.insert(offset).second &&
                               ReadExifDirectory(read, bigEndian, bigTiff, offset, entries));
    };
    if (!readOnce(exifOffset, exif))
        return false;
    // Must come before DropOffsets, which would remove this pointer unread if its type is IFD.
    const uint64_t interoperabilityOffset = TakePointer(exif, kInteroperabilityTag);
    // Pointers that a sub-directory should not hold are dropped, not followed.
    TakePointer(exif, kExifDirectoryTag);
    TakePointer(exif, kGpsDirectoryTag);
    if (!readOnce(interoperabilityOffset, interoperability) || !readOnce(gpsOffset, gps))
        return false;
    for (auto* entries : {&interoperability, &gps}) {
        TakePointer(*entries, kExifDirectoryTag);
        TakePointer(*entries, kGpsDirectoryTag);
        TakePointer(*entries, kInteroperabilityTag);
    }
    for (auto* entries : {&exif, &interoperability, &gps})
        DropOffsets(*entries);
    metadata.exif = std::move(exif);
    metadata.interoperability = std::move(interoperability);
    metadata.gps = std::move(gps);
    return true;
}

// Lays out the count, the sorted 12-byte slots and the next-directory offset, then the values too
// long for their slots. `at` must be the final position, because the offsets written are absolute.
Bytes ExifDirectoryBytes(const std::vector<ExifEntry>& entries, uint32_t at, bool bigEndian) {
    std::vector<const ExifEntry*> sorted;
    for (const ExifEntry& entry : entries)
        sorted.push_back(&entry);
    // A directory lists its tags in ascending order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ExifEntry* a, const ExifEntry* b) { return a->tag < b->tag; });
    // The last 4 bytes are the offset of a next directory; they stay zero, which ends the chain.
    const size_t tableBytes = 2 + 12 * sorted.size() + 4;
    Bytes out(tableBytes, 0);
    PutNumber(out, 0, sorted.size(), 2, bigEndian);
    const bool swap = bigEndian != HostIsBigEndian();
    for (size_t i = 0; i < sorted.size(); ++i) {
        const ExifEntry& entry = *sorted[i];
        const size_t slot = 2 + 12 * i;
        PutNumber(out, slot, entry.tag, 2, bigEndian);
        PutNumber(out, slot + 2, entry.type, 2, bigEndian);
        PutNumber(out, slot + 4, entry.count, 4, bigEndian);
        // A copy, since the swap must not alter the caller's entry.
        Bytes value = entry.value;
        if (swap)
            SwapUnits(value.data(), value.size(), SizeOf(entry.type).unit);
        // An inline value starts at the field's first byte in either byte order; the bytes after
        // it remain zero.
        if (value.size() <= 4) {
            std::copy(value.begin(), value.end(), out.begin() + slot + 8);
            continue;
        }
        // Values begin on a word boundary.
        if (out.size() % 2)
            out.push_back(0);
        // With one entry and `at` 8 the table takes 18 bytes, so its value lands at offset 26.
        PutNumber(out, slot + 8, at + out.size(), 4, bigEndian);
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

Bytes ExifTreeBytes(const Metadata& metadata, uint32_t at, bool bigEndian, uint32_t& exifAt,
                    uint32_t& gpsAt) {
    Bytes out;
    auto append = [&](const std::vector<ExifEntry>& entries) {
        out.resize(EvenSize(out.size()), 0);
        const uint32_t offset = uint32_t(at + out.size());
        Bytes directory = ExifDirectoryBytes(entries, offset, bigEndian);
        out.insert(out.end(), directory.begin(), directory.end());
        return offset;
    };
    exifAt = gpsAt = 0;
    std::vector<ExifEntry> exif = metadata.exif;
    // The interoperability directory is written first because the EXIF directory must hold its
    // offset. The added pointer also makes `exif` non-empty, so an EXIF directory is written even
    // if it had no entries of its own.
    if (!metadata.interoperability.empty())
        exif.push_back(PointerEntry(kInteroperabilityTag, append(metadata.interoperability)));
    if (!exif.empty())
        exifAt = append(exif);
    if (!metadata.gps.empty())
        gpsAt = append(metadata.gps);
    return out;
}

bool NeedsExifBlock(const Metadata& metadata) {
    bool exifText = std::any_of(metadata.text.begin(), metadata.text.end(),
                                [](const TextEntry& t) { return t.kind == TextEntry::Kind::Exif; });
    return metadata.orientation || exifText || !metadata.exif.empty() || !metadata.gps.empty() ||
           !metadata.primary.empty();
}

bool ReadExifBlock(const uint8_t* block, size_t size, Metadata& metadata) {
    if (size < 8 || !((block[0] == 'I' && block[1] == 'I') || (block[0] == 'M' && block[1] == 'M')))
        return false;
    const bool bigEndian = block[0] == 'M';
    auto read = [block, size](uint64_t at, void* target, size_t count) {
        // Comparing with `size - at` after the first test avoids the sum `at + count`, which could
        // wrap around.
        if (at > size || count > size - at)
            return false;
        if (count) // an empty directory's table has no storage
            std::memcpy(target, block + at, count);
        return true;
    };
    std::vector<ExifEntry> first;
    const uint64_t firstAt = Number(block + 4, 4, bigEndian);
    if (Number(block + 2, 2, bigEndian) != 42 ||
        !ReadExifDirectory(read, bigEndian, false, firstAt, first))
        return false;
    const uint64_t exifAt = TakePointer(first, kExifDirectoryTag);
    const uint64_t gpsAt = TakePointer(first, kGpsDirectoryTag);
    TakePointer(first, kInteroperabilityTag);
    DropOffsets(first);
    Metadata tree;
    // ReadExifTree knows only the offsets it visits itself, so a pointer back to the first
    // directory has to be caught here.
    if ((exifAt == firstAt || gpsAt == firstAt) ||
        !ReadExifTree(read, bigEndian, false, exifAt, gpsAt, tree))
        return false;
    metadata.exif = std::move(tree.exif);
    metadata.interoperability = std::move(tree.interoperability);
    metadata.gps = std::move(tree.gps);
    for (ExifEntry& entry : first) {
        const char* keyword = KeywordOfTag(entry.tag);
        if (entry.tag == kOrientationTag) {
            uint16_t orientation = 0;
            if (entry.type == 3 && entry.count == 1)
                std::memcpy(&orientation, entry.value.data(), 2);
            // An orientation the metadata already has wins over the block's; values outside 1 to 8
            // are ignored.
            if (orientation >= 1 && orientation <= 8 && metadata.orientation == 0)
                metadata.orientation = orientation;
        } else if (keyword && entry.type == 2) {
            TextEntry text;
            text.kind = TextEntry::Kind::Exif;
            text.keyword = keyword;
            text.text.assign(entry.value.begin(), entry.value.end());
            // Text ends at its first NUL, so the terminator and whatever follows it are dropped.
            text.text.erase(std::find(text.text.begin(), text.text.end(), '\0'), text.text.end());
            if (!text.text.empty())
                metadata.text.push_back(std::move(text));
        } else if (!FollowsTheImage(entry.tag)) {
            // Descriptive tags whose type is not ASCII also arrive here and are kept as raw
            // entries.
            metadata.primary.push_back(std::move(entry));
        }
    }
    return true;
}

Bytes ExifBlock(const Metadata& metadata, const std::string& software) {
    if (!NeedsExifBlock(metadata))
        return Bytes();
    std::vector<ExifEntry> first = metadata.primary;
    for (const TextEntry& text : metadata.text) {
        if (text.kind != TextEntry::Kind::Exif)
            continue;
        for (const DescriptiveTag& tag : kDescriptiveTags) {
            if (text.keyword != tag.keyword)
                continue;
            // The page's own Software text only decides that the tag is present; its value is
            // replaced by `software`.
            const std::string& value = tag.tag == kSoftwareTag ? software : text.text;
            // An ASCII count includes the closing NUL, so "abc" has a count of 4; the zero fill
            // supplies that NUL.
            ExifEntry entry{tag.tag, 2, uint32_t(value.size() + 1), Bytes(value.size() + 1, 0)};
            std::memcpy(entry.value.data(), value.data(), value.size());
            first.push_back(std::move(entry));
        }
    }
    if (metadata.orientation) {
        ExifEntry orientation{kOrientationTag, 3, 1, Bytes(2)};
        std::memcpy(orientation.value.data(), &metadata.orientation, 2);
        first.push_back(orientation);
    }
    // The block is written in the host's order, so no value needs swapping.
    const bool bigEndian = HostIsBigEndian();
    // The first directory's size does not depend on the offsets it points to.
    const uint32_t firstAt = 8;
    // A trial directory with zero offsets gives the size. Its conditions must match those under
    // which ExifTreeBytes sets `exifAt` and `gpsAt`, or the tree would not begin at `treeAt`. An
    // orientation and a GPS pointer take 2 + 24 + 4 = 30 bytes, which puts the tree at 38.
    std::vector<ExifEntry> pointers = first;
    if (!metadata.exif.empty() || !metadata.interoperability.empty())
        pointers.push_back(PointerEntry(kExifDirectoryTag, 0));
    if (!metadata.gps.empty())
        pointers.push_back(PointerEntry(kGpsDirectoryTag, 0));
    const uint32_t treeAt =
        uint32_t(EvenSize(firstAt + ExifDirectoryBytes(pointers, firstAt, bigEndian).size()));
    uint32_t exifAt = 0, gpsAt = 0;
    Bytes tree = ExifTreeBytes(metadata, treeAt, bigEndian, exifAt, gpsAt);
    if (exifAt)
        first.push_back(PointerEntry(kExifDirectoryTag, exifAt));
    if (gpsAt)
        first.push_back(PointerEntry(kGpsDirectoryTag, gpsAt));
    Bytes block = {
        uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I'), 0, 0, 0, 0, 0, 0};
    PutNumber(block, 2, 42, 2, bigEndian);
    PutNumber(block, 4, firstAt, 4, bigEndian);
    Bytes directory = ExifDirectoryBytes(first, firstAt, bigEndian);
    block.insert(block.end(), directory.begin(), directory.end());
    // Adds the padding byte that EvenSize counted when the directory ends at an odd offset.
    block.resize(treeAt, 0);
    block.insert(block.end(), tree.begin(), tree.end());
    return block;
}
