#include "platform/posix/ElfImage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <elf.h>
#include <vector>

namespace platform::elf {
namespace {

constexpr unsigned char OWN_BYTE_ORDER = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

std::string cutShort(std::uint64_t size, const std::string& fault) {
    return "is cut short: it holds " + std::to_string(size) + " bytes, " + fault;
}

/// The loader maps each loaded segment from the file's bytes `p_offset` to `p_offset + p_filesz`.
template <class Header, class ProgramHeader>
std::optional<std::string> shortfallOf(std::uint64_t size, const ReadAt& read) {
    Header header{};
    if (size < sizeof header)
        return cutShort(size, "fewer than its ELF header");
    if (!read(0, &header, sizeof header))
        return "cannot be read: its headers are not all there";
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0)
        return std::nullopt;

    // At most 65,535 headers of 56 bytes.
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (header.e_phoff > size || tableSize > size - header.e_phoff)
        return cutShort(size, "and its program headers end past them");
    std::vector<ProgramHeader> table(header.e_phnum);
    if (!read(header.e_phoff, table.data(), tableSize))
        return "cannot be read: its headers are not all there";

    std::uint64_t needed = 0;
    for (const ProgramHeader& segment : table) {
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uint64_t offset = segment.p_offset;
        const std::uint64_t length = segment.p_filesz;
        // An end past what 64 bits hold lies past any file.
        needed = std::max(needed, length > UINT64_MAX - offset ? UINT64_MAX : offset + length);
    }
    if (needed > size)
        return cutShort(size, "and its headers say it holds " + std::to_string(needed));
    return std::nullopt;
}

} // namespace

std::optional<std::string> shortfall(std::uint64_t size, const ReadAt& read) {
    unsigned char ident[EI_NIDENT] = {};
    if (size < SELFMAG || !read(0, ident, std::min<std::uint64_t>(size, EI_NIDENT)) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    if (size < EI_NIDENT)
        return cutShort(size, "fewer than its ELF header");
    if (ident[EI_DATA] != OWN_BYTE_ORDER)
        return std::nullopt;
    switch (ident[EI_CLASS]) {
    case ELFCLASS32:
        return shortfallOf<Elf32_Ehdr, Elf32_Phdr>(size, read);
    case ELFCLASS64:
        return shortfallOf<Elf64_Ehdr, Elf64_Phdr>(size, read);
    default:
        return std::nullopt;
    }
}

} // namespace platform::elf
