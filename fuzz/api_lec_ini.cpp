#include "support/Text.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/ApiLecIni.h"

#include <algorithm>
#include <cstdlib>

// The input is a reader's name, a NUL, and the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = support::asText({data, size});
    const std::string name(input.substr(0, std::min<std::size_t>(input.find('\0'), 256)));
    const std::string_view content = input.substr(name.size());

    const auto rewrite = [&](const std::string& reader, std::string_view text) {
        return vitale::internal::ApiLecIni{.flipFlop = size % 2 == 0, .vitaleReader = reader, .cpsReader = reader}
            .applyTo(text);
    };
    const auto lines = [](const std::string& text) {
        return std::count_if(text.begin(), text.end(), [](char byte) { return byte == '\r' || byte == '\n'; });
    };
    std::string rewritten;
    try {
        rewritten = rewrite(name, content);
    } catch (const vitale::VitaleException&) {
        // Only a name that cannot stand on one line is refused.
        if (std::none_of(name.begin(), name.end(), [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; }))
            std::abort();
        return 0;
    }
    // A name adds no line, and written again it changes nothing.
    if (lines(rewritten) > lines(rewrite("", content)) || rewrite(name, rewritten) != rewritten)
        std::abort();
    return 0;
}
