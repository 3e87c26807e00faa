#include "tiff_metadata.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "descriptive_tags.h"
#include "exif_directory.h"
#include "software.h"

namespace {

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// TIFF's DateTime is "YYYY:MM:DD HH:MM:SS"; PNG's Creation Time is free text, and only
// text of that form may become the tag.
bool IsTiffDateTime(const std::string& text) {
    static const char kShape[] = "9999:99:99 99:99:99";
    if (text.size() != sizeof kShape - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == '9' ? !std::isdigit(uint8_t(text[i])) : text[i] != kShape[i])
            return false;
    return true;
}

bool FileIsBigEndian(TIFF* tiff) {
    const uint16_t probe = 1;
    bool hostBig = *reinterpret_cast<const uint8_t*>(&probe) == 0;
    return TIFFIsByteSwapped(tiff) ? !hostBig : hostBig;
}

// By hand, through the file's own stream: libtiff's custom-directory calls make the EXIF
// directory the handle's current one, which would drop the page's directory half read, or
// discard the fields already set for the page being written; and they hold rationals as
// floating point, where the entries here keep the types and bytes the file stored.
void ReadExifTreeOf(TIFF* tiff, Metadata& metadata, std::vector<std::string>& warnings) {
    uint64_t exifOffset = 0, gpsOffset = 0;
    TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifOffset);
    TIFFGetField(tiff, TIFFTAG_GPSIFD, &gpsOffset);
    if (exifOffset == 0 && gpsOffset == 0)
        return;
    thandle_t handle = TIFFClientdata(tiff);
    TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    TIFFReadWriteProc readBytes = TIFFGetReadProc(tiff);
    const uint64_t size = TIFFGetSizeProc(tiff)(handle);
    auto read = [&](uint64_t at, void* target, size_t count) {
        return at <= size && count <= size - at && seek(handle, at, SEEK_SET) == at &&
               readBytes(handle, target, tmsize_t(count)) == tmsize_t(count);
    };
    // A damaged tree is left behind, not the image, and the user is told.
    if (!ReadExifTree(read, FileIsBigEndian(tiff), TIFFIsBigTIFF(tiff), exifOffset, gpsOffset,
                      metadata))
        warnings.push_back("left out a damaged EXIF directory");
}

// Appended at the end of the file, before the page's strips and directory, which libtiff
// always places at the end.
void WriteExifTreeOf(TIFF* tiff, const Metadata& metadata) {
    thandle_t handle = TIFFClientdata(tiff);
    TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    TIFFReadWriteProc writeBytes = TIFFGetWriteProc(tiff);
    uint64_t end = seek(handle, 0, SEEK_END);
    uint8_t pad = 0;
    if (end % 2 && writeBytes(handle, &pad, 1) == 1)
        ++end;
    if (end % 2 || end > 0x7fffffff)
        return;
    uint32_t exifAt = 0, gpsAt = 0;
    Bytes tree = ExifTreeBytes(metadata, uint32_t(end), FileIsBigEndian(tiff), exifAt, gpsAt);
    if (writeBytes(handle, tree.data(), tmsize_t(tree.size())) != tmsize_t(tree.size()))
        return;
    if (exifAt)
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, uint64_t(exifAt));
    if (gpsAt)
        TIFFSetField(tiff, TIFFTAG_GPSIFD, uint64_t(gpsAt));
}

// Photoshop's layers, which describe the old image.
constexpr uint32_t kImageSourceDataTag = 37724;

// Tags that the page's own fields, or the other metadata here, already carry.
bool CarriedApart(uint32_t tag) {
    return KeywordOfTag(uint16_t(tag)) || tag == TIFFTAG_XMLPACKET || tag == TIFFTAG_ICCPROFILE ||
           tag == TIFFTAG_EXIFIFD || tag == TIFFTAG_GPSIFD || tag == TIFFTAG_PAGENAME ||
           tag == TIFFTAG_ORIENTATION || tag == TIFFTAG_PAGENUMBER || tag == TIFFTAG_PHOTOSHOP ||
           tag == TIFFTAG_RICHTIFFIPTC || tag == kImageSourceDataTag || tag > 0xffff;
}

unsigned TypeBytes(TIFFDataType type) {
    switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
        return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
        return 4;
    case TIFF_DOUBLE:
        return 8;
    default: // rationals libtiff holds as floating point, and 64-bit types
        return 0;
    }
}

