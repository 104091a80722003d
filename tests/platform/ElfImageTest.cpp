/*
 * Checks how a truncated ELF library is recognised, first on images built in memory and then on
 * cut copies of a real library. The builders write a header and program headers that may claim
 * more than the image holds, and shortfallOf() hands the bytes to shortfall() through a bounded
 * read callback. The outcome is either a description of what is missing or nothing, the latter
 * also for images that are left to the loader to refuse. The last test goes through SharedLibrary
 * to show that the same message reaches its caller.
 */
#include "platform/posix/ElfImage.h"
#include "common/TestSupport.h"
#include "platform/Files.h"
#include "platform/SharedLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using platform::elf::shortfall;
using testing::StartsWith;

namespace {

// Images carry this machine's byte order unless a case changes it, since the header fields are
// written straight from native integers.
constexpr unsigned char OWN_ORDER = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

/// An image of `size` bytes: the ELF header and its program headers, then zeros.
template <class Header, class Segment>
std::string image(unsigned char elfClass, std::vector<Segment> segments, std::uint64_t size,
                  const std::function<void(Header&)>& change = {}) {
    Header header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = OWN_ORDER;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    // The program headers directly follow the ELF header, at offset 64 for a 64-bit image and 52
    // for a 32-bit one.
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Segment);
    header.e_phnum = static_cast<decltype(header.e_phnum)>(segments.size());
    // Runs after the defaults and before the bytes are copied, so a case can make any header field
    // disagree with what the image really contains.
    if (change)
        change(header);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(segments.data()), segments.size() * sizeof(Segment));
    // This may also shorten: a 32-bit image asked for with 40 bytes loses the last 12 of its
    // 52-byte header.
    bytes.resize(size);
    return bytes;
}

// The offset and length take the types of the header's own fields, so the extreme values of the
// 32-bit and 64-bit formats each pass without narrowing.
template <class Segment>
Segment segment(std::uint32_t type, decltype(Segment::p_offset) offset, decltype(Segment::p_filesz) length) {
    Segment segment{};
    segment.p_type = type;
    segment.p_flags = PF_R;
    segment.p_offset = offset;
    segment.p_filesz = length;
    segment.p_memsz = length;
    return segment;
}
constexpr auto segment64 = segment<Elf64_Phdr>;
constexpr auto segment32 = segment<Elf32_Phdr>;

/// As the loader would read it; a read outside the file fails the test.
std::optional<std::string> shortfallOf(const std::string& file) {
    return shortfall(file.size(), [&](std::uint64_t offset, void* into, std::size_t length) {
        EXPECT_LE(offset + length, file.size());
        // The length is compared by subtraction, once the offset is known to lie within the file.
        // An offset near UINT64_MAX therefore cannot wrap round to a small sum and reach the copy.
        if (offset > file.size() || length > file.size() - offset)
            return false;
        std::memcpy(into, file.data() + offset, length);
        return true;
    });
}

using Header64 = std::function<void(Elf64_Ehdr&)>;

} // namespace

