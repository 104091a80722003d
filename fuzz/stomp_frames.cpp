/*
 * Decodes the same bytes whole and in small pieces, and aborts if the frames differ.
 */
#include "agent/stomp/StompFrame.h"

using agent::stomp::StompDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = support::asText({data, size});
    const StompDecoder::Result whole = StompDecoder(1024).feed(bytes);

    // Sound bytes give the same frames however they are cut.
    StompDecoder decoder(1024);
    std::vector<agent::stomp::StompFrame> frames;
    // The last piece may be shorter: seven bytes go in as 3, 3 and 1.
    for (std::size_t at = 0; at < size; at += 3) {
        for (auto& frame : decoder.feed(bytes.substr(at, 3)).frames)
            frames.push_back(std::move(frame));
    }
    if (!whole.error && frames != whole.frames)
        std::abort();
    return 0;
}
