#include "support/Text.h"
#include "vitale/internal/ApiLecIni.h"

#include <algorithm>
#include <cstdlib>

// The input is a reader's name, a NUL, and the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = support::asText({data, size});
    const std::string name(input.substr(0, std::min<std::size_t>(input.find('\0'), 256)));
    const std::string_view content = input.substr(name.size());

    const auto lines = [&](const std::string& reader) {
        const vitale::internal::ApiLecIni settings{
            .flipFlop = size % 2 == 0, .vitaleReader = reader, .cpsReader = reader};
        const std::string rewritten = settings.applyTo(content);
        return std::count_if(rewritten.begin(), rewritten.end(),
                             [](char byte) { return byte == '\r' || byte == '\n'; });
    };
    if (lines(name) > lines(""))
        std::abort();
    return 0;
}