// Tags libtiff does not know, which it keeps as they were stored, and text tags it knows
// that nothing else here carries (HostComputer, ...).
void ReadPrimaryTags(TIFF* tiff, Metadata& metadata) {
    const int count = TIFFGetTagListCount(tiff);
    for (int i = 0; i < count; ++i) {
        const uint32_t tag = TIFFGetTagListEntry(tiff, i);
        const TIFFField* field = TIFFFieldWithTag(tiff, tag);
        if (!field || CarriedApart(tag))
            continue;
        const TIFFDataType type = TIFFFieldDataType(field);
        ExifEntry entry;
        entry.tag = uint16_t(tag);
        entry.type = uint16_t(type);
        if (TIFFFieldIsAnonymous(field)) {
            const unsigned bytes = TypeBytes(type);
            uint32_t values = 0;
            const uint8_t* data = nullptr;
            if (bytes == 0 || TIFFFieldSetGetSize(field) != int(bytes) ||
                !TIFFGetField(tiff, tag, &values, &data) || !data || values > (1u << 22))
                continue;
            entry.count = values;
            entry.value.assign(data, data + size_t(values) * bytes);
        } else if (type == TIFF_ASCII && !TIFFFieldPassCount(field)) {
            const char* text = nullptr;
            if (!TIFFGetField(tiff, tag, &text) || !text)
                continue;
            entry.value.assign(text, text + std::strlen(text) + 1);
            entry.count = uint32_t(entry.value.size());
        } else {
            continue;
        }
        metadata.primary.push_back(std::move(entry));
    }
}

// Whether a field takes raw values of `entry`'s type: a count, then the values.
bool TakesRaw(const TIFFField* field, const ExifEntry& entry) {
    const unsigned bytes = TypeBytes(TIFFDataType(entry.type));
    return field && bytes > 0 && TIFFFieldDataType(field) == TIFFDataType(entry.type) &&
           TIFFFieldPassCount(field) && TIFFFieldReadCount(field) == TIFF_VARIABLE2 &&
           TIFFFieldSetGetSize(field) == int(bytes) &&
           entry.value.size() == size_t(entry.count) * bytes;
}

// The inverse: unknown tags registered as libtiff keeps them, known text tags as text.
void WritePrimaryTags(TIFF* tiff, const Metadata& metadata) {
    for (const ExifEntry& entry : metadata.primary) {
        if (CarriedApart(entry.tag))
            continue;
        const TIFFField* field = TIFFFindField(tiff, entry.tag, TIFF_ANY);
        if (!field && TypeBytes(TIFFDataType(entry.type)) > 0) {
            static char name[] = "Unknown";
            TIFFFieldInfo info = {entry.tag,
                                  TIFF_VARIABLE2,
                                  TIFF_VARIABLE2,
                                  TIFFDataType(entry.type),
                                  FIELD_CUSTOM,
                                  1,
                                  1,
                                  name};
            if (TIFFMergeFieldInfo(tiff, &info, 1) == 0)
                field = TIFFFindField(tiff, entry.tag, TIFF_ANY);
        }
        if (TakesRaw(field, entry)) {
            TIFFSetField(tiff, entry.tag, entry.count, entry.value.data());
        } else if (field && TIFFFieldDataType(field) == TIFF_ASCII && !TIFFFieldPassCount(field) &&
                   entry.type == TIFF_ASCII) {
            std::string text(entry.value.begin(), entry.value.end());
            TIFFSetField(tiff, entry.tag, text.c_str());
        }
    }
}

} // namespace

void ReadTiffMetadata(TIFF* tiff, Metadata& metadata, std::vector<std::string>& warnings) {
    uint16_t orientation = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 &&
        orientation <= 8)
        metadata.orientation = orientation;
    for (const DescriptiveTag& entry : kDescriptiveTags) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, entry.tag, &text) && text && *text) {
            TextEntry chunk;
            chunk.keyword = entry.keyword;
            chunk.text = text;
            chunk.kind =
                IsAscii(chunk.text) ? TextEntry::Kind::Plain : TextEntry::Kind::International;
            metadata.text.push_back(chunk);
        }
    }
    const char* pageName = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_PAGENAME, &pageName) && pageName)
        metadata.pageName = pageName;
    uint32_t size = 0;
    const uint8_t* packet = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &size, &packet) && packet && size)
        metadata.xmp.assign(packet, packet + size);
    ReadPrimaryTags(tiff, metadata);
    ReadExifTreeOf(tiff, metadata, warnings);
}

void WriteTiffMetadata(TIFF* tiff, const Metadata& metadata) {
    if (metadata.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, metadata.orientation);
    for (const DescriptiveTag& entry : kDescriptiveTags) {
        if (entry.tag == kSoftwareTag)
            continue;
        for (const TextEntry& chunk : metadata.text) {
            if (chunk.keyword != entry.keyword || chunk.text.empty() ||
                (entry.tag == kDateTimeTag && !IsTiffDateTime(chunk.text)))
                continue;
            TIFFSetField(tiff, entry.tag, chunk.text.c_str());
            break;
        }
    }
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, SoftwareName().c_str());
    if (!metadata.pageName.empty())
        TIFFSetField(tiff, TIFFTAG_PAGENAME, metadata.pageName.c_str());
    if (!metadata.xmp.empty())
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(metadata.xmp.size()), metadata.xmp.data());
    WritePrimaryTags(tiff, metadata);
    if (!metadata.exif.empty() || !metadata.gps.empty() || !metadata.interoperability.empty())
        WriteExifTreeOf(tiff, metadata);
}
