#include "platform/posix/ElfImage.h"

#include <cstdlib>
#include <cstring>

// The input is the file. Every read stays within it, whatever its headers say.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::elf::shortfall(size, [&](std::uint64_t offset, void* into, std::size_t length) {
        if (offset > size || length > size - offset)
            std::abort();
        std::memcpy(into, data + offset, length);
        return true;
    });
    return 0;
}
