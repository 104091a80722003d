#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// What the loader maps of an ELF shared library, checked before it does: a segment mapped past the end of a file cut
/// short (an interrupted copy or update) faults with SIGBUS at its first touch, and the process dies with it.
namespace platform::elf {

/// Copies `length` bytes of the file from `offset` into `into`; false when the file cannot give them all.
using ReadAt = std::function<bool(std::uint64_t offset, void* into, std::size_t length)>;

/// What is wrong, to follow the file's name ("is cut short: …"), when the file of `size` bytes holds less than its
/// headers say, 32- or 64-bit; else nothing. Nothing either for what the loader refuses by itself before it maps
/// anything: no ELF image, another byte order than this machine's, program headers of another size or none.
std::optional<std::string> shortfall(std::uint64_t size, const ReadAt& read);

} // namespace platform::elf
