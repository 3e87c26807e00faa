#include "tiff_metadata.h"

#include <cctype>
#include <cstdio>

#include "exif_directory.h"

namespace {

// TIFF's text tags under the PNG keywords of the same meaning, so that they survive a
// change of format either way.
const struct {
    uint32_t tag;
    const char* keyword;
} kTextTags[] = {
    {TIFFTAG_IMAGEDESCRIPTION, "Description"},
    {TIFFTAG_DOCUMENTNAME, "Title"},
    {TIFFTAG_MAKE, "Make"},
    {TIFFTAG_MODEL, "Model"},
    {TIFFTAG_SOFTWARE, "Software"},
    {TIFFTAG_DATETIME, "Creation Time"},
    {TIFFTAG_ARTIST, "Author"},
    {TIFFTAG_COPYRIGHT, "Copyright"},
};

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
void ReadExif(TIFF* tiff, std::vector<ExifEntry>& entries) {
    uint64_t offset = 0;
    if (!TIFFGetField(tiff, TIFFTAG_EXIFIFD, &offset) || offset == 0)
        return;
    thandle_t handle = TIFFClientdata(tiff);
    TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    TIFFReadWriteProc readBytes = TIFFGetReadProc(tiff);
    const uint64_t size = TIFFGetSizeProc(tiff)(handle);
    auto read = [&](uint64_t at, void* target, size_t count) {
        return at <= size && count <= size - at && seek(handle, at, SEEK_SET) == at &&
               readBytes(handle, target, tmsize_t(count)) == tmsize_t(count);
    };
    if (!ReadExifDirectory(read, FileIsBigEndian(tiff), TIFFIsBigTIFF(tiff), offset, entries))
        entries.clear(); // a damaged EXIF directory is left behind, not the image
}

// Appended at the end of the file, before the page's strips and directory, which libtiff
// always places at the end.
void WriteExif(TIFF* tiff, const std::vector<ExifEntry>& entries) {
    thandle_t handle = TIFFClientdata(tiff);
    TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    TIFFReadWriteProc writeBytes = TIFFGetWriteProc(tiff);
    uint64_t end = seek(handle, 0, SEEK_END);
    uint8_t pad = 0;
    if (end % 2 && writeBytes(handle, &pad, 1) == 1)
        ++end;
    if (end % 2 || end > 0x7fffffff)
        return;
    Bytes directory = ExifDirectoryBytes(entries, uint32_t(end), FileIsBigEndian(tiff));
    if (writeBytes(handle, directory.data(), tmsize_t(directory.size())) ==
        tmsize_t(directory.size()))
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, end);
}

} // namespace

void ReadTiffMetadata(TIFF* tiff, Metadata& metadata) {
    uint16_t orientation = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 &&
        orientation <= 8)
        metadata.orientation = orientation;
    for (const auto& entry : kTextTags) {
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
    uint32_t size = 0;
    const uint8_t* packet = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &size, &packet) && packet && size)
        metadata.xmp.assign(packet, packet + size);
    ReadExif(tiff, metadata.exif);
}

void WriteTiffMetadata(TIFF* tiff, const Metadata& metadata) {
    if (metadata.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, metadata.orientation);
    for (const auto& entry : kTextTags) {
        for (const TextEntry& chunk : metadata.text) {
            if (chunk.keyword != entry.keyword || chunk.text.empty() ||
                (entry.tag == TIFFTAG_DATETIME && !IsTiffDateTime(chunk.text)))
                continue;
            TIFFSetField(tiff, entry.tag, chunk.text.c_str());
            break;
        }
    }
    if (!metadata.xmp.empty())
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(metadata.xmp.size()), metadata.xmp.data());
    if (!metadata.exif.empty())
        WriteExif(tiff, metadata.exif);
}
