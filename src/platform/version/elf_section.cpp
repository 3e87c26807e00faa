/*
 * Finds a named section in a 64-bit ELF file and copies its bytes out. ReadElfSection goes from
 * the file header to the section headers, then to the name table, and takes the first match that
 * has contents. Offsets and sizes from the file are checked against its length before they are
 * used.
 */
#include "version/elf_section.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace platform::version {

namespace {

// A failed open or read leaves the stream in a failed state that nothing here clears, so later
// reads return false too.
class File {
  public:
    explicit File(const std::string& path) : stream_(path, std::ios::binary) {
        stream_.seekg(0, std::ios::end);
        size_ = stream_ ? static_cast<uint64_t>(stream_.tellg()) : 0;
    }
    // Reads size bytes at offset, only when they lie inside the file.
    bool Read(uint64_t offset, uint64_t size, void* out) {
        // Subtracting avoids the wraparound that offset + size could have: in a 100-byte file,
        // offset 90 with size 20 fails because 20 > 10.
        if (!stream_ || offset > size_ || size > size_ - offset)
            return false;
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
        return static_cast<bool>(stream_);
    }
    uint64_t Size() const { return size_; }

  private:
    std::ifstream stream_;
    uint64_t size_ = 0;
};

} // namespace

bool ReadElfSection(const std::string& path, const std::string& name, std::vector<uint8_t>* out) {
    File file(path);
    Elf64_Ehdr header;
    if (!file.Read(0, sizeof header, &header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shoff == 0 ||
        header.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    Elf64_Shdr first;
    if (!file.Read(header.e_shoff, sizeof first, &first))
        return false;
    // Files with very many sections keep their count and name table index in section 0.
    uint64_t count = header.e_shnum ? header.e_shnum : first.sh_size;
    uint64_t namesIndex = header.e_shstrndx == SHN_XINDEX ? first.sh_link : header.e_shstrndx;
    // The bound on count limits the allocation below and keeps count * sizeof(Elf64_Shdr) from
    // overflowing; with 64-byte headers, a 6400-byte file allows at most 100.
    if (count == 0 || namesIndex >= count || count > file.Size() / sizeof(Elf64_Shdr))
        return false;
    std::vector<Elf64_Shdr> sections(count);
    if (!file.Read(header.e_shoff, count * sizeof(Elf64_Shdr), sections.data()))
        return false;
    const Elf64_Shdr& namesSection = sections[namesIndex];
    if (namesSection.sh_size > file.Size())
        return false;
    // The extra zero ends the last name even when the table lacks its terminator.
    std::vector<char> names(namesSection.sh_size + 1, '\0');
    if (!file.Read(namesSection.sh_offset, namesSection.sh_size, names.data()))
        return false;
    for (const Elf64_Shdr& section : sections) {
        // SHT_NOBITS sections occupy no file space, so the search goes on to a later section of
        // the same name.
        if (section.sh_name >= namesSection.sh_size || name != &names[section.sh_name] ||
            section.sh_type == SHT_NOBITS || section.sh_size == 0)
            continue;
        if (section.sh_size > file.Size())
            return false;
        // A read that fails after this leaves *out resized, so its contents count only on true.
        out->resize(section.sh_size);
        return file.Read(section.sh_offset, section.sh_size, out->data());
    }
    return false;
}

} // namespace platform::version
