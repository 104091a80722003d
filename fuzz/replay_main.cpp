// Stands in for libFuzzer with compilers that lack it: runs a fuzz target once over each of its seeds.
#include "platform/Files.h"

#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            const std::string seed = platform::readFile(entry.path());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
            ++replayed;
        }
    }
    std::cout << replayed << " seeds replayed\n";
    return replayed > 0 ? 0 : 1;
}