TEST(ElfImage, TellsAFileShorterThanItsHeadersSay) {
    // Builds the beginning common to all the messages; the cases add only the part that says what
    // is missing.
    const auto cut = [](std::uint64_t size, const std::string& fault) {
        return "is cut short: it holds " + std::to_string(size) + " bytes, " + fault;
    };
    const auto image64 = [](std::vector<Elf64_Phdr> segments, std::uint64_t size, Header64 change = {}) {
        return image<Elf64_Ehdr, Elf64_Phdr>(ELFCLASS64, std::move(segments), size, change);
    };
    // The segments end at 4096 and at 4096 + 100, so the headers claim 4196 bytes, exactly what
    // the image holds.
    const std::string whole = image64({segment64(PT_LOAD, 0, 4096), segment64(PT_LOAD, 4096, 100)}, 4196);
    // The cuts of the whole image follow its layout: the ELF header takes 64 bytes and two program
    // headers of 56 take it to 176, so 100 bytes cut the program headers and 40 cut the ELF header
    // itself. Sums must not wrap: offset 1 plus UINT64_MAX is reported as UINT64_MAX, and twice
    // UINT32_MAX gives 8589934590. An e_phoff out of range matters only if there are program
    // headers to read. Three bytes do not even hold the magic number, so they are not reported as
    // a cut ELF file.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {whole, std::nullopt},
        {whole.substr(0, 4195), cut(4195, "and its headers say it holds 4196")},
        {whole.substr(0, 2000), cut(2000, "and its headers say it holds 4196")},
        {whole.substr(0, 100), cut(100, "and its program headers end past them")},
        {whole.substr(0, 40), cut(40, "fewer than its ELF header")},
        {whole.substr(0, 10), cut(10, "fewer than its ELF header")},
        // Only the loaded segments are mapped from the file.
        {image64({segment64(PT_LOAD, 0, 200), segment64(PT_NOTE, 0, 1 << 20)}, 200), std::nullopt},
        {image64({segment64(PT_LOAD, 1, UINT64_MAX)}, 300),
         cut(300, "and its headers say it holds 18446744073709551615")},
        {image64({}, 64, [](Elf64_Ehdr& header) { header.e_phoff = UINT64_MAX - 10; }), std::nullopt},
        {image64({segment64(PT_LOAD, 0, 200)}, 200, [](Elf64_Ehdr& header) { header.e_phoff = UINT64_MAX - 10; }),
         cut(200, "and its program headers end past them")},
        {image64({segment64(PT_LOAD, 0, 200)}, 200, [](Elf64_Ehdr& header) { header.e_phnum = 0xFFFF; }),
         cut(200, "and its program headers end past them")},
        // What the loader refuses by itself, before it maps anything.
        {image64({segment64(PT_LOAD, 0, 9999)}, 200, [](Elf64_Ehdr& header) { header.e_phentsize = 32; }),
         std::nullopt},
        {image64({segment64(PT_LOAD, 0, 9999)}, 200,
                 [](Elf64_Ehdr& header) {
                     // Takes whichever byte order is not this machine's, so the case means the
                     // same on either kind.
                     header.e_ident[EI_DATA] = OWN_ORDER == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
                 }),
         std::nullopt},
        {image64({segment64(PT_LOAD, 0, 9999)}, 200, [](Elf64_Ehdr& header) { header.e_ident[EI_CLASS] = 7; }),
         std::nullopt},
        {"MZ" + std::string(200, '\0'), std::nullopt},
        {"\x7F"
         "EL",
         std::nullopt},
        {"", std::nullopt},
        // 32-bit.
        {image<Elf32_Ehdr, Elf32_Phdr>(ELFCLASS32, {segment32(PT_LOAD, 0, 2000)}, 2000), std::nullopt},
        {image<Elf32_Ehdr, Elf32_Phdr>(ELFCLASS32, {segment32(PT_LOAD, 0, 2000)}, 1999),
         cut(1999, "and its headers say it holds 2000")},
        {image<Elf32_Ehdr, Elf32_Phdr>(ELFCLASS32, {segment32(PT_LOAD, UINT32_MAX, UINT32_MAX)}, 100),
         cut(100, "and its headers say it holds 8589934590")},
        {image<Elf32_Ehdr, Elf32_Phdr>(ELFCLASS32, {}, 40), cut(40, "fewer than its ELF header")},
    };
    // The index identifies a failing case, as the images themselves are binary.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(shortfallOf(cases[i].first), cases[i].second) << "case " << i;
}

TEST(ElfImage, ACutShortLibraryIsRefusedBeforeTheLoaderMapsIt) {
    const test::TemporaryFolder folder;
    const std::string library = platform::readFile(READER_SIMULATOR);
    const auto copy = [&](std::size_t size) {
        // The size is part of the name, so each copy is a separate file and none overwrites
        // another.
        return folder.write("cut-" + std::to_string(size) + ".so", std::string_view(library).substr(0, size));
    };
    // Only the start of the message is compared, because what follows depends on how the simulator
    // library is laid out. At 40 bytes even the 64-byte ELF header is incomplete.
    for (const std::size_t size : {20'000U, 1'000U, 40U}) {
        const fs::path file = copy(size);
        EXPECT_THAT([&] { platform::SharedLibrary{file}; },
                    testing::ThrowsMessage<std::runtime_error>(
                        StartsWith(file.string() + " is cut short: it holds " + std::to_string(size) + " bytes, ")));
    }
    // Neither the debugging sections nor the section headers at its end are any part of what the loader maps.
    const platform::SharedLibrary loaded(copy(library.size() - sizeof(Elf64_Shdr)));
    // Finding a function shows that the copy, short of its last 64 bytes, was really loaded and
    // not merely let through.
    EXPECT_NE(loaded.function<void (*)()>("Lec_InformationsAPI"), nullptr);
    // What holds no ELF header at all is the loader's to refuse.
    EXPECT_THAT([&] { platform::SharedLibrary{copy(0)}; },
                testing::ThrowsMessage<std::runtime_error>(testing::Not(testing::HasSubstr("cut short"))));
}
