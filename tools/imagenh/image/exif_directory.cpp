#include "exif_directory.h"

#include <algorithm>
#include <cstring>

namespace {

// A directory this large, or values this long, are taken for damage.
constexpr uint64_t kMostEntries = 1000;
constexpr uint64_t kMostValueBytes = uint64_t(1) << 22;

// The size of one value of a TIFF field type, and of the units that a byte swap turns;
// 0 for a type that is unknown or points to a directory.
struct TypeSize {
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
        return {4, 4};
    case 5:  // RATIONAL
    case 10: // SRATIONAL
        return {8, 4};
    case 12: // DOUBLE
        return {8, 8};
    default: // IFD, LONG8 and the like
        return {0, 0};
    }
}

bool HostIsBigEndian() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 0;
}

void SwapUnits(uint8_t* data, size_t size, unsigned unit) {
    if (unit < 2)
        return;
    for (size_t i = 0; i + unit <= size; i += unit)
        std::reverse(data + i, data + i + unit);
}

uint64_t Number(const uint8_t* bytes, unsigned size, bool bigEndian) {
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= uint64_t(bytes[bigEndian ? size - 1 - i : i]) << (8 * i);
    return value;
}

void PutNumber(Bytes& out, size_t at, uint64_t value, unsigned size, bool bigEndian) {
    for (unsigned i = 0; i < size; ++i)
        out[at + (bigEndian ? size - 1 - i : i)] = uint8_t(value >> (8 * i));
}

// Sub-directories of the EXIF directory, whose offsets only their own file can use.
bool PointsToDirectory(uint16_t tag) {
    return tag == 40965; // Interoperability
}

} // namespace

bool ReadExifDirectory(const ByteReader& read, bool bigEndian, bool bigTiff, uint64_t offset,
                       std::vector<ExifEntry>& entries) {
    entries.clear();
    const unsigned countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12;
    const unsigned inlineBytes = bigTiff ? 8 : 4;
    uint8_t head[8];
    if (!read(offset, head, countBytes))
        return false;
    uint64_t count = Number(head, countBytes, bigEndian);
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
        if (size.bytes == 0 || PointsToDirectory(entry.tag) || values > 0xffffffffu)
            continue;
        uint64_t bytes = values * size.bytes;
        total += bytes;
        if (total > kMostValueBytes) {
            entries.clear();
            return false;
        }
        entry.count = uint32_t(values);
        entry.value.resize(size_t(bytes));
        const uint8_t* field = raw + 4 + (bigTiff ? 8 : 4);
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

Bytes ExifDirectoryBytes(const std::vector<ExifEntry>& entries, uint32_t at, bool bigEndian) {
    std::vector<const ExifEntry*> sorted;
    for (const ExifEntry& entry : entries)
        sorted.push_back(&entry);
    // A directory lists its tags in ascending order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ExifEntry* a, const ExifEntry* b) { return a->tag < b->tag; });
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
        Bytes value = entry.value;
        if (swap)
            SwapUnits(value.data(), value.size(), SizeOf(entry.type).unit);
        if (value.size() <= 4) {
            std::memcpy(out.data() + slot + 8, value.data(), value.size());
            continue;
        }
        // Values begin on a word boundary.
        if (out.size() % 2)
            out.push_back(0);
        PutNumber(out, slot + 8, at + out.size(), 4, bigEndian);
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

namespace {

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kExifDirectoryTag = 34665;

} // namespace

void ReadExifBlock(const uint8_t* block, size_t size, Metadata& metadata) {
    if (size < 8 || !((block[0] == 'I' && block[1] == 'I') || (block[0] == 'M' && block[1] == 'M')))
        return;
    const bool bigEndian = block[0] == 'M';
    auto read = [block, size](uint64_t at, void* target, size_t count) {
        if (at > size || count > size - at)
            return false;
        if (count) // an empty directory's table has no storage
            std::memcpy(target, block + at, count);
        return true;
    };
    std::vector<ExifEntry> first, exif;
    if (Number(block + 2, 2, bigEndian) != 42 ||
        !ReadExifDirectory(read, bigEndian, false, Number(block + 4, 4, bigEndian), first))
        return;
    for (const ExifEntry& entry : first) {
        if (entry.count != 1)
            continue;
        if (entry.tag == kOrientationTag && entry.type == 3 && metadata.orientation == 0) {
            uint16_t orientation;
            std::memcpy(&orientation, entry.value.data(), 2);
            if (orientation >= 1 && orientation <= 8)
                metadata.orientation = orientation;
        } else if (entry.tag == kExifDirectoryTag && entry.type == 4) {
            uint32_t offset;
            std::memcpy(&offset, entry.value.data(), 4);
            if (ReadExifDirectory(read, bigEndian, false, offset, exif))
                metadata.exif = exif;
        }
    }
}

Bytes ExifBlock(const Metadata& metadata) {
    std::vector<ExifEntry> first;
    if (metadata.orientation) {
        ExifEntry orientation{kOrientationTag, 3, 1, Bytes(2)};
        std::memcpy(orientation.value.data(), &metadata.orientation, 2);
        first.push_back(orientation);
    }
    if (!metadata.exif.empty())
        first.push_back(ExifEntry{kExifDirectoryTag, 4, 1, Bytes(4)});
    if (first.empty())
        return Bytes();
    const bool bigEndian = HostIsBigEndian();
    // The first directory's size does not depend on the offset it points to.
    const uint32_t firstAt = 8;
    const uint32_t exifAt =
        uint32_t(firstAt + ExifDirectoryBytes(first, firstAt, bigEndian).size() + 1) & ~1u;
    if (!metadata.exif.empty())
        std::memcpy(first.back().value.data(), &exifAt, 4);
    Bytes block = {
        uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I'), 0, 0, 0, 0, 0, 0};
    PutNumber(block, 2, 42, 2, bigEndian);
    PutNumber(block, 4, firstAt, 4, bigEndian);
    Bytes directory = ExifDirectoryBytes(first, firstAt, bigEndian);
    block.insert(block.end(), directory.begin(), directory.end());
    block.resize(exifAt, 0);
    if (!metadata.exif.empty()) {
        Bytes exif = ExifDirectoryBytes(metadata.exif, exifAt, bigEndian);
        block.insert(block.end(), exif.begin(), exif.end());
    }
    return block;
}
